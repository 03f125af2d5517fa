/*
 * Clicks the one command button and checks what a start or a stop leaves behind in the window, on
 * the port and on disk. A start opens the run log and then the port. Records arrive either
 * straight through the run files or as device frames, and a stop turns the log and the window's
 * fields into the report. Both outcomes, good or failed, are checked against the same idle state,
 * so a later click can begin a fresh run. The log and report are read back by path, so a record
 * counts once it has reached the file.
 */
#include "run/run_control.h"

#include "device/memory_backend.h"
#include "device/receive_handler.h"
#include "numbers/decimal.h"
#include "report_text.h"
#include "support/frames.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace {

using numbers::Decimal;
using numbers::Real;
using runtest::kHeader;
using runtest::kOneRecordReport;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;
using window::ListId;

// The window, the port over a memory device, the run files in a fresh folder and run control,
// wired as the program wires them; the port is set to port 3 as start-up leaves it.
class RunControlTest : public ::testing::Test {
protected:
    RunControlTest() {
        auto backend = std::make_unique<device::MemoryBackend>();
        // Taken before the move below: the port then owns the backend, and this plain pointer is
        // the tests' only way to reach it.
        device = backend.get();
        port = std::make_unique<device::MSComm>(std::move(backend));
        port->setCommPort(3);
        port->setSettings("115200,N,8,1");
        control = std::make_unique<run::RunControl>(window, *port, files, errors);
    }

    void click() { control->Command1_Click(); }
    std::string log() const { return readFile(folder.file(run::kRunLogName)); }
    std::string report() const { return readFile(folder.file(run::kRunReportName)); }
    void appendRecord(double t) {
        files.append({Real(t), Decimal::fromInteger(12), Decimal::fromInteger(5),
                      Decimal::fromInteger(100)});
        // log() reads the file by its path, so a record still held in the writer's buffer would
        // not show there.
        files.flush();
    }

    // The idle state that a good stop, a failed start and a failed stop all end in; only the
    // status text differs. A cleared field holds one space, not an empty string.
    void expectReadyForAStart(const char* status) {
        EXPECT_EQ(window.command1Caption(), "Start");
        EXPECT_EQ(window.label2Caption(), status);
        EXPECT_TRUE(window.listEnabled(ListId::Combo1));
        EXPECT_TRUE(window.listEnabled(ListId::Combo2));
        EXPECT_FALSE(port->portOpen());
        for (int i = 0; i < window::Window::kFieldCount; ++i)
            EXPECT_EQ(window.fieldText(i), " ") << "field " << i;
        EXPECT_FALSE(files.runLogWriter().isOpen()) << "file 10";
        EXPECT_FALSE(files.runReportWriter().isOpen()) << "file 11";
        EXPECT_FALSE(files.runLogReader().isOpen()) << "file 12";
    }

    TempFolder folder;
    window::HeadlessWindow window;
    // Not owned; valid as long as port lives.
    device::MemoryBackend* device = nullptr;
    std::unique_ptr<device::MSComm> port;
    // Built from folder's path, so folder has to be declared before it.
    run::RunFiles files{folder.path()};
    std::ostringstream errors;
    // Declared last and so destroyed first, before the window, port, files and error stream it was
    // built on.
    std::unique_ptr<run::RunControl> control;
};

TEST_F(RunControlTest, StartEmptiesTheRunLogAndOpensThePort) {
    writeFile(folder.file(run::kRunLogName), "previous run\r\n");
    window.setFieldText(0, "12.34");
    window.Runtime = 3;
    window.Last_runtime = 3;
    click();
    EXPECT_EQ(window.command1Caption(), "Stop");
    EXPECT_EQ(window.label2Caption(), "Now Running");
    EXPECT_FALSE(window.listEnabled(ListId::Combo1));
    EXPECT_FALSE(window.listEnabled(ListId::Combo2));
    EXPECT_EQ(window.fieldText(8), "20");
    // A start leaves this reading in place; the fields are blanked on the way back to ready.
    EXPECT_EQ(window.fieldText(0), "12.34");
    EXPECT_EQ(window.Runtime, 0.0);
    EXPECT_EQ(window.Last_runtime, 0.0);
    EXPECT_TRUE(port->portOpen());
    EXPECT_TRUE(files.runLogWriter().isOpen());
    EXPECT_EQ(log(), "");
    // Opened, closed and opened again on port 3.
    ASSERT_EQ(device->opens().size(), 2u);
    EXPECT_EQ(device->opens()[0].commPort, 3);
    EXPECT_EQ(device->opens()[0].settings, "115200,N,8,1");
    EXPECT_EQ(device->closeCount(), 1);
    EXPECT_EQ(errors.str(), "");
}

TEST_F(RunControlTest, StartOnAnOpenPortOnlyEmptiesItsBuffer) {
    port->setPortOpen(true);
    // No receive handler is attached here, so the bytes stay in the buffer until the click.
    device->deliver(tx9test::Bytes(20, 0x55));
    ASSERT_EQ(port->inBufferCount(), 20);
    click();
    EXPECT_TRUE(port->portOpen());
    EXPECT_EQ(port->inBufferCount(), 0);
    // The one open is the test's own, made before the click.
    EXPECT_EQ(device->opens().size(), 1u);
    EXPECT_EQ(device->closeCount(), 0);
}

TEST_F(RunControlTest, StopWritesTheReportAndGoesBackToReady) {
    click();
    window.setFieldText(4, "50");
    window.setFieldText(5, "100");
    window.setFieldText(6, "1500");
    window.setFieldText(7, "2000");
    // Parts 1234 and 2 make 12.34, the voltage in the log line expected below.
    files.append({Real(1.5), Decimal::fromParts(false, 1234, 2), Decimal::fromInteger(5),
                  Decimal::fromInteger(100)});
    files.flush();
    window.Runtime = 1.5;
    window.Last_runtime = 1.5;
    click();
    expectReadyForAStart("Now Ready");
    EXPECT_EQ(window.Runtime, 0.0);
    EXPECT_EQ(window.Last_runtime, 0.0);
    EXPECT_EQ(log(), "1.5,12.34,5,100\r\n");
    EXPECT_EQ(report(), kOneRecordReport);
    EXPECT_EQ(errors.str(), "");
}

TEST_F(RunControlTest, AStartWhosePortCannotOpenFailsWithAnEmptyRunLog) {
    writeFile(folder.file(run::kRunLogName), "previous run\r\n");
    device->refuseNextOpen("no such device /dev/ttyS2");
    click();
    expectReadyForAStart("Error!");
    // The old log is gone although the port never opened: emptying it does not depend on the port.
    EXPECT_EQ(log(), "");
    const std::string reason = errors.str();
    EXPECT_NE(reason.find("no such device /dev/ttyS2"), std::string::npos) << reason;
    EXPECT_EQ(std::count(reason.begin(), reason.end(), '\n'), 1) << reason;
}

TEST_F(RunControlTest, AStartWhoseRunLogCannotBeCreatedLeavesThePortAlone) {
    run::RunFiles missing(folder.file("no-such-folder"));
    run::RunControl failing(window, *port, missing, errors);
    failing.Command1_Click();
    expectReadyForAStart("Error!");
    // No open was even tried, which fixes the order: the log has to be created before the port is
    // touched.
    EXPECT_TRUE(device->opens().empty());
    EXPECT_NE(errors.str().find("no-such-folder/Temp.dat"), std::string::npos) << errors.str();
}

TEST_F(RunControlTest, AStopWithoutASettingsFrameKeepsTheRunLogAndThePreviousReport) {
    writeFile(folder.file(run::kRunReportName), "previous report\r\n");
    window.setFieldText(4, " ");
    window.setFieldText(5, " ");
    click();
    appendRecord(1.5);
    appendRecord(1.52);
    click();
    expectReadyForAStart("Error!");
    EXPECT_EQ(log(), "1.5,12,5,100\r\n1.52,12,5,100\r\n");
    // The old report survives because the missing settings are noticed before the report file is
    // emptied.
    EXPECT_EQ(report(), "previous report\r\n");
    EXPECT_NE(errors.str().find("radius"), std::string::npos) << errors.str();
}

// The caption alone picks the branch, and the match is exact: a different case or a trailing space
// already makes the click a stop, even with no run going.
TEST_F(RunControlTest, ACaptionOtherThanStartIsAStop) {
    window.setFieldText(4, "50");
    window.setFieldText(5, "100");
    writeFile(folder.file(run::kRunLogName), "1.5,12.34,5,100\r\n");
    for (const char* caption : {"start", "Start ", "STOP", ""}) {
        window.setCommand1Caption(caption);
        // Filled again on each pass, since the stop before it blanked the fields.
        window.setFieldText(4, "50");
        window.setFieldText(5, "100");
        click();
        EXPECT_EQ(window.label2Caption(), "Now Ready") << '"' << caption << '"';
        EXPECT_EQ(log(), "1.5,12.34,5,100\r\n") << "the run log was not emptied";
        // 61.7 is voltage times current, 12.34 x 5.
        EXPECT_NE(report().find("1.5,12.34,5,100,0,0,61.7,0"), std::string::npos);
    }
    EXPECT_TRUE(device->opens().empty());
}

TEST_F(RunControlTest, AFailedStartDoesNotStopTheNextRun) {
    device::ReceiveHandler receiver(window, *port, files, errors);
    receiver.attach();

    // Refuses one open only, so the second click gets the port.
    device->refuseNextOpen("port is in use");
    click();
    ASSERT_EQ(window.label2Caption(), "Error!");

    click();
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    // The handler scales the raw counts: 150, 1234, 50 and 1 become 1.5, 12.34, 5 and 100 in the
    // log.
    device->deliver(tx9test::concat({tx9test::settingsFrame(500, 1000, 30, 2, 40),
                                     tx9test::measurementFrame(150, 1234, 50, 1)}));
    click();
    expectReadyForAStart("Now Ready");
    EXPECT_EQ(log(), "1.5,12.34,5,100\r\n");
    EXPECT_EQ(report(), kOneRecordReport);
}

TEST_F(RunControlTest, AFailedExportDoesNotStopTheNextExport) {
    window.setFieldText(4, "50");
    window.setFieldText(5, "100");
    click();
    // A run log whose last record is cut short: the export fails with its files open.
    const int fd = ::open(folder.file(run::kRunLogName).c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    // 13 bytes of a whole record with its line end, then 4 bytes holding two of the next record's
    // four values.
    ASSERT_EQ(::write(fd, "1,10,10,900\r\n2,10", 17), 17);
    ::close(fd);
    click();
    expectReadyForAStart("Error!");
    EXPECT_NE(errors.str().find("input past end of file"), std::string::npos) << errors.str();
    // The row of the whole record was written before the failure and stays in the report, with no
    // footer after it.
    EXPECT_EQ(
        report(),
        kHeader +
            "1,10,10,900,11.7809724525,1.11033049541251091805,100,1.11033049541251091805\r\n");

    click();
    appendRecord(1.5);
    // The failed stop blanked these, and without them this export would fail too.
    window.setFieldText(4, "50");
    window.setFieldText(5, "100");
    click();
    EXPECT_EQ(window.label2Caption(), "Now Ready") << errors.str();
    EXPECT_NE(report().find("1.5,12,5,100,0,0,60,0"), std::string::npos) << report();
}

} // namespace
