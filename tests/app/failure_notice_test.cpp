#include "app/failure_notice.h"
#include "program_on_memory_device.h"
#include "run/folder_lock.h"
#include "vocabulary/headless_window.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <vector>

namespace {

// The program around a headless window and a memory device, in a real application folder, with
// what it shows on the status label's tool tip recorded.
struct FailureNoticeFixture : ::testing::Test,
                              apptest::ProgramOnMemoryDevice<window::HeadlessWindow> {
    std::vector<std::string> shown;

    FailureNoticeFixture() {
        program.setReasonDisplay([this](const std::string& text) { shown.push_back(text); });
        if (!program.Form_Load())
            throw std::runtime_error("start-up failed: " + errors.str());
    }
    std::string log() { return tx9test::readFileOrEmpty(folder.path() / "kavra-tx9-data.log"); }
};

const std::regex kStamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d)");

TEST_F(FailureNoticeFixture, AFailedStartShowsItsReasonUntilTheNextStartAndLogsIt) {
    device->refuseNextOpen("Permission denied");
    program.Command1_Click();
    ASSERT_EQ(window.label2Caption(), "Error!");
    ASSERT_EQ(shown.size(), 2u) << "cleared at Start, then the reason";
    EXPECT_EQ(shown[0], "");
    EXPECT_NE(shown[1].find("Permission denied"), std::string::npos) << shown[1];

    const std::string afterFailure = log();
    std::smatch stamp;
    ASSERT_TRUE(std::regex_search(afterFailure, stamp, kStamp)) << afterFailure;
    EXPECT_EQ(stamp.position(0), 0);
    EXPECT_EQ(afterFailure.substr(stamp.length(0)),
              " port 3 (115200,N,8,1): " + shown[1] + "\n");

    program.Command1_Click();
    ASSERT_EQ(window.label2Caption(), "Now Running");
    EXPECT_EQ(shown.back(), "") << "the next Start takes the reason away";
    // No settings frame arrived: the Stop fails on the blank radius with its own reason.
    program.Command1_Click();
    ASSERT_EQ(window.label2Caption(), "Error!");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_NE(shown.back(), "");
    EXPECT_NE(log().find(shown.back()), std::string::npos) << log();
}

TEST_F(FailureNoticeFixture, ALostDeviceShowsAndLogsItsReason) {
    program.Command1_Click();
    ASSERT_EQ(window.label2Caption(), "Now Running");
    device->loseDevice("serial device /dev/ttyUSB0 lost: No such device");
    ASSERT_EQ(window.label2Caption(), "Error!");
    EXPECT_NE(shown.back().find("/dev/ttyUSB0 lost: No such device"), std::string::npos)
        << shown.back();
    EXPECT_NE(log().find("port 3 (115200,N,8,1): serial device /dev/ttyUSB0 lost: No such device\n"),
              std::string::npos)
        << log();
}

// The folder's lock refuses the Start before the port is touched: its reason is shown, and the
// refused program touches no file, the failure log neither.
TEST_F(FailureNoticeFixture, AStartRefusedByTheFoldersLockShowsItsReasonAndTouchesNoFile) {
    run::FolderLock other(folder.str());
    ASSERT_EQ(other.acquire(), run::FolderLock::Outcome::Taken);
    program.Command1_Click();
    ASSERT_EQ(window.label2Caption(), "Error!");
    EXPECT_NE(shown.back().find("another program is recording in"), std::string::npos)
        << shown.back();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "kavra-tx9-data.log")) << log();
}

TEST(FailureLog, KeepsTheNewestWholeLinesWithinItsLimit) {
    tx9test::TempFolder folder;
    const std::string path = folder.file("kavra-tx9-data.log");
    const std::size_t limit = 1000;
    for (int i = 0; i < 200; ++i)
        app::FailureNotice::appendBounded(path, "failure " + std::to_string(i) + " reason\n",
                                          limit);
    const std::string kept = tx9test::readFile(path);
    EXPECT_LE(kept.size(), limit);
    EXPECT_GE(kept.size(), limit / 4) << "the log is cut to about half, not emptied";
    EXPECT_EQ(kept.rfind("failure ", 0), 0u) << "starts with a whole line: " << kept.substr(0, 40);
    EXPECT_TRUE(kept.ends_with("failure 199 reason\n"));
    EXPECT_EQ(kept.find("failure 0 reason"), std::string::npos);
}

TEST(FailureLog, AReasonOverSeveralLinesIsOneLogLine) {
    run::RunEnd end;
    end.port = 4;
    end.devicePath = "/dev/ttyACM0";
    end.lineSettings = "9600,N,8,1";
    end.reasons = {"first\nsecond", "run log: cannot flush"};
    const std::string lines = app::failureLogLines(0, end);
    const std::string text = std::regex_replace(lines, kStamp, "T");
    EXPECT_EQ(text, "T port 4 (/dev/ttyACM0, 9600,N,8,1): first second\n"
                    "T port 4 (/dev/ttyACM0, 9600,N,8,1): run log: cannot flush\n");
}

} // namespace
