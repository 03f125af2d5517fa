// tx9 report run as a person runs it, with no display, and its PDF read back with poppler's
// tools as a person checks a printed sheet: one page a run, each holding the run's label, its
// peak power and Kv as `tx9 analyse` prints them and the SHA-256 of its samples file as
// `sha256sum` prints it; the curves as vector graphics (their axis texts are text, and there is
// no picture in the file); the paper sizes; a label with markup printed as typed; the errors.

#include "plot/demo_run.h"
#include "support/program_run.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>

namespace {

namespace fs = std::filesystem;
using tx9test::Outcome;
using tx9test::TempFolder;

// No display and no platform chosen: tx9 report finds its own way to draw.
Outcome tx9(const TempFolder& folder, const std::vector<std::string>& args) {
    // env -u drops the variables for the started program alone, so the test behaves alike in a
    // desktop session and on a machine without a screen.
    return tx9test::runProgram(TX9_PROGRAM, folder, args,
                               "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
}

Outcome tool(const TempFolder& folder, const std::vector<std::string>& args) {
    // env looks up the first entry of args on the PATH, so callers name the tool there and need no
    // full path.
    return tx9test::runProgram("/usr/bin/env", folder, args);
}

// The shell returns 0 only when all three tools are found, since && stops at the first one
// missing.
bool havePoppler() {
    return std::system("command -v pdftotext >/dev/null && command -v pdfimages >/dev/null && "
                       "command -v pdfinfo >/dev/null") == 0;
}

// A string literal cannot be a template argument, but an array with static storage can, so the
// program's path gets a name at namespace scope.
constexpr char kTx9[] = TX9_PROGRAM;
class ReportCommand : public plottest::DemoRunSuite<kTx9> {
protected:
    // Skipping in SetUp keeps the test body from running, so a machine without poppler shows
    // skipped tests and no failures.
    void SetUp() override {
        if (!havePoppler())
            GTEST_SKIP() << "poppler-utils (pdftotext, pdfimages, pdfinfo) are not installed: "
                            "scripts/install-deps.sh test installs them";
    }
    // Pages count from 1. Giving the same number to -f and -l limits the text to that page, and
    // the final "-" sends it to standard output, where o.out picks it up. The check is an EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    std::string pageText(const std::string& pdf, int page) {
        const Outcome o = tool(m_folder, {"pdftotext", "-f", std::to_string(page), "-l",
                                          std::to_string(page), pdf, "-"});
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out;
    }
    std::string info(const std::string& pdf) {
        const Outcome o = tool(m_folder, {"pdfinfo", pdf});
        EXPECT_EQ(o.status, 0) << o.err;
        return o.out;
    }
};

// Rounds as printf does, to the given number of decimals: fixed(499.96, 1) gives "500.0".
std::string fixed(double value, int decimals) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    return buffer.data();
}

std::string sha256sum(const TempFolder& folder, const std::string& file) {
    const Outcome o = tool(folder, {"sha256sum", file});
    EXPECT_EQ(o.status, 0) << o.err;
    // sha256sum prints 64 hex digits and then the file's name; only the digits are kept.
    return o.out.substr(0, 64);
}

TEST_F(ReportCommand, OnePageARunWithItsLabelFiguresAndTheSha256OfItsSamples) {
    const Outcome o = tx9(m_folder, {"report", s_demo->runFolder(), s_demo->report(), "--out",
                                     "report.pdf"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string pdf = m_folder.file("report.pdf");
    EXPECT_NE(info(pdf).find("Pages:           2\n"), std::string::npos) << info(pdf);
    EXPECT_NE(info(pdf).find("Page size:       595 x 842 pts (A4)"), std::string::npos)
        << info(pdf);

    // The expected figures come from tx9 analyse on the same two runs: the JSON gives the values,
    // and the table shows how they are rounded for people.
    const Outcome json = tx9(m_folder, {"analyse", "--json", s_demo->runFolder(), s_demo->report()});
    ASSERT_EQ(json.status, 0) << json.err;
    const Outcome table = tx9(m_folder, {"analyse", s_demo->runFolder(), s_demo->report()});
    ASSERT_EQ(table.status, 0) << table.err;
    const nlohmann::json runs = nlohmann::json::parse(json.out);
    // In the order of the RUN arguments, so samples[i] belongs to page i + 1. A run folder is
    // represented by the Temp.dat inside it, a report by the file itself.
    const std::vector<std::string> samples = {fs::path(s_demo->runFolder()) / "Temp.dat",
                                              s_demo->report()};
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE("page " + std::to_string(i + 1));
        const nlohmann::json& run = runs.at(i);
        const std::string text = pageText(pdf, static_cast<int>(i) + 1);
        // Power is built with one decimal and Kv with none: 512.34 and 2.06 become "512.3 ± 2.1".
        const std::string power = fixed(run["peak_power_W"].get<double>(), 1) + " \u00b1 " +
                                  fixed(run["peak_power_W_u95"].get<double>(), 1);
        const std::string kv = fixed(run["motor"]["kv_rpm_per_V"].get<double>(), 0) + " \u00b1 " +
                               fixed(run["motor"]["kv_u95"].get<double>(), 0);
        // Finding the texts in the table first proves that fixed() rounds as the program does.
        // Otherwise a miss on the page could be this test's own rounding.
        for (const std::string& printed : {power, kv})
            ASSERT_NE(table.out.find(printed), std::string::npos) << "tx9 analyse: " << printed;
        for (const std::string& wanted :
             {run["label"].get<std::string>(), power, kv, sha256sum(m_folder, samples[i]),
              std::string("Speed (RPM)"), std::string("Torque (mNm)")})
            EXPECT_NE(text.find(wanted), std::string::npos) << wanted << " in\n" << text;
    }
    // Without this check, a page that listed the digests of both runs would pass the loop above.
    EXPECT_EQ(pageText(pdf, 1).find(sha256sum(m_folder, samples[1])), std::string::npos)
        << "each page the SHA-256 of its own run";

    // The curves are vectors: no picture anywhere in the file (pdfimages' list is its heading).
    const Outcome images = tool(m_folder, {"pdfimages", "-list", pdf});
    ASSERT_EQ(images.status, 0) << images.err;
    // The heading is two lines, the column names and a rule. Each picture would add a line, so
    // exactly two newlines mean none.
    EXPECT_EQ(std::count(images.out.begin(), images.out.end(), '\n'), 2) << images.out;
}

TEST_F(ReportCommand, PaperIsA4OrLetter) {
    // The empty options show that A4 is the default, and "Letter" that capitals are accepted.
    // Sizes are in points, 72 to the inch: 8.5 x 11 inches is 612 x 792.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "595 x 842 pts (A4)"},
        {{"--paper", "a4"}, "595 x 842 pts (A4)"},
        {{"--paper", "Letter"}, "612 x 792 pts (letter)"},
    };
    for (const auto& [options, size] : cases) {
        std::vector<std::string> args = {"report", s_demo->report(), "--out", "r.pdf"};
        args.insert(args.end(), options.begin(), options.end());
        const Outcome o = tx9(m_folder, args);
        ASSERT_EQ(o.status, 0) << o.err;
        EXPECT_NE(info(m_folder.file("r.pdf")).find(size), std::string::npos)
            << testing::PrintToString(options) << "\n" << info(m_folder.file("r.pdf"));
    }
}

TEST_F(ReportCommand, TextsThatLookLikeMarkupArePrintedAsTyped) {
    // The changes go into a copy, so the demo run keeps its own label and motor for the other
    // tests.
    const fs::path dir = m_folder.path() / "2026-12-23_18-00-00";
    fs::copy(s_demo->runFolder(), dir, fs::copy_options::recursive);
    // ordered_json keeps the keys in the file's order, where plain json would sort them.
    nlohmann::ordered_json json =
        nlohmann::ordered_json::parse(tx9test::readFile(dir / "run.json"));
    // If these were taken as rich text, the tags would vanish from the page and the search for the
    // typed text would fail.
    json["label"] = "<h1>big</h1> & <img src=\"/etc/hostname\">";
    json["motor"] = "<a href=\"x\">2212</a>";
    tx9test::writeFile(dir / "run.json", json.dump());
    const Outcome o = tx9(m_folder, {"report", dir.string(), "--out", "r.pdf"});
    ASSERT_EQ(o.status, 0) << o.err;
    const std::string text = pageText(m_folder.file("r.pdf"), 1);
    for (const char* typed : {"<h1>big</h1> & <img src=\"/etc/hostname\">", "<a href=\"x\">2212</a>"})
        EXPECT_NE(text.find(typed), std::string::npos) << typed << " in\n" << text;
}

TEST_F(ReportCommand, ErrorsSayWhyAndLeaveNoReportBehind) {
    // The parent folder does not exist, so the file cannot be created.
    const std::string unwritable = (m_folder.path() / "no such folder" / "r.pdf").string();
    // Status 2 goes with a command line that must be changed, such as a missing --out or a run log
    // without --radius; status 1 with a file that cannot be read or written. The text in says must
    // appear on standard error.
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"report", s_demo->report()}, 2, "--out"},
        {{"report", s_demo->report(), "--out", "r.png"}, 2, "--out must name a .pdf file"},
        {{"report", s_demo->report(), "--out", "r.pdf", "--paper", "a5"}, 2, "a4 or letter"},
        {{"report", "--out", "r.pdf"}, 2, "a RUN is needed"},
        {{"report", "missing", "--out", "r.pdf"}, 1, "missing: no such file"},
        {{"report", s_demo->runLog(), "--out", "r.pdf"}, 2, "--radius"},
        {{"report", s_demo->report(), "--out", unwritable}, 1, unwritable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Outcome o = tx9(m_folder, c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
        // Holds for each case only because no earlier one writes r.pdf, so the file to be kept is
        // put there after the loop.
        EXPECT_FALSE(fs::exists(m_folder.file("r.pdf")));
        EXPECT_FALSE(fs::exists(unwritable));
    }
    // A report that fails keeps the file it would have replaced.
    tx9test::writeFile(m_folder.file("r.pdf"), "kept");
    // The first RUN is good and the second missing, so a program that wrote its output before it
    // had read both would spoil the old file.
    const Outcome o = tx9(m_folder, {"report", s_demo->report(), "missing", "--out", "r.pdf"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_EQ(tx9test::readFile(m_folder.file("r.pdf")), "kept");
}

TEST_F(ReportCommand, IsAmongTx9sCommandsAndStartsItsQtProgram) {
    // Help that was asked for is a success: status 0, with the usage on standard output and not on
    // standard error.
    const Outcome o = tx9(m_folder, {"report", "--help"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("usage: tx9 report RUN... --out FILE.pdf"), std::string::npos) << o.out;
    const Outcome all = tx9(m_folder, {"--help"});
    EXPECT_NE(all.out.find("report RUN..."), std::string::npos) << all.out;
}

} // namespace
