// What `kavra-tx9-data --demo` does without the window: the simulated controller on a
// pseudo-terminal, read by the real serial backend, through the receive handler and run control
// into the run log and the report.
#include "device/port_map.h"
#include "device/qt_serial_backend.h"
#include "headless_program.h"
#include "report_rows.h"
#include "sim/pty_stream.h"
#include "slave_reader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// The operator presses Start at whatever moment: here the controller has been running for
// seconds, watched by somebody else until its flywheel was near full speed, when the program
// opens the line. The run the program records must still show the speed rising from rest, so
// that the report has a torque, power and efficiency curve.
TEST(DemoStream, StartAtAnyMomentRecordsAWholeRampFromRestWithEveryEvenTick) {
    int argc = 1;
    char name[] = "tx9_sim_demo_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    fs::path dir = fs::path(::testing::TempDir()) / ("tx9_sim_demo_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    sim::SimulatorParams bench;
    bench.seed = 3;
    bench.dyno.throttle = {0.5, 0.5, 5.0, 1.0};
    sim::PtyStream controller(bench);
    controller.start();
    {
        simtest::SlaveReader watcher(controller.slavePath());
        std::vector<sim::FrameBytes> seen = watcher.frames(260);
        ASSERT_FALSE(seen.empty());
        ASSERT_GE(simtest::ticksOf(seen.back()), 250) << "the controller did not run on";
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (controller.listening() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_FALSE(controller.listening()) << "the controller never saw the line let go";

    device::PortMap ports;
    ports.map(3, controller.slavePath());
    std::ostringstream errors;
    simtest::HeadlessProgram program(std::make_unique<device::QtSerialBackend>(ports), dir.string(),
                                     errors);
    window::HeadlessWindow& window = program.window;

    program.station.Command1_Click();
    ASSERT_EQ(window.command1Caption(), "Stop") << errors.str();
    // Run until 1.5 s of the controller's run time have been shown, or give up after 10 s.
    QElapsedTimer clock;
    clock.start();
    QTimer wakeUp;
    wakeUp.start(50);
    double firstShown = -1.0;
    while (clock.elapsed() < 10'000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const std::string shown = window.fieldText(0);
        if (shown.empty() || shown == " ")
            continue;
        double t = std::stod(shown);
        if (firstShown < 0.0)
            firstShown = t;
        if (t - firstShown >= 1.5)
            break;
    }
    program.station.Command1_Click();
    controller.stop();
    ASSERT_EQ(window.label2Caption(), "Now Ready") << errors.str();
    EXPECT_EQ(window.fieldText(4), " ");

    auto log = simtest::readCsv((dir / "Temp.dat").string());
    auto data = simtest::reportData((dir / "save.csv").string());
    ASSERT_GE(log.size(), 50u);
    EXPECT_EQ(data.size(), log.size());
    EXPECT_LE(data[0][0], 0.1) << "the recorded run does not begin at the start of a run";
    EXPECT_EQ(data[0][3], 0.0) << "the flywheel was not at rest when the run began";
    for (std::size_t i = 1; i < data.size(); ++i) {
        EXPECT_NEAR(data[i][0] - data[i - 1][0], 0.02, 1e-9)
            << "a frame was lost or mangled on the line before t = " << data[i][0];
    }
    int torqueRows = 0;
    for (const std::vector<double>& row : data) {
        if (row[4] == 0.0)
            continue;
        ++torqueRows;
        EXPECT_GT(row[4], 0.0) << "torque at t = " << row[0];
        EXPECT_GT(row[5], 0.0) << "output power at t = " << row[0];
        EXPECT_GT(row[7], 0.0) << "efficiency at t = " << row[0];
        EXPECT_LE(row[7], 100.0) << "efficiency at t = " << row[0];
    }
    EXPECT_GE(torqueRows, 10) << "no torque curve while the speed rose";
    auto rows = simtest::readCsv((dir / "save.csv").string());
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"50", "500", "\"1500\"", "\"2000\""}));
    if (!HasFailure())
        fs::remove_all(dir);
}

} // namespace
