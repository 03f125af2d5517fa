// Reading runs for analysis: the run log with the flywheel given, the run report with the
// flywheel from its footer, a kept run's folder; malformed files named by file, line and item.
#include "analysis/analysis.h"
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

// A run log still being written may end in half a record, one that may even read as four
// numbers ("...,3" of "...,300") or have an item that does not read yet ("-" of "-0.5"): a line
// without its line end is left out, and said.
TEST(RunReading, RunLogTakesCrLfLfBlankLinesAndLeavesOutAHalfWrittenLastRecord) {
    tx9test::TempFolder dir;
    for (const char* last : {"0.08,12", "0.08,12.3,4,3", "0.08,12.3,-", "-"}) {
        writeFile(dir.file("Temp.dat"),
                  std::string("0.02,12.5,3,100\r\n0.04,12.4,3.5,200\n\r\n.06,12.3,4,300\r\n") + last);
        const analysis::RunData run = analysis::readRunLog(dir.file("Temp.dat"), {50, 500});
        ASSERT_EQ(run.samples.size(), 3u) << last;
        EXPECT_EQ(run.samples[2].timeS, 0.06);
        ASSERT_EQ(run.warnings.size(), 1u);
        EXPECT_NE(run.warnings[0].find("line 5"), std::string::npos) << run.warnings[0];
        EXPECT_NE(run.warnings[0].find("incomplete"), std::string::npos) << run.warnings[0];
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
        "interval": "20"}, "label": "prop A", "notes": "", "extra": [1, 2]})");
    const analysis::RunData data = analysis::readRun(run);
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
}

TEST(RunReading, UnreadableRunFoldersSayWhy) {
    tx9test::TempFolder dir;
    const fs::path run = dir.path() / "r";
    fs::create_directories(run);
    EXPECT_NE(errorOf([&] { analysis::readRun(run); }).find("run.json"), std::string::npos);
    writeFile(run / "run.json", "{\"label\": ");
    EXPECT_NE(errorOf([&] { analysis::readRun(run); }).find("not readable as JSON"),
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
