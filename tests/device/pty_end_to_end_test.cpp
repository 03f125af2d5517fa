#include "device/qt_serial_backend.h"
#include "device_test_support.h"
#include "run/run_files.h"
#include "support/pty.h"
#include "support/spin.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace devicetest;

namespace {

using tx9test::spinUntil;

// Sends bytes into the line as fast as the reader drains it: the pseudo-terminal holds only a few
// kilobytes, and the reader is this same thread's event loop.
bool send(tx9test::Pty& pty, const Bytes& bytes) {
    std::size_t at = 0;
    return spinUntil([&] {
        at += pty.writeSome(bytes.data() + at, bytes.size() - at);
        return at == bytes.size();
    });
}

// The receive handler on a QSerialPort that reads the slave end of a pseudo-terminal mapped as
// port 3, in the state Start leaves.
struct PtyRun : ::testing::Test {
    PtyRun() {
        device::PortMap map;
        map.map(3, pty.slavePath());
        auto owned = std::make_unique<device::QtSerialBackend>(map);
        port = std::make_unique<device::MSComm>(std::move(owned));
        handler = std::make_unique<device::ReceiveHandler>(window, *port, runLog, errors);
        handler->attach();
        window.setFieldText(8, "20");
        window.setCommand1Caption("Stop");
        window.setLabel2Caption("Now Running");
        port->setCommPort(3);
        port->setSettings("115200,N,8,1");
        port->setPortOpen(true);
        port->setInBufferCount(0);
        pty.closeSlave();
    }
    int errorLines() const {
        std::string text = errors.str();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    int argc = 1;
    char name[16] = "pty_end_to_end";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    tx9test::Pty pty;
    window::HeadlessWindow window;
    FakeRunLog runLog;
    std::ostringstream errors;
    std::unique_ptr<device::MSComm> port;
    std::unique_ptr<device::ReceiveHandler> handler;
};

} // namespace

TEST_F(PtyRun, RecordsArriveByteForByteAndAnUnpluggedAdaptorEndsTheRunOnce) {
    // Every byte value crosses the line unchanged: zero bytes, CR, LF, XON/XOFF, 0xFF.
    Bytes stream =
        concat({settingsFrame(755, 12345, 30, 1, 40), Bytes{0x00, 0x0D, 0x0A, 0x11, 0x13}});
    std::string expected;
    for (int i = 1; i <= 300; ++i) {
        Bytes m = measurementFrame(1000 + i, 0x0D0A, 0x1113, 0xFF00 + (i % 256), i % 2 ? 64 : 96);
        stream.insert(stream.end(), m.begin(), m.end());
    }
    ASSERT_TRUE(send(pty, stream));
    ASSERT_TRUE(spinUntil([&] { return runLog.flushed.size() == 300; }))
        << runLog.flushed.size() << " records; " << errors.str();
    EXPECT_EQ(runLog.flushed.front(), "10.01,33.38,437.1,6528100\r\n");
    EXPECT_EQ(runLog.flushed.back(), "13,33.38,437.1,6532400\r\n");
    EXPECT_EQ(window.fieldText(4), "75.5");
    EXPECT_EQ(window.fieldText(8), "10");
    EXPECT_EQ(window.label2Caption(), "Now Running");

    ASSERT_TRUE(send(pty, measurementFrame(2000)));
    ASSERT_TRUE(spinUntil([&] { return runLog.flushed.size() == 301; }));

    pty.closeMaster();
    ASSERT_TRUE(spinUntil([&] { return window.label2Caption() == "Error!"; })) << errors.str();
    EXPECT_FALSE(port->portOpen());
    EXPECT_EQ(window.command1Caption(), "Start");
    EXPECT_EQ(runLog.flushed.size(), 301u);
    EXPECT_EQ(runLog.flushed.back(), "20,12.34,12.3,12300\r\n");

    // Whatever the toolkit still has queued for the lost device is drained; the error path ran
    // once, and nothing keeps the loop busy.
    for (int i = 0; i < 1000; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(errorLines(), 1) << errors.str();
    EXPECT_EQ(runLog.closeAlls, 1);
}

TEST_F(PtyRun, FramesSplitAcrossWritesAreAssembled) {
    Bytes stream =
        concat({Bytes{0xD9}, measurementFrame(1234), Bytes{0xD9, 0x01}, measurementFrame(1236)});
    for (std::uint8_t b : stream) {
        pty.write(&b, 1);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    ASSERT_TRUE(spinUntil([&] { return runLog.flushed.size() == 2; })) << errors.str();
    EXPECT_EQ(runLog.flushed[0], "12.34,12.34,12.3,12300\r\n");
    EXPECT_EQ(runLog.flushed[1], "12.36,12.34,12.3,12300\r\n");
}

TEST(QtSerialBackend, AFailedOpenNamesThePathAndTheReason) {
    int argc = 1;
    char name[] = "backend";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    device::PortMap map;
    map.map(3, "/nonexistent/tty-for-test");
    device::MSComm port(std::make_unique<device::QtSerialBackend>(map));
    port.setCommPort(3);
    try {
        port.setPortOpen(true);
        FAIL() << "opened a missing device";
    } catch (const device::PortError& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/tty-for-test"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(port.portOpen());

    tx9test::Pty pty;
    map.map(4, pty.slavePath());
    device::MSComm other(std::make_unique<device::QtSerialBackend>(map));
    other.setCommPort(4);
    other.setSettings("115200,Q,8,1");
    try {
        other.setPortOpen(true);
        FAIL() << "opened with bad settings";
    } catch (const device::PortError& e) {
        EXPECT_NE(std::string(e.what()).find("parity"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(pty.slavePath()), std::string::npos) << e.what();
    }
    other.setSettings("115200,N,8,1");
    other.setPortOpen(true);
    EXPECT_TRUE(other.portOpen());
}

// A reference run through the real line and the real run log: Temp.dat comes out byte for byte,
// and every record is in the file while the run is still going on.
TEST(PtyRunLog, AReferenceCaptureOverThePseudoTerminalLeavesTheExpectedRunLog) {
    int argc = 1;
    char name[] = "pty_run_log";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const std::string data = std::string(TX9_TEST_DATA) + "/realistic_ramp_b";
    const std::string captureText = readFile(data + "/capture.bin");
    const std::string expected = readFile(data + "/expected/Temp.dat");
    ASSERT_FALSE(captureText.empty());
    const Bytes capture(captureText.begin(), captureText.end());

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("tx9_pty_run_log_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        tx9test::Pty pty;
        device::PortMap map;
        map.map(3, pty.slavePath());
        device::MSComm port(std::make_unique<device::QtSerialBackend>(map));
        window::HeadlessWindow window;
        run::RunFiles runFiles(dir.string());
        std::ostringstream errors;
        device::ReceiveHandler handler(window, port, runFiles, errors);
        handler.attach();
        runFiles.runLogWriter().open(runFiles.pathOf(run::kRunLogName));
        window.setFieldText(8, "20");
        port.setCommPort(3);
        port.setPortOpen(true);
        port.setInBufferCount(0);

        const std::string logPath = (dir / run::kRunLogName).string();
        ASSERT_TRUE(send(pty, capture));
        ASSERT_TRUE(spinUntil([&] { return readFileOrEmpty(logPath).size() >= expected.size(); }))
            << readFileOrEmpty(logPath).size() << " of " << expected.size() << " bytes; "
            << errors.str();
        EXPECT_EQ(readFileOrEmpty(logPath), expected);
        EXPECT_EQ(errors.str(), "");
        port.setPortOpen(false);
        runFiles.runLogWriter().close();
    }
    std::filesystem::remove_all(dir);
}

#include "device/device_access.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>

namespace {

// What the backend says when it opens path as a user who may not use it: run in a child that
// gives up root for "nobody", so it holds for a test run as root too.
std::string openFailureAsNobody(const std::string& path) {
    int channel[2];
    if (::pipe(channel) != 0)
        return "(no pipe)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        std::string said = "(opened)";
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) {
            said = "(cannot become nobody)";
        } else {
            int argc = 1;
            char name[] = "backend";
            char* argv[] = {name, nullptr};
            QCoreApplication app(argc, argv);
            device::PortMap map;
            map.map(3, path);
            device::MSComm port(std::make_unique<device::QtSerialBackend>(map));
            port.setCommPort(3);
            try {
                port.setPortOpen(true);
            } catch (const device::PortError& e) {
                said = e.what();
            }
        }
        (void)!::write(channel[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(channel[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return said;
}

// A serial device of the dialout group that this user is not in: the reason names the fix.
TEST(QtSerialBackend, ADeviceTheUserMayNotUseNamesTheGroupToJoin) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give up for another user";
    const group* dialout = ::getgrnam("dialout");
    if (!dialout)
        GTEST_SKIP() << "no dialout group on this machine";
    tx9test::Pty pty;
    ASSERT_EQ(::chown(pty.slavePath().c_str(), 0, dialout->gr_gid), 0);
    ASSERT_EQ(::chmod(pty.slavePath().c_str(), 0660), 0);

    const std::string said = openFailureAsNobody(pty.slavePath());
    EXPECT_NE(said.find("cannot open " + pty.slavePath()), std::string::npos) << said;
    EXPECT_NE(said.find("add it to the group \"dialout\""), std::string::npos) << said;
    EXPECT_NE(said.find("sudo usermod -aG dialout"), std::string::npos) << said;
}

// A device this user may use, or one that is not there, has another reason: no group advice.
TEST(DeviceAccessFix, NoAdviceWhenPermissionsAreNotTheReason) {
    tx9test::Pty pty;
    EXPECT_EQ(device::deviceAccessFix(pty.slavePath()), "");
    EXPECT_EQ(device::deviceAccessFix("/nonexistent/ttyUSB0"), "");
}

} // namespace
