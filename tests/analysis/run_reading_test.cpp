// Reading runs for analysis: the run log with the flywheel given, the run report with the
// flywheel from its footer, a kept run's folder; malformed files named by file, line and item.
#include "analysis/analysis.h"
#include "run/report_export.h"
#include "run/run_files.h"
#include "vocabulary/headless_window.h"
#include "support/failure_message.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace {

namespace fs = std::filesystem;
using analysis::AnalysisError;
using tx9test::writeFile;

const fs::path kReference = fs::path(TX9_TEST_DATA) / "realistic_ramp_b" / "expected";

std::string errorOf(const std::function<void()>& read) {
    return tx9test::messageOf<AnalysisError>(read);
}

TEST(RunReading, ReportAndRunLogOfOneRunGiveTheSameSamples) {
    const analysis::RunData report = analysis::readReport(kReference / "save.csv");
    const analysis::RunData log =
        analysis::readRunLog(kReference / "Temp.dat", {75.5, 1234.5});
    EXPECT_EQ(report.flywheel.radiusMm, 75.5);
    EXPECT_EQ(report.flywheel.weightG, 1234.5);
    ASSERT_EQ(report.samples.size(), 400u);
    ASSERT_EQ(log.samples.size(), report.samples.size());
    for (std::size_t i = 0; i < log.samples.size(); ++i) {
        EXPECT_EQ(log.samples[i].timeS, report.samples[i].timeS);
        EXPECT_EQ(log.samples[i].volts, report.samples[i].volts);
        EXPECT_EQ(log.samples[i].amps, report.samples[i].amps);
        EXPECT_EQ(log.samples[i].rpm, report.samples[i].rpm);
    }
    EXPECT_EQ(report.samples[1].timeS, 10.02);
    EXPECT_EQ(report.samples[1].volts, 12.12);
    EXPECT_EQ(report.samples[1].amps, 19.7);
    EXPECT_EQ(report.samples[1].rpm, 300);
    // Every report is a save.csv: the run is named after its folder.
    EXPECT_EQ(report.label, "expected");
    EXPECT_EQ(log.label, "expected");
}

// A run log's last line without its line end. In a finished log (no run in progress in its
// folder, or a kept run's) it is a record when it reads as four numbers, as the export takes it;
// less than a record is left out and said. In a log still being written (its folder's note says
// the run goes on) it may be half a record even when it reads as four numbers ("...,3" of
// "...,300"), or end in an item that does not read yet ("-" of "-0.5"): left out, and said.
TEST(RunReading, RunLogTakesCrLfLfBlankLinesAndAFinishedLastRecordWithoutItsLineEnd) {
    const struct {
        const char* last;
        bool kept;         // taken as a record when the log is finished
    } cases[] = {{"0.08,12", false}, {"0.08,12.3,4,3", true}, {"0.08,12.3,4,3  ", true},
                 {"0.08,12.3,-", false}, {"-", false}, {"0.08,12.3,4,3,5", false}};
    const std::string complete = "0.02,12.5,3,100\r\n0.04,12.4,3.5,200\n\r\n.06,12.3,4,300\r\n";
    for (const char* where : {"finished", "growing", "kept"}) {
        for (const auto& c : cases) {
            const std::string name = std::string(where) + ": " + c.last;
            tx9test::TempFolder dir;
            const fs::path runDir = dir.path() / "runs" / "2026-12-23_10-00-00";
            fs::create_directories(runDir);
            if (std::string(where) == "growing")
                writeFile(dir.path() / "runs" / ".recording.json",
                          R"({"format": 1, "start": "2026-12-23T10:00:00+01:00", "ended": false})");
            const bool kept = std::string(where) == "kept";
            const fs::path log = kept ? runDir / "Temp.dat" : dir.path() / "Temp.dat";
            writeFile(log, complete + c.last);
            if (kept)
                writeFile(runDir / "run.json", R"({"format": 1, "settings": {"radius": "50",
                          "weight": "500"}})");
            const analysis::RunData run =
                kept ? analysis::readRun(runDir) : analysis::readRunLog(log, {50, 500});
            const bool taken = c.kept && std::string(where) != "growing";
            if (std::string(where) == "finished") {
                // The export of the same log takes the same records, or fails on the last one.
                window::HeadlessWindow window;
                for (const auto& [field, text] : {std::pair{4, "50"}, {5, "500"}, {6, "1"}, {7, "2"}})
                    window.setFieldText(field, text);
                run::RunFiles files(dir.path());
                bool exported = true;
                try {
                    run::exportReport(window, files);
                } catch (const std::exception&) {
                    exported = false;
                    files.closeAll();
                }
                ASSERT_EQ(exported, c.kept) << name;
                if (exported) {
                    const analysis::RunData report = analysis::readReport(dir.path() / "save.csv");
                    ASSERT_EQ(report.samples.size(), run.samples.size()) << name;
                    for (std::size_t i = 0; i < run.samples.size(); ++i)
                        EXPECT_EQ(report.samples[i].rpm, run.samples[i].rpm) << name << " " << i;
                }
            }
            ASSERT_EQ(run.samples.size(), taken ? 4u : 3u) << name;
            EXPECT_EQ(run.samples[2].timeS, 0.06) << name;
            if (taken) {
                EXPECT_EQ(run.samples[3].timeS, 0.08) << name;
                EXPECT_EQ(run.samples[3].rpm, 3) << name;
                EXPECT_TRUE(run.warnings.empty()) << name;
                continue;
            }
            ASSERT_EQ(run.warnings.size(), 1u) << name;
            EXPECT_NE(run.warnings[0].find(log.string() + " (line 5)"), std::string::npos)
                << run.warnings[0];
            EXPECT_NE(run.warnings[0].find(std::string(where) == "growing" ? "still going"
                                                                          : "incomplete"),
                      std::string::npos)
                << run.warnings[0];
        }
    }
}

struct MalformedCase {
    const char* name;
    const char* file;    // Temp.dat or save.csv
    const char* content;
    std::vector<const char*> says; // each must be in the message
};
void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.name;
}

// "HEADER" at the start of a case's content stands for the report's header line.
constexpr const char* kHeader = "\"Run Time (sec)\",\"Output Voltage (V)\",\"Output Current (A)\","
                                "\"RPM\",\"Torque (mNm)\",\"Horse Power (W)\",\"Input Power (W)\","
                                "\"Efficiency (%)\"\r\n";

class MalformedRunFile : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedRunFile, NamesTheFileTheLineAndTheItem) {
    const MalformedCase& c = GetParam();
    tx9test::TempFolder dir;
    const fs::path path = dir.path() / c.file;
    std::string content = c.content;
    if (content.rfind("HEADER", 0) == 0)
        content = kHeader + content.substr(6);
    writeFile(path, content);
    const std::string message = errorOf([&] { analysis::readRun(path, analysis::Flywheel{50, 500}); });
    EXPECT_NE(message.find(path.string()), std::string::npos) << message;
    for (const char* part : c.says)
        EXPECT_NE(message.find(part), std::string::npos) << "\"" << part << "\" in: " << message;
}

INSTANTIATE_TEST_SUITE_P(
    Files, MalformedRunFile,
    ::testing::Values(
        MalformedCase{"NotANumber", "Temp.dat", "0.02,12.5,3,100\r\n0.04,12,5,3,200\r\n0.06,1x,3,300\r\n",
                      {"line 2", "5 items"}},
        MalformedCase{"BadItem", "Temp.dat", "0.02,12.5,3,100\r\n0.04,abc,3,200\r\n",
                      {"line 2", "item 2 (voltage)", "\"abc\""}},
        MalformedCase{"CommaDecimal", "Temp.dat", "0.02,12.5,3,100\r\n0.04,12.5,3,2 00\r\n",
                      {"line 2", "item 4 (speed)"}},
        MalformedCase{"TooFewItems", "Temp.dat", "0.02,12.5,3\r\n", {"line 1", "3 items"}},
        MalformedCase{"NoHeader", "save.csv", "0.02,12.5,3,100,0,0,37.5,0\r\n",
                      {"line 1", "not a run report"}},
        MalformedCase{"ShortRow", "save.csv", "HEADER0.02,12.5,3,100,0,0,37.5\r\n",
                      {"line 2", "7 items"}},
        MalformedCase{"TextInARow", "save.csv", "HEADER0.02,12.5,\"3\",100,0,0,37.5,0\r\n",
                      {"line 2", "item 3 (current)", "a text"}},
        MalformedCase{"NoFooter", "save.csv", "HEADER0.02,12.5,3,100,0,0,37.5,0\r\n",
                      {"without its footer"}},
        MalformedCase{"BadRadius", "save.csv",
                      "HEADER0.02,12.5,3,100,0,0,37.5,0\r\n\r\n\"Flywheel Radius\",\"Flywheel "
                      "Weight\",\"ESC Neutral Timing\",\"ESC Full Throttle Timing\"\r\n"
                      "\" \",500,\"1500\",\"2000\"\r\n",
                      {"line 5", "item 1 (flywheel radius)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunReading, RunFolderTakesSettingsLabelAndStartFromRunJson) {
    tx9test::TempFolder dir;
    const fs::path run = dir.path() / "2026-12-23_10-00-00";
    fs::create_directories(run);
    fs::copy_file(kReference / "Temp.dat", run / "Temp.dat");
    writeFile(run / "run.json", R"({"format": 1, "start": "2026-12-23T10:00:00+01:00",
        "settings": {"radius": "75,5", "weight": "1234.5", "neutral": "1100", "full": "1900",
        "interval": "20"}, "label": "prop A", "notes": "", "extra": [1, 2],
        "sheet": {"kv_rpm_per_V": 1750, "resistance_ohm": "low", "no_load_volts": 10}})");
    const analysis::RunData data = analysis::readRun(run);
    // The sheet's figures, and a figure that is none said among the reader's notes.
    EXPECT_EQ(data.sheet.kvRpmPerV, 1750);
    EXPECT_EQ(data.sheet.noLoadVolts, 10);
    EXPECT_FALSE(data.sheet.resistanceOhm.has_value());
    ASSERT_EQ(data.warnings.size(), 1u);
    EXPECT_NE(data.warnings[0].find("resistance_ohm is not a number above zero"), std::string::npos)
        << data.warnings[0];
    EXPECT_EQ(data.flywheel.radiusMm, 75.5);
    EXPECT_EQ(data.flywheel.weightG, 1234.5);
    EXPECT_EQ(data.label, "prop A");
    EXPECT_EQ(data.startTime, "2026-12-23T10:00:00+01:00");
    EXPECT_EQ(data.samples.size(), 400u);

    // No label: the folder's name. No run log: the report, flywheel from its footer.
    writeFile(run / "run.json", R"({"format": 1, "label": ""})");
    fs::remove(run / "Temp.dat");
    fs::copy_file(kReference / "save.csv", run / "save.csv");
    const analysis::RunData fromReport = analysis::readRun(run);
    EXPECT_EQ(fromReport.label, "2026-12-23_10-00-00");
    EXPECT_EQ(fromReport.flywheel.weightG, 1234.5);
    EXPECT_EQ(fromReport.samples.size(), 400u);
    EXPECT_TRUE(fromReport.sheet.empty());
}

TEST(RunReading, UnreadableRunFoldersSayWhy) {
    tx9test::TempFolder dir;
    const fs::path run = dir.path() / "r";
    fs::create_directories(run);
    EXPECT_NE(errorOf([&] { analysis::readRun(run); }).find("run.json"), std::string::npos);
    writeFile(run / "run.json", "{\"label\": ");
    EXPECT_NE(errorOf([&] { analysis::readRun(run); }).find("run.json: not JSON"),
              std::string::npos);
    writeFile(run / "run.json", R"({"settings": {"radius": " ", "weight": "500"}})");
    writeFile(run / "Temp.dat", "0.02,12.5,3,100\r\n");
    const std::string blank = errorOf([&] { analysis::readRun(run); });
    EXPECT_NE(blank.find("settings.radius"), std::string::npos) << blank;
    // Given on the command line, the flywheel stands in for the one run.json lacks.
    EXPECT_EQ(analysis::readRun(run, analysis::Flywheel{50, 500}).samples.size(), 1u);
    fs::remove(run / "Temp.dat");
    EXPECT_NE(errorOf([&] { analysis::readRun(run); }).find("neither Temp.dat nor save.csv"),
              std::string::npos);
}

TEST(RunReading, ARunLogNeedsTheFlywheel) {
    const std::string message = errorOf([] { analysis::readRun(kReference / "Temp.dat"); });
    EXPECT_NE(message.find("flywheel radius and weight"), std::string::npos) << message;
    EXPECT_NE(errorOf([] { analysis::readRun("/nonexistent/Temp.dat", analysis::Flywheel{1, 1}); })
                  .find("cannot read /nonexistent/Temp.dat"),
              std::string::npos);
}

} // namespace
