/*
 * Checks the CSV report that run::exportReport() makes from a run log and the flywheel fields of a
 * window. The tests write a log into a temporary folder, export it, and compare the report's rows
 * or its whole text. The failure tests rest on the order of the export: the flywheel fields are
 * converted first, then the report is begun with its header, then the log is read and a row
 * written for each record, and the footer comes last. The point of failure thus decides how much
 * of a report is left.
 */
#include "run/report_export.h"

#include "numbers/number_error.h"
#include "report_text.h"
#include "support/failure_message.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using run::RunFiles;
using runtest::kFooterHeader;
using runtest::kHeader;
using runtest::kOneRecordReport;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

// The last text gets its CR LF too; an empty list gives an empty string, which makes an empty run
// log.
std::string lines(const std::vector<std::string>& texts) {
    std::string bytes;
    for (const auto& t : texts)
        bytes += t + "\r\n";
    return bytes;
}

// The lines of a report between the header and the empty line.
std::vector<std::string> dataRows(const std::string& report) {
    std::vector<std::string> rows;
    std::size_t at = report.find("\r\n");
    if (at == std::string::npos)
        return rows;
    at += 2;
    // A line is empty when its CR LF is found right where the line starts. Text after the last CR
    // LF is not returned, so a row without its line end would be missing from the result.
    for (std::size_t end; (end = report.find("\r\n", at)) != std::string::npos; at = end + 2) {
        if (end == at)
            break;
        rows.push_back(report.substr(at, end - at));
    }
    return rows;
}

class ReportExportTest : public ::testing::Test {
protected:
    TempFolder folder;
    window::HeadlessWindow window;
    RunFiles files{folder.path()};

    void SetUp() override { setFlywheel("50", "100", "1500", "2000"); }

    void setFlywheel(const std::string& radius, const std::string& weight,
                     const std::string& neutral, const std::string& full) {
        // The field numbers matter beyond this window: the export's messages name them, as in
        // "radius (field 4)".
        window.setFieldText(4, radius);
        window.setFieldText(5, weight);
        window.setFieldText(6, neutral);
        window.setFieldText(7, full);
    }
    void writeLog(const std::vector<std::string>& records) {
        writeFile(folder.file(run::kRunLogName), lines(records));
    }
    std::string report() const { return readFile(folder.file(run::kRunReportName)); }
    std::vector<std::string> rows() const { return dataRows(report()); }

    // A failing export leaves its files to the caller's error path, which closes them.
    std::string failingExport() {
        // The message is taken before the files are closed. Closing them lets the same `files`
        // serve another export, as the loop over bad flywheel fields needs.
        std::string message = tx9test::messageOf([this] { run::exportReport(window, files); });
        files.closeAll();
        return message;
    }
};

TEST_F(ReportExportTest, ReproducesTheWorkedExampleDigitForDigit) {
    writeLog({"1,10,10,900", "1.5,10,10,1200", "2,12,10,1200", "3,0,7.5,2400", "3.5,2,0.5,2700"});
    run::exportReport(window, files);
    // In the first record the speed rises from 0 to 900 RPM, or 94.2478 rad/s, in 1 s. The inertia
    // is 0.5 * 0.1 kg * (0.05 m)^2 = 0.000125 kg m2, so the torque is 11.781 mNm. Times the speed
    // that is 1.1103 W, which is 1.1103 % of the 10 V * 10 A = 100 W put in. In the last record
    // 2.22 W out of 1 W would be 222 % and is capped at 100.
    EXPECT_EQ(rows(), (std::vector<std::string>{
                          "1,10,10,900,11.7809724525,1.11033049541251091805,100,"
                          "1.11033049541251091805",
                          "1.5,10,10,1200,7.853981635,0.9869604403666763716,100,"
                          "0.9869604403666763716",
                          "2,12,10,1200,0,0,120,0",
                          "3,0,7.5,2400,15.70796327,3.9478417614667054864,0,0",
                          "3.5,2,0.5,2700,7.853981635,2.2206609908250218361,1,100",
                      }));
    EXPECT_FALSE(files.runReportWriter().isOpen());
    EXPECT_FALSE(files.runLogReader().isOpen());
}

TEST_F(ReportExportTest, ReproducesTheOneRecordReportByteForByte) {
    writeLog({"1.5,12.34,5,100"});
    run::exportReport(window, files);
    EXPECT_EQ(report(), kOneRecordReport);
}

TEST_F(ReportExportTest, AnEmptyRunLogGivesFourLines) {
    writeLog({});
    run::exportReport(window, files);
    // The four lines are the header, the empty line, the footer's header and the flywheel values.
    EXPECT_EQ(report(), kHeader + "\r\n" + kFooterHeader + "50,100,\"1500\",\"2000\"\r\n");
}

// Before the first record both run time and speed count as 0: 900 RPM at 2 s gives 5.89 mNm, half
// of what it gives at 1 s. The input power case needs the rounding because 0.1 * 0.2 as a double
// is slightly more than 0.02.
TEST_F(ReportExportTest, DerivesEachRowFromTheSpeedRiseAndThePower) {
    struct Case {
        const char* what;
        std::vector<std::string> log;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"a rise of exactly 100 gives no torque",
         {"1,10,10,100", "1.02,10,10,200"},
         {"1,10,10,100,0,0,100,0", "1.02,10,10,200,0,0,100,0"}},
        {"a first speed of 100 from the starting 0 gives no torque",
         {"1.5,12.34,5,100"},
         {"1.5,12.34,5,100,0,0,61.7,0"}},
        {"a falling speed gives no torque, power or efficiency",
         {"2,10,10,900", "3,10,10,500"},
         {"2,10,10,900,5.89048622625,0.555165247706255459025,100,0.555165247706255459025",
          "3,10,10,500,0,0,100,0"}},
        {"a steady speed gives no torque",
         {"2,10,10,900", "3,10,10,900"},
         {"2,10,10,900,5.89048622625,0.555165247706255459025,100,0.555165247706255459025",
          "3,10,10,900,0,0,100,0"}},
        {"a run time going back gives negative values as computed",
         {"2,10,10,900", "1,10,10,1200"},
         {"2,10,10,900,5.89048622625,0.555165247706255459025,100,0.555165247706255459025",
          "1,10,10,1200,-3.9269908175,-0.4934802201833381858,100,-0.4934802201833381858"}},
        {"no input power gives an efficiency of 0",
         {"2,0,10,900", "3,12,0,900"},
         {"2,0,10,900,5.89048622625,0.555165247706255459025,0,0", "3,12,0,900,0,0,0,0"}},
        {"an efficiency above 100 is capped at 100",
         {"2,0.1,1,900"},
         {"2,0.1,1,900,5.89048622625,0.555165247706255459025,0.1,100"}},
        {"the input power is a double product taken to 15 digits",
         {"1,12.34,5,0", "2,0.1,0.2,0"},
         {"1,12.34,5,0,0,0,61.7,0", "2,0.1,0.2,0,0,0,0.02,0"}},
        {"measured values repeat the run log's texts",
         {"0.02,.5,0.5,100"},
         {"0.02,0.5,0.5,100,0,0,0.25,0"}},
    };
    for (const Case& c : cases) {
        writeLog(c.log);
        run::exportReport(window, files);
        EXPECT_EQ(rows(), c.rows) << c.what;
    }
}

TEST_F(ReportExportTest, ARiseOf200GivesATorque) {
    writeLog({"1.5,12.34,5,100", "1.52,12.3,6,300"});
    run::exportReport(window, files);
    ASSERT_EQ(rows().size(), 2u);
    // The rise is 200 RPM, or 20.944 rad/s, in 0.02 s; times the inertia of 0.000125 kg m2 that is
    // 130.9 mNm. Just the start of the row is compared.
    EXPECT_EQ(rows()[1].rfind("1.52,12.3,6,300,130.8996939166666666666666", 0), 0u) << rows()[1];
}

TEST_F(ReportExportTest, AFlywheelFieldThatIsNoNumberLeavesThePreviousReport) {
    writeLog({"1.5,12.34,5,100"});
    // Stands for the report of an earlier run. It has to survive, because the fields are converted
    // before the report file is replaced.
    writeFile(folder.file(run::kRunReportName), "previous report\r\n");
    struct Case {
        const char* radius;
        const char* weight;
        const char* named;
    };
    for (const Case& c :
         {Case{" ", "100", "radius (field 4): \" \" is not a number"}, Case{"", "100", "radius"},
          Case{"abc", "100", "radius"}, Case{"50", " ", "weight (field 5): \" \" is not a number"},
          Case{"50", "12a", "weight"},
          Case{"99999999999999999999999999999", "100",
               "radius (field 4): "
               "\"99999999999999999999999999999\" is "
               "beyond the range"}}) {
        setFlywheel(c.radius, c.weight, "1500", "2000");
        const std::string message = failingExport();
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(report(), "previous report\r\n") << c.radius << "/" << c.weight;
    }
    EXPECT_EQ(readFile(folder.file(run::kRunLogName)), "1.5,12.34,5,100\r\n");
}

TEST_F(ReportExportTest, AMissingRunLogLeavesTheHeaderOnly) {
    const std::string message = failingExport();
    EXPECT_NE(message.find(folder.file(run::kRunLogName)), std::string::npos) << message;
    EXPECT_EQ(report(), kHeader);
}

TEST_F(ReportExportTest, AnIncompleteLastRecordLeavesTheRowsBeforeIt) {
    writeFile(folder.file(run::kRunLogName), "1,10,10,900\r\n1.5,10,10\r\n");
    const std::string message = failingExport();
    // The message counts records from 1 and tells how many items were found: "1.5,10,10" is record
    // 2 with 3 of 4.
    EXPECT_NE(message.find("input past end of file"), std::string::npos) << message;
    EXPECT_NE(message.find("record 2"), std::string::npos) << message;
    EXPECT_NE(message.find("3 of 4"), std::string::npos) << message;
    EXPECT_EQ(
        report(),
        kHeader +
            "1,10,10,900,11.7809724525,1.11033049541251091805,100,1.11033049541251091805\r\n");
}

TEST_F(ReportExportTest, ARiseWithATimeStepOf0FailsAfterTheRowsBeforeIt) {
    // The first record's rise of 100 RPM gives no torque, so its row is written without trouble.
    // The second rises by 400 RPM in 0 s, and the torque would need a division by that 0.
    writeLog({"1,10,10,100", "1,10,10,500"});
    const std::string message = failingExport();
    EXPECT_NE(message.find("record 2"), std::string::npos) << message;
    EXPECT_EQ(report(), kHeader + "1,10,10,100,0,0,100,0\r\n");
}

TEST_F(ReportExportTest, FooterRepeatsTheConvertedFlywheelAndTheTimingTexts) {
    writeLog({});
    struct Case {
        const char* separator;
        const char* radius;
        const char* weight;
        const char* neutral;
        const char* full;
        const char* footer;
    };
    // Radius and weight are written as numbers, so "50.0" becomes 50 and " 100 " becomes 100. The
    // timings are texts: they are quoted, keep their spaces, and have a quote inside doubled. With
    // a comma as separator "12,5" is written as 12.5, because a comma in the report divides
    // columns.
    for (const Case& c : {
             Case{".", "50.0", " 100 ", " 1500 ", "2000", "50,100,\" 1500 \",\"2000\""},
             Case{".", "75.5", "1234.5", "1,500", "say \"x\"",
                  "75.5,1234.5,\"1,500\",\"say \"\"x\"\"\""},
             Case{",", "12,5", "100", "1,5", "", "12.5,100,\"1,5\",\"\""},
         }) {
        // The separator is given when a window is made, so each case needs a window of its own.
        window::HeadlessWindow localWindow(c.separator);
        localWindow.setFieldText(4, c.radius);
        localWindow.setFieldText(5, c.weight);
        localWindow.setFieldText(6, c.neutral);
        localWindow.setFieldText(7, c.full);
        run::exportReport(localWindow, files);
        EXPECT_EQ(report(), kHeader + "\r\n" + kFooterHeader + c.footer + "\r\n") << c.footer;
    }
}

TEST_F(ReportExportTest, ACommaSeparatorReadsTheFlywheelFieldsButNotTheRunLog) {
    window::HeadlessWindow commaWindow(",");
    // To this window "50,0" is 50, while the commas of the log still divide its items; the row is
    // therefore the first one of the worked example.
    commaWindow.setFieldText(4, "50,0");
    commaWindow.setFieldText(5, "100");
    commaWindow.setFieldText(6, "1500");
    commaWindow.setFieldText(7, "2000");
    writeLog({"1,10,10,900"});
    run::exportReport(commaWindow, files);
    EXPECT_EQ(rows(), (std::vector<std::string>{"1,10,10,900,11.7809724525,1.11033049541251091805,"
                                                "100,1.11033049541251091805"}));
}

TEST_F(ReportExportTest, ReadsTheFilesItIsGiven) {
    writeFile(folder.file("old-run.dat"), "1.5,12.34,5,100\r\n");
    // The log is given as a bare name and found in the folder of `files`; the report goes to the
    // path given, and the report's usual name must not appear.
    run::exportReport(window, files, "old-run.dat", folder.file("report.csv"));
    EXPECT_EQ(readFile(folder.file("report.csv")), kOneRecordReport);
    EXPECT_FALSE(std::filesystem::exists(folder.file(run::kRunReportName)));
}

} // namespace
