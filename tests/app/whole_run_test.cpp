/*
 * Runs the program from Start to Stop through the real window, with mouse clicks on one side and
 * bytes through a pseudo-terminal on the other, and compares captions and written files with the
 * reference files of each run. The order matters: the port is chosen and Start pressed before the
 * capture is sent, and Stop waits until the last record shows in the window. A separate test
 * presses Start on a path that does not exist.
 */
#include "program_on_ports.h"
#include "support/pty.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

using window::ListId;

// An upper limit, not a delay: the wait ends as soon as its condition holds, so a long limit costs
// time in a failing run.
constexpr int kGenerousTimeoutMs = 20000;

struct ReferenceRun {
    const char* name;
};

void PrintTo(const ReferenceRun& r, std::ostream* os) {
    *os << r.name;
}

std::string referencePath(const std::string& run, const std::string& file) {
    return std::string(TX9_TEST_DATA) + "/" + run + "/" + file;
}

// The run time of the last record of a run log: its first item, in the window's field text.
std::string lastRunTimeShown(const std::string& temp, const std::string& separator) {
    // Takes off the final \r\n, so that the search for the last line break finds the one before
    // the last record.
    std::string body = temp.substr(0, temp.size() - 2);
    // With "1.5,a\r\n2.25,b\r\n" and a comma separator, the break is at 5, the last record starts
    // at 7, and 2.25 becomes "2,25". A log of one record has no break left and is taken from 0;
    // adding 2 to npos would wrap round to 1.
    std::string last =
        body.substr(body.rfind("\r\n") == std::string::npos ? 0 : body.rfind("\r\n") + 2);
    std::string runTime = last.substr(0, last.find(','));
    if (auto dot = runTime.find('.'); dot != std::string::npos)
        runTime.replace(dot, 1, separator);
    return runTime;
}

// The whole program on the real window, over a real pseudo-terminal through QSerialPort: the
// operator chooses port 5 (mapped to the pty, as `--com 5=PATH` does), presses Start, the
// controller sends a reference run, the operator presses Stop.
class WholeRun : public ::testing::TestWithParam<ReferenceRun> {};

TEST_P(WholeRun, RecordsAndReportsAReferenceRunThroughTheWindow) {
    const std::string run = GetParam().name;
    tx9test::Pty pty;
    // Owns all the parts; the names bound on the next line refer into it.
    apptest::ProgramOnPorts p(apptest::portFiveOn(pty));
    auto& [folder, platform, window, errors, program] = p;

    ASSERT_TRUE(apptest::startOnPortFive(p)) << errors.str();
    ASSERT_EQ(window.listText(ListId::Combo1), "5");

    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    // Start fills this field itself, before the controller has sent anything.
    ASSERT_EQ(window.fieldText(8), "20");

    const std::string capture = tx9test::readFile(referencePath(run, "capture.bin"));
    const std::string expectedTemp = tx9test::readFile(referencePath(run, "expected/Temp.dat"));
    const std::string lastShown = lastRunTimeShown(expectedTemp, window.decimalSeparator());
    // The bytes arrive through the event loop, which the wait below keeps running. Field 0 showing
    // the last run time tells that the capture has been worked through; pressing Stop earlier
    // could cut the run short.
    pty.write(capture);
    // A structured binding is captured by an init-capture: clang 14 cannot capture it by name.
    EXPECT_TRUE(
        QTest::qWaitFor([&window = window, &lastShown] { return window.fieldText(0) == lastShown; },
                        kGenerousTimeoutMs))
        << "field 0 shows \"" << window.fieldText(0) << "\", waiting for \"" << lastShown << "\"; "
        << errors.str();
    for (int i = 0; i < 9; ++i)
        EXPECT_NE(window.fieldText(i), "") << "field " << i;

    QTest::mouseClick(window.Command1(), Qt::LeftButton);

    // The reference file ends its line with a newline, which the caption does not have.
    EXPECT_EQ(window.label2Caption() + "\n",
              tx9test::readFile(referencePath(run, "expected/status.txt")))
        << errors.str();
    EXPECT_EQ(window.command1Caption(), "Start");
    // Stop blanks the fields to a single space, not to an empty text.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(window.fieldText(i), " ") << "field " << i;
    EXPECT_TRUE(window.listEnabled(ListId::Combo1));
    EXPECT_TRUE(window.listEnabled(ListId::Combo2));
    EXPECT_FALSE(program.MSComm1()->portOpen());
    EXPECT_EQ(tx9test::readFile(folder.path() / "Temp.dat"), expectedTemp);
    EXPECT_EQ(tx9test::readFile(folder.path() / "save.csv"),
              tx9test::readFile(referencePath(run, "expected/save.csv")));
    EXPECT_TRUE(errors.str().empty()) << errors.str();

    // Closing the window ends the program as an operator would, here with the port already closed
    // by Stop.
    window.close();
    EXPECT_EQ(platform.endStatus, 0);
}

INSTANTIATE_TEST_SUITE_P(LumoDynoData, WholeRun,
                         ::testing::Values(ReferenceRun{"back_to_back_small"},
                                           ReferenceRun{"garbage_between_frames_any"},
                                           ReferenceRun{"realistic_ramp_b"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeRunFailure, StartOnAPortThatCannotOpenShowsErrorAndNamesThePath) {
    device::PortMap ports;
    const std::string missing =
        (std::filesystem::temp_directory_path() / "tx9-no-such-tty").string();
    // Port 3 is the one chosen at start-up, so no list choice is needed before pressing Start.
    ports.map(3, missing);
    apptest::ProgramOnPorts p(ports);
    auto& [folder, platform, window, errors, program] = p;
    ASSERT_TRUE(program.Form_Load());
    window.show();

    QTest::mouseClick(window.Command1(), Qt::LeftButton);

    // A failed start leaves the program running: the button is back at Start, so the operator can
    // try again.
    EXPECT_EQ(window.label2Caption(), "Error!");
    EXPECT_EQ(window.command1Caption(), "Start");
    EXPECT_NE(errors.str().find(missing), std::string::npos) << errors.str();
    // No record was written: the run log reads back empty.
    EXPECT_EQ(tx9test::readFile(folder.path() / "Temp.dat"), "");
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(window.fieldText(i), " ");
}

} // namespace
