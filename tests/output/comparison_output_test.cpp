// The texts of a comparison of two groups on hand-made runs: the JSON's keys and values, the
// table's rows, the runs counted out and the verdicts.

#include "output/comparison_output.h"
#include "analysis/run_group_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

using groupstest::fiveRuns;
using groupstest::Group;
using groupstest::RunFigures;

// Keeps two groups of runs alive beside the comparison worked out from them. Members are
// initialised in the order they are declared, so a and b must stay above comparison, whose
// initialiser reads a.runs and b.runs.
struct ComparedPair {
    Group a;
    Group b;
    analysis::Comparison comparison;
    ComparedPair(const std::vector<RunFigures>& runsA, const std::vector<RunFigures>& runsB)
        : a(runsA, "a"), b(runsB, "b"), comparison(analysis::compareGroups(a.runs, b.runs)) {}
    // The result holds a pointer to this object's comparison, so the pair must outlive it. Each
    // test keeps its pair in a named local for that reason.
    output::ComparedGroups groups() const { return {a.runs, b.runs, &comparison}; }
};

TEST(ComparisonOutput, JsonHoldsBothGroupsAndAVerdictForEachFigure) {
    std::vector<RunFigures> b = fiveRuns(1.05, 1.0, 0.97);
    // Without its pull the fifth run loses power and torque but keeps Kv. That is why b counts 4
    // runs for power and 5 for Kv, and why b5 stands in counted_out twice.
    b[4].pull = false;
    const ComparedPair pair(fiveRuns(), b);
    const nlohmann::json j = nlohmann::json::parse(output::comparisonJson(pair.groups()));

    for (const char* group : {"a", "b"}) {
        for (const char* key : {"runs", "run_names", "with_pull", "corrected", "mixed", "correction",
                                "counted_out"})
            EXPECT_TRUE(j[group].contains(key)) << group << "." << key;
        for (const char* figure : {"peak_power_W", "peak_torque_mNm", "kv_rpm_per_V"})
            for (const char* part : {"_mean", "_sd", "_u95", "_runs"})
                EXPECT_TRUE(j[group].contains(std::string(figure) + part)) << group << "." << figure << part;
    }
    EXPECT_EQ(j["a"]["runs"], 5);
    EXPECT_EQ(j["a"]["run_names"][0], "a1");
    EXPECT_NEAR(j["a"]["peak_power_W_mean"].get<double>(), 500.0, 1e-9);
    EXPECT_EQ(j["b"]["peak_power_W_runs"], 4);
    EXPECT_EQ(j["b"]["kv_rpm_per_V_runs"], 5);
    // Fatal on purpose: the lines below index entries 0 and 1, and nlohmann does not check the
    // bounds of a const array.
    ASSERT_EQ(j["b"]["counted_out"].size(), 2u);
    EXPECT_EQ(j["b"]["counted_out"][0]["run"], "b5");
    EXPECT_EQ(j["b"]["counted_out"][0]["figure"], "peak_power_W");
    EXPECT_EQ(j["b"]["counted_out"][1]["figure"], "peak_torque_mNm");
    EXPECT_EQ(j["basis"], "corrected");

    ASSERT_EQ(j["quantities"].size(), 3u);
    const char* names[] = {"peak_power_W", "peak_torque_mNm", "kv_rpm_per_V"};
    const char* verdicts[] = {"b_higher", "no_difference", "a_higher"};
    // One index serves names, verdicts, the JSON's quantities and comparison.figures, so all four
    // must keep the same order. The factors 1.05, 1.0 and 0.97 given to group b lead to the three
    // verdicts in turn.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& q = j["quantities"][i];
        EXPECT_EQ(q["name"], names[i]);
        EXPECT_EQ(q["verdict"], verdicts[i]) << q.dump();
        EXPECT_TRUE(q["difference_pct"].is_number()) << q.dump();
        EXPECT_TRUE(q["difference_u95_pct"].is_number()) << q.dump();
        EXPECT_EQ(q["text"], pair.comparison.figures[i].text);
    }
    // The difference is signed and relative to a: b's Kv is 0.97 times a's, so (0.97 - 1) * 100 =
    // -3.
    EXPECT_NEAR(j["quantities"][2]["difference_pct"].get<double>(), -3.0, 1e-9);
}

TEST(ComparisonOutput, UnknownNumbersAreNullNotNaN) {
    // One run gives a mean but no spread, so group a has neither sd nor u95, and no difference can
    // be stated although b has five runs.
    const ComparedPair pair({fiveRuns()[0]}, fiveRuns());
    // A bare nan is not valid JSON, so parse would throw here and fail the test.
    const nlohmann::json j = nlohmann::json::parse(output::comparisonJson(pair.groups()));
    EXPECT_TRUE(j["a"]["peak_power_W_sd"].is_null());
    EXPECT_TRUE(j["a"]["peak_power_W_u95"].is_null());
    EXPECT_TRUE(j["quantities"][0]["difference_pct"].is_null());
    EXPECT_EQ(j["quantities"][0]["verdict"], "no_difference");
    EXPECT_EQ(j["quantities"][0]["runs_to_tell_1pct"], 0);
}

TEST(ComparisonOutput, TableShowsTheGroupsTheCountedOutAndTheVerdicts) {
    std::vector<RunFigures> a = fiveRuns();
    // One uncorrected run out of five makes the group mixed, and the table then falls back to
    // uncorrected power and torque for every run. The next line takes a3 out of the Kv figure
    // alone.
    a[1].corrected = false;
    a[2].kvIdentifiable = false;
    const ComparedPair pair(a, fiveRuns(1.05));
    // The numbers are written with a point whatever the C library's locale says.
    const char* before = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the text that before points at, so it is copied before
    // the locale changes.
    const std::string saved = before ? before : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    const std::string table = output::comparisonTable(pair.groups());
    // Restored before the first assertion, because a failing ASSERT returns from the test and
    // would leave the locale changed for the tests after it.
    std::setlocale(LC_NUMERIC, saved.c_str());

    for (const std::string& line : {
             std::string("A: 5 runs\n  a1\n"),
             std::string("peak power and torque at the flywheel (uncorrected), alike for both groups\n"),
             std::string("A: mixed: 4 runs corrected, 1 not; peak power and torque at the flywheel "
                         "(uncorrected) for every run\n"),
             std::string("counted out:\n  A a3, Kv: Kv not identifiable: too few full-throttle samples\n"),
             pair.comparison[analysis::Figure::PeakPower].text + "\n",
             pair.comparison[analysis::Figure::Kv].text + "\n",
         })
        EXPECT_NE(table.find(line), std::string::npos) << line << "\nin\n" << table;
    // One row a figure, in the JSON's units, the difference last.
    const std::size_t row = table.find("peak power W ");
    // With npos as its start, substr would throw, so the test stops here and prints the table
    // instead.
    ASSERT_NE(row, std::string::npos) << table;
    const std::string powerRow = table.substr(row, table.find('\n', row) - row);
    EXPECT_NE(powerRow.find(" %"), std::string::npos) << powerRow;
    EXPECT_EQ(powerRow.find(','), std::string::npos) << powerRow;
    EXPECT_NE(table.find("peak torque mNm "), std::string::npos) << table;
    EXPECT_NE(table.find("Kv RPM/V "), std::string::npos) << table;

    // In other units the means and spreads are converted, the differences in % are not.
    const output::Units units{output::TorqueUnit::NewtonMetre, output::PowerUnit::Horsepower};
    const std::string other = output::comparisonTable(pair.groups(), units);
    EXPECT_NE(other.find("peak torque N\u00b7m "), std::string::npos) << other;
    const std::size_t hpRow = other.find("peak power hp ");
    ASSERT_NE(hpRow, std::string::npos) << other;
    const std::string hp = other.substr(hpRow, other.find('\n', hpRow) - hpRow);
    // The last double space marks the gap before the final column. However wide the padding is,
    // rfind keeps just two spaces of it, so the cells compare equal when their texts do.
    EXPECT_EQ(hp.substr(hp.rfind("  ")), powerRow.substr(powerRow.rfind("  "))) << hp;
    EXPECT_NE(other.find("Kv RPM/V "), std::string::npos) << other;
}

} // namespace
