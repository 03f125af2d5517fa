// tx9 compare run as a person runs it, on a demo run: groups given as runs and as labels, the
// JSON, the table, and the usage errors.

#include "plot/demo_run.h"
#include "support/program_run.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using tx9test::Outcome;
using tx9test::TempFolder;

Outcome tx9(const TempFolder& folder, const std::vector<std::string>& args) {
    return tx9test::runProgram(TX9_PROGRAM, folder, args);
}

// A string literal cannot be a template argument itself, so the path gets a named array with
// static storage whose address can be one.
constexpr char kTx9[] = TX9_PROGRAM;
using CompareCommand = plottest::DemoRunSuite<kTx9>;

TEST_F(CompareCommand, TheSameRunOnBothSidesTellsNoDifferenceInAnyFigure) {
    const std::string& run = s_demo->runFolder();
    const std::string report = s_demo->report();
    // The two sides hold the same two runs in opposite order, so their means must agree while
    // run_names must still list side B as it was typed, report first.
    const Outcome o = tx9(m_folder, {"compare", run, report, "--vs", report, run, "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json j = nlohmann::json::parse(o.out);
    EXPECT_EQ(j["a"]["runs"], 2);
    EXPECT_EQ(j["b"]["run_names"], (nlohmann::json{report, run}));
    // Stops on a short list, since the loop below would pass with nothing in it to check.
    ASSERT_EQ(j["quantities"].size(), 3u);
    for (const auto& q : j["quantities"]) {
        EXPECT_EQ(q["verdict"], "no_difference") << q.dump();
        EXPECT_NEAR(q["difference_pct"].get<double>(), 0.0, 1e-9) << q.dump();
    }
    // Two sides that both read zero would also show no difference, so this makes sure there was
    // something to compare.
    EXPECT_GT(j["a"]["peak_power_W_mean"].get<double>(), 0);

    const Outcome table = tx9(m_folder, {"compare", run, report, "--vs", report, run});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_NE(table.out.find("no difference can be told in peak power"), std::string::npos)
        << table.out;
}

TEST_F(CompareCommand, GroupsAreTheKeptRunsThatShareALabel) {
    const std::filesystem::path runs = m_folder.path() / "app" / "runs";
    std::filesystem::create_directories(runs);
    const char* names[] = {"2026-12-24_10-00-00", "2026-12-24_10-05-00", "2026-12-24_11-00-00"};
    const char* labels[] = {"stock timing", "stock timing", "high timing"};
    for (int i = 0; i < 3; ++i) {
        // With no options, copy makes the target folder and takes the files directly in the
        // source, which is enough for the flat run folder; only the parent has to exist
        // beforehand.
        std::filesystem::copy(s_demo->runFolder(), runs / names[i]);
        // The copied run.json still says "demo pull", so no copy belongs to a group until this
        // gives it its label.
        ASSERT_EQ(tx9(m_folder, {"label", names[i], labels[i], "--app-dir", m_folder.file("app")}).status, 0);
    }
    const Outcome o =
        tx9(m_folder, {"compare", "--label", "stock timing", "--vs", s_demo->report(), "--vs-label",
                       "high timing", "--app-dir", m_folder.file("app"), "--json"});
    ASSERT_EQ(o.status, 0) << o.err;
    const nlohmann::json j = nlohmann::json::parse(o.out);
    // A: the labelled runs, oldest first; B: the run given and the one labelled.
    EXPECT_EQ(j["a"]["run_names"], (nlohmann::json{(runs / names[0]).string(), (runs / names[1]).string()}));
    EXPECT_EQ(j["b"]["run_names"], (nlohmann::json{s_demo->report(), (runs / names[2]).string()}));
}

TEST_F(CompareCommand, UsageErrorsExitTwoWithTheReason) {
    const std::string& run = s_demo->runFolder();
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    // The first three cases differ in what is absent: no --vs at all, nothing after it, nothing
    // before it. The last gives a bare log, and the reason must name the radius and weight
    // options.
    const std::vector<Case> cases = {
        {{"compare", run, run}, "group B is needed"},
        {{"compare", run, "--vs"}, "group B has no run"},
        {{"compare", "--vs", run}, "group A has no run"},
        {{"compare", run, "--vs", run, "--label", "nothing", "--app-dir", m_folder.str()},
         "labelled \"nothing\""},
        {{"compare", run, "--vs", run, "--app-dir", m_folder.str()}, "--app-dir is for --label"},
        {{"compare", run, "--vs", run, "--vs", run}, "--vs given twice"},
        {{"compare", s_demo->runLog(), "--vs", run}, "--radius MM --weight G"},
    };
    for (const Case& c : cases) {
        const Outcome o = tx9(m_folder, c.args);
        EXPECT_EQ(o.status, 2) << c.reason << ": " << o.err;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    }
    // The command line is well formed here and only the file is absent, which is told apart by
    // exit status 1 instead of 2.
    const Outcome missing = tx9(m_folder, {"compare", run, "--vs", m_folder.file("none")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("no such file"), std::string::npos) << missing.err;
}

} // namespace
