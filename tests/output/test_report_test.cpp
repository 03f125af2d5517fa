// What a printed test report's page says, without Qt, on a demo run: the set-up as run.json
// records it (a user's long or marked-up texts included), the figures exactly as `tx9 analyse`
// prints them, the samples file's SHA-256, a run given as a file or whose run.json went bad, and
// a samples file that is gone.

#include "output/sha256.h"
#include "output/test_report.h"
#include "plot/demo_run.h"
#include "run/run_archive.h"
#include "support/program_run.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

namespace fs = std::filesystem;
using tx9test::readFile;

// The tests build a run with its analysis, pass it to output::testReportPage and look up lines of
// the page by caption. A test that needs other settings works on a changed copy of the demo's run
// folder, so the demo's own files stay as they were. The page reads the run's files again when it
// is made, and two tests depend on this: they damage or remove a file after the analysis and
// before the page. Two others run the program on the same folder and compare texts, not numbers.
// The last test checks the cutting of long texts alone and needs no run.
constexpr char kTx9[] = TX9_PROGRAM;
using TestReport = plottest::DemoRunSuite<kTx9>;

// Gives the text of the first line with this caption. A caption that is absent gives a text naming
// it instead of an exception, so a comparison fails with the caption in its message and the other
// checks still run.
std::string textOf(const std::vector<output::ReportLine>& lines, const std::string& caption) {
    for (const output::ReportLine& line : lines)
        if (line.caption == caption)
            return line.text;
    return "(no line " + caption + ")";
}

// run points at the analysis beside it, so a copy or a move would leave the pointer on the old
// object. Keep it behind the unique_ptr that analysed() returns, and keep that alive for as long
// as run is used.
struct Analysed {
    output::AnalysedRun run;
    analysis::Analysis analysis;
};

// A copy of the demo's run folder in `folder`, its run.json's keys set from `keys`.
fs::path runFolderWith(const tx9test::TempFolder& folder, const plottest::DemoRun& demo,
                       const nlohmann::ordered_json& keys) {
    // The name is fixed, so call this once for a given TempFolder: a second copy would meet files
    // that exist already, and fs::copy throws on them without an overwrite option.
    fs::path dir = folder.path() / "2026-12-23_18-00-00";
    fs::copy(demo.runFolder(), dir, fs::copy_options::recursive);
    // The ordered type keeps the file's keys in the order they were written, which a plain json
    // object would sort.
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(readFile(dir / "run.json"));
    // Sets top-level keys only: a key that is there is replaced whole, a new one is added at the
    // end. An empty object leaves every setting as it was.
    for (const auto& [key, value] : keys.items())
        json[key] = value;
    tx9test::writeFile(dir / "run.json", json.dump(2));
    return dir;
}

std::unique_ptr<Analysed> analysed(const fs::path& run) {
    auto out = std::make_unique<Analysed>();
    const analysis::RunData data = analysis::readRun(run);
    out->analysis = analysis::analyse(data);
    // The address is that of the member in the heap object, filled one line earlier, so it stays
    // valid when the unique_ptr is handed to the caller.
    out->run = {run.string(), data.label, &out->analysis};
    return out;
}

TEST_F(TestReport, SetUpComesFromRunJsonAndUserTextsArePrintedAsTheyAreOrCut) {
    std::string notes;
    // Nine lines are more than the page prints: the expected text below stops after the sixth and
    // ends in an ellipsis.
    for (int line = 1; line <= 9; ++line)
        notes += "line " + std::to_string(line) + "\n";
    // Has to stay longer than output::kReportTextChars, or the motor's text would not be cut and
    // the expected ellipsis would be missing.
    const std::string longMotor(400, 'M');
    const fs::path dir = runFolderWith(m_folder, *s_demo,
                                       {{"label", "<b>A</b> & \"B\""},
                                        {"motor", longMotor},
                                        {"battery", "3S 2200 mAh \u00b5"},
                                        {"notes", notes},
                                        {"esc", ""}});
    const auto a = analysed(dir);
    const output::TestReportPage page = output::testReportPage(a->run, "made here");

    EXPECT_EQ(page.label, "<b>A</b> & \"B\"") << "markup is the user's text, kept as it is";
    EXPECT_EQ(page.date, "2026-12-23 18:00:00 +00:00");
    EXPECT_EQ(page.madeBy, "made here");
    // Each caption is looked up on its own, so the order of the page's lines is not checked. The
    // inertia is that of a solid disc, half the mass times the radius squared: 0.5 x 0.5 kg x 0.05
    // m x 0.05 m = 0.000625.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"Motor", std::string(output::kReportTextChars, 'M') + "\u2026"},
        {"ESC", "(not given)"},
        {"Battery", "3S 2200 mAh \u00b5"},
        {"Propeller/flywheel", "(not given)"},
        {"Flywheel",
         "radius 50 mm, weight 500 g (inertia 0.000625 kg\u00b7m\u00b2 as a solid disc)"},
        {"ESC timing", "neutral 1500 \u00b5s, full throttle 2000 \u00b5s"},
        {"Sample interval", "20 ms"},
        {"Port and device", "port 3 on /dev/pts/3, 115200,N,8,1"},
        {"Recorded",
         "2026-12-23 18:00:00 +00:00 to 2026-12-23 18:00:41 +00:00, ended \"Now Ready\""},
        {"Recorded by", "kavra-tx9-data 2.0.0"},
        {"Notes", "line 1\nline 2\nline 3\nline 4\nline 5\nline 6\u2026"},
    };
    for (const auto& [caption, text] : expected)
        EXPECT_EQ(textOf(page.setup, caption), text) << caption;
    // The path, hash and size are those of the copy's samples file, while the number of samples
    // comes from the analysis.
    EXPECT_EQ(textOf(page.data, "Samples from"), (dir / "Temp.dat").string());
    EXPECT_EQ(textOf(page.data, "SHA-256"), output::sha256Hex(readFile(dir / "Temp.dat")));
    EXPECT_EQ(textOf(page.data, "Size"),
              std::to_string(fs::file_size(dir / "Temp.dat")) + " bytes, " +
                  std::to_string(a->analysis.samples) + " samples");
    EXPECT_NE(page.method.find(analysis::methodText(a->analysis.options)), std::string::npos)
        << page.method;
}

TEST_F(TestReport, FiguresAreTheOnesTx9AnalysePrints) {
    const auto a = analysed(s_demo->runFolder());
    const output::TestReportPage page = output::testReportPage(a->run, "");
    const tx9test::Outcome table = tx9test::runProgram(TX9_PROGRAM, m_folder,
                                                       {"analyse", s_demo->runFolder()});
    // Stops here when the program failed, since the search for the run's row would then only hide
    // the program's own error text.
    ASSERT_EQ(table.status, 0) << table.err;
    // The run's row of the table: every figure the page prints stands in it, the same text.
    const std::size_t row = table.out.find("\ndemo pull ");
    ASSERT_NE(row, std::string::npos) << table.out;
    // row is the line break before the run's row, so the text starts one further on and ends
    // before the next break. With breaks at 10 and 50 it takes 39 characters, 11 to 49.
    const std::string line = table.out.substr(row + 1, table.out.find('\n', row + 1) - row - 1);
    std::vector<std::string> captions;
    // Pointers, because a braced list of the vectors themselves would copy them.
    for (const std::vector<output::ReportFigure>* figures : {&page.peaks, &page.motor}) {
        for (const output::ReportFigure& f : *figures) {
            captions.push_back(f.caption);
            EXPECT_NE(line.find(f.value), std::string::npos) << f.caption << " " << f.value;
            if (!f.atRpm.empty()) {
                EXPECT_NE(line.find(f.atRpm), std::string::npos) << f.caption << " " << f.atRpm;
            }
        }
    }
    // The loop above passes on a page with no figures at all, so the ones that must be there are
    // asked for by name.
    for (const char* caption : {"peak torque", "peak power", "Kv", "R", "I0", "estimate"})
        EXPECT_NE(std::find(captions.begin(), captions.end(), caption), captions.end()) << caption;
    const auto power =
        std::find_if(page.peaks.begin(), page.peaks.end(),
                     [](const output::ReportFigure& f) { return f.caption == "peak power"; });
    // power is dereferenced below, which the end iterator does not allow, hence ASSERT and not
    // EXPECT.
    ASSERT_NE(power, page.peaks.end());
    EXPECT_EQ(power->unit, "W");
    EXPECT_NE(power->value.find(" \u00b1 "), std::string::npos) << "with its interval";
    EXPECT_FALSE(power->atRpm.empty());
    EXPECT_FALSE(page.checks.empty()) << "the motor's fit in words";
}

TEST_F(TestReport, ConstantsStandAgainstTheSheetAsTx9AnalysePrintsThemWhereThereIsOne) {
    const fs::path dir = runFolderWith(
        m_folder, *s_demo, {{"sheet", {{"kv_rpm_per_V", 950}, {"resistance_ohm", 0.05}}}});
    const auto a = analysed(dir);
    const output::TestReportPage page = output::testReportPage(a->run, "");
    const tx9test::Outcome table =
        tx9test::runProgram(TX9_PROGRAM, m_folder, {"analyse", dir.string()});
    ASSERT_EQ(table.status, 0) << table.err;
    std::vector<std::string> against;
    for (const output::ReportFigure& f : page.motor) {
        // Both directions matter: the captions collected here are compared with an exact list
        // after the loop, so a missing, extra or reordered comparison fails too.
        if (f.caption.find("vs sheet") == std::string::npos)
            continue;
        against.push_back(f.caption);
        EXPECT_NE(table.out.find(f.value), std::string::npos) << f.value << " in\n" << table.out;
        EXPECT_NE(f.value.find(" of "), std::string::npos) << "with the claim: " << f.value;
    }
    EXPECT_EQ(against, (std::vector<std::string>{"Kv vs sheet", "R vs sheet"}))
        << "a constant the sheet does not claim is left out";

    // The demo's own run.json has no sheet, so this page must hold no comparison line.
    const auto plain = analysed(s_demo->runFolder());
    for (const output::ReportFigure& f : output::testReportPage(plain->run, "").motor)
        EXPECT_EQ(f.caption.find("vs sheet"), std::string::npos) << "no sheet, no comparison";
}

TEST_F(TestReport, RunWithoutItsRunJsonSaysItsSetUpWasNotRecorded) {
    // Given as a file: no run folder to read.
    {
        const auto a = analysed(s_demo->report());
        const output::TestReportPage page = output::testReportPage(a->run, "");
        EXPECT_NE(textOf(page.setup, "Set-up").find("not recorded"), std::string::npos);
        // rfind with position 0 matches at the start only, so this asks what the text begins with.
        // The flywheel is still known here because the analysed report supplies it.
        EXPECT_EQ(textOf(page.setup, "Flywheel").rfind("radius 50 mm, weight 500 g", 0), 0u);
        EXPECT_EQ(page.date.rfind("file written ", 0), 0u) << page.date;
        EXPECT_EQ(textOf(page.data, "SHA-256"), output::sha256Hex(readFile(s_demo->report())));
    }
    // A run folder whose run.json went bad after the run was read: the reason, naming the file.
    {
        const fs::path dir = runFolderWith(m_folder, *s_demo, nlohmann::ordered_json::object());
        const auto a = analysed(dir);
        // Comes after analysed(), so that the run itself was read well and only the page meets the
        // bad file.
        tx9test::writeFile(dir / "run.json", "{ not json");
        const output::TestReportPage page = output::testReportPage(a->run, "");
        const std::string setUp = textOf(page.setup, "Set-up");
        EXPECT_EQ(setUp.rfind("not recorded: ", 0), 0u) << setUp;
        EXPECT_NE(setUp.find((dir / "run.json").string()), std::string::npos) << setUp;
    }
}

TEST_F(TestReport, SamplesFileThatIsGoneIsAnErrorNamingIt) {
    const fs::path dir = runFolderWith(m_folder, *s_demo, nlohmann::ordered_json::object());
    const auto a = analysed(dir);
    // The analysis has the samples already; the page needs the file again for its hash and size.
    fs::remove(dir / "Temp.dat");
    try {
        output::testReportPage(a->run, "");
        // FAIL records the failure and returns, so it is not taken for the error expected below.
        // An exception of another type is not caught and fails the test as well.
        FAIL() << "a report without its samples file";
    } catch (const output::ReportError& e) {
        EXPECT_NE(std::string(e.what()).find((dir / "Temp.dat").string()), std::string::npos)
            << e.what();
    }
}

TEST(Elided, CutsWholeCharactersAndLinesAndSaysSo) {
    struct Case {
        std::string text;
        std::size_t chars, lines;
        std::string expected;
    };
    // The limit counts characters, not bytes, and the ellipsis comes on top of it: "abcd" with 3
    // gives three letters and the ellipsis. In the last case the first four characters are "ab"
    // and two spaces, and the spaces are dropped before the ellipsis is added. A text that just
    // fits either limit is left alone.
    const std::vector<Case> cases = {
        {"abc", 3, 1, "abc"},
        {"abcd", 3, 1, "abc\u2026"},
        {"", 0, 1, ""},
        {"\u00b5\u00b5\u00b5", 2, 1, "\u00b5\u00b5\u2026"},        // two bytes a character
        {"\u2026\u2026", 2, 1, "\u2026\u2026"},                     // three bytes a character
        {"one\ntwo\nthree", 100, 2, "one\ntwo\u2026"},
        {"one\ntwo", 100, 2, "one\ntwo"},
        {"one\ntwo", 100, 1, "one\u2026"},
        {"ab   cd", 4, 1, "ab\u2026"}, // no spaces before the ellipsis
    };
    for (const Case& c : cases)
        EXPECT_EQ(output::elided(c.text, c.chars, c.lines), c.expected)
            << testing::PrintToString(c.text) << " " << c.chars << " " << c.lines;
}

} // namespace
