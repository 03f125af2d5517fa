// What the operator has after the run files fail under a run: a full disk, a folder that is
// not writable, a report that cannot be written, a run log deleted under the program, and field
// texts edited into something that is not a usable number.
#include "fault_files.h"
#include "scratch_mount.h"
#include "station.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using faulttest::freshFolder;
using faulttest::readFileOrEmpty;
using faulttest::Station;
using tx9test::measurementFrame;
using tx9test::settingsFrame;

// The failed state every one of these faults must end in, with a reason on the error stream.
std::string failedStateProblems(Station& s) {
    std::string problems;
    if (s.window.label2Caption() != "Error!")
        problems += "status is \"" + s.window.label2Caption() + "\"; ";
    if (s.window.command1Caption() != "Start")
        problems += "caption is \"" + s.window.command1Caption() + "\"; ";
    if (s.port.portOpen())
        problems += "port still open; ";
    if (!s.window.listEnabled(window::ListId::Combo1) ||
        !s.window.listEnabled(window::ListId::Combo2))
        problems += "lists still disabled; ";
    if (s.errors.str().empty())
        problems += "no reason on the error stream; ";
    return problems;
}

TEST(FileFaults, FullDiskDuringARunTakesTheErrorPathAndKeepsWhatWasWritten) {
    const auto result =
        faulttest::onScratchFileSystem(16 * 1024, false, [](const std::string& dir) {
            Station s(dir);
            s.click();
            if (s.window.label2Caption() != "Now Running")
                return std::string("Start failed: ") + s.errors.str();
            s.send(settingsFrame());
            int sent = 0;
            while (s.port.portOpen() && sent < 100000) {
                tx9test::Bytes batch;
                for (int i = 0; i < 20; ++i) {
                    const auto f = measurementFrame(2 * (++sent));
                    batch.insert(batch.end(), f.begin(), f.end());
                }
                s.send(batch);
            }
            std::string problems = failedStateProblems(s);
            if (s.errors.str().find("No space left on device") == std::string::npos)
                problems += "reason does not name the full disk: " + s.errors.str();
            // What was written is a run of complete records, each the one that was sent.
            const std::string log = readFileOrEmpty(fs::path(dir) / "Temp.dat");
            if (log.size() < 8 * 1024)
                problems += "only " + std::to_string(log.size()) + " bytes of the run log kept; ";
            std::istringstream lines(log);
            std::string line;
            for (int n = 1; std::getline(lines, line); ++n) {
                if (lines.eof())
                    break; // the record the disk had no room for may stand cut off at the end
                std::ostringstream t;
                t << (2 * n) / 100.0;
                if (line.rfind(t.str() + ",12.34,12.3,12300\r", 0) != 0) {
                    problems += "record " + std::to_string(n) + " is \"" + line + "\"; ";
                    break;
                }
            }
            // A later Start on a disk with room again works.
            fs::remove(fs::path(dir) / "Temp.dat");
            s.click();
            if (s.window.label2Caption() != "Now Running")
                problems += "Start after the fault failed: " + s.errors.str();
            return problems;
        });
    if (!result.mounted)
        GTEST_SKIP() << "no scratch file system can be mounted here: " << result.failure;
    EXPECT_EQ(result.failure, "");
}

TEST(FileFaults, ReadOnlyApplicationFolderAtStartFails) {
    const auto result = faulttest::onScratchFileSystem(64 * 1024, true, [](const std::string& dir) {
        Station s(dir);
        s.click();
        std::string problems = failedStateProblems(s);
        if (s.errors.str().find("Temp.dat") == std::string::npos)
            problems += "reason does not name Temp.dat: " + s.errors.str();
        if (s.device->opens().size() != 0)
            problems += "the port was opened; ";
        for (int i = 0; i < window::Window::kFieldCount; ++i)
            if (s.window.fieldText(i) != " ")
                problems += "field " + std::to_string(i) + " not blank; ";
        return problems;
    });
    if (!result.mounted)
        GTEST_SKIP() << "no scratch file system can be mounted here: " << result.failure;
    EXPECT_EQ(result.failure, "");
}

TEST(FileFaults, ReportThatCannotBeWrittenAtStopKeepsTheRunLog) {
    const fs::path dir = freshFolder("report-blocked");
    fs::create_directory(dir / "save.csv"); // a folder where the report should go
    Station s(dir.string());
    s.click();
    s.send(tx9test::concat({settingsFrame(), measurementFrame(2), measurementFrame(4)}));
    s.click();
    EXPECT_EQ(failedStateProblems(s), "");
    EXPECT_NE(s.errors.str().find("save.csv"), std::string::npos) << s.errors.str();
    EXPECT_EQ(readFileOrEmpty(dir / "Temp.dat"),
              "0.02,12.34,12.3,12300\r\n0.04,12.34,12.3,12300\r\n");
    // Once the report can be written, the next run reports normally.
    fs::remove(dir / "save.csv");
    s.click();
    s.send(tx9test::concat({settingsFrame(), measurementFrame(2)}));
    s.click();
    EXPECT_EQ(s.window.label2Caption(), "Now Ready") << s.errors.str();
    EXPECT_TRUE(fs::exists(dir / "save.csv"));
    fs::remove_all(dir);
}

TEST(FileFaults, RunLogDeletedDuringARunEndsStopInError) {
    const fs::path dir = freshFolder("log-deleted");
    Station s(dir.string());
    s.click();
    s.send(tx9test::concat({settingsFrame(), measurementFrame(2)}));
    fs::remove(dir / "Temp.dat");
    s.send(measurementFrame(4));
    s.click();
    EXPECT_EQ(failedStateProblems(s), "");
    EXPECT_NE(s.errors.str().find("Temp.dat"), std::string::npos) << s.errors.str();
    fs::remove_all(dir);
}

// Field texts the operator may type over the controller's values, and what each run ends in.
struct EditedField {
    friend std::ostream& operator<<(std::ostream& out, const EditedField& c) {
        return out << "field " << c.field << " = \"" << c.text << "\"";
    }

    int field;
    const char* text;
    const char* statusAfterFrame; // after one measurement frame arrives
    const char* statusAfterStop;  // after Stop (when the run was still going)
};

class EditedFields : public testing::TestWithParam<EditedField> {};

TEST_P(EditedFields, EndAsTheOperatorWouldExpect) {
    const EditedField& c = GetParam();
    const fs::path dir = freshFolder("edited");
    Station s(dir.string());
    s.click();
    s.send(settingsFrame(500, 1000));
    s.window.setFieldText(c.field, c.text);
    s.send(
        tx9test::concat({measurementFrame(2, 1000, 100, 9), measurementFrame(4, 1000, 100, 12)}));
    EXPECT_EQ(s.window.label2Caption(), c.statusAfterFrame) << s.errors.str();
    if (s.window.command1Caption() == "Stop") {
        s.click();
        EXPECT_EQ(s.window.label2Caption(), c.statusAfterStop) << s.errors.str();
    }
    if (s.window.label2Caption() == "Error!") {
        EXPECT_FALSE(s.errors.str().empty());
    }
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditedFields,
    testing::Values(EditedField{8, "abc", "Error!", ""}, EditedField{8, "", "Error!", ""},
                    EditedField{8, "1e3", "Error!", ""},
                    EditedField{8, "99999999999999", "Error!", ""},
                    EditedField{8, "-20", "Now Running", "Now Ready"},
                    EditedField{8, "10", "Now Running", "Now Ready"},
                    EditedField{4, "abc", "Now Running", "Error!"},
                    EditedField{5, " ", "Now Running", "Error!"},
                    EditedField{4, "-50", "Now Running", "Now Ready"},
                    EditedField{4, "99999999999999999999999999999", "Now Running", "Error!"},
                    EditedField{5, "0", "Now Running", "Now Ready"}),
    [](const testing::TestParamInfo<EditedField>& info) {
        return "Field" + std::to_string(info.param.field) + "Case" + std::to_string(info.index);
    });

} // namespace
