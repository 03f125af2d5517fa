// What `kavra-tx9-data --demo` does without the window: the simulated controller on a
// pseudo-terminal, read by the real serial backend, through the receive handler and run control
// into the run log and the report.
#include "app/headless_window.h"
#include "device/mscomm.h"
#include "device/port_map.h"
#include "device/port_selection.h"
#include "device/qt_serial_backend.h"
#include "device/receive_handler.h"
#include "report_rows.h"
#include "run/run_control.h"
#include "run/run_files.h"
#include "sim/pty_stream.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(DemoStream, ProgramTakesEveryEvenTickFromTheSimulatedControllerUntilStop) {
    int argc = 1;
    char name[] = "tx9_sim_demo_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    fs::path dir = fs::path(::testing::TempDir()) / ("tx9_sim_demo_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);

    sim::PtyStream controller(3);
    controller.start();
    device::PortMap ports;
    ports.map(3, controller.slavePath());

    app::HeadlessWindow window;
    device::MSComm port(std::make_unique<device::QtSerialBackend>(ports));
    run::RunFiles files(dir.string());
    std::ostringstream errors;
    device::ReceiveHandler receiver(window, port, files, errors);
    receiver.attach();
    device::PortSelection selection(window, port);
    selection.attach();
    selection.fillAndApply();
    run::RunControl control(window, port, files, errors);

    control.Command1_Click();
    ASSERT_EQ(window.command1Caption(), "Stop") << errors.str();
    // Run until a second of the controller's run time has been shown, or give up after 10 s.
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
        if (t - firstShown >= 1.0)
            break;
    }
    control.Command1_Click();
    controller.stop();
    ASSERT_EQ(window.label2Caption(), "Now Ready") << errors.str();
    EXPECT_EQ(window.fieldText(4), " ");

    auto log = simtest::readCsv((dir / "Temp.dat").string());
    auto data = simtest::reportData((dir / "save.csv").string());
    ASSERT_GE(log.size(), 50u);
    EXPECT_EQ(data.size(), log.size());
    for (std::size_t i = 1; i < data.size(); ++i) {
        EXPECT_NEAR(data[i][0] - data[i - 1][0], 0.02, 1e-9)
            << "a frame was lost or mangled on the line before t = " << data[i][0];
    }
    auto rows = simtest::readCsv((dir / "save.csv").string());
    EXPECT_EQ(rows.back(), (std::vector<std::string>{"50", "500", "\"1500\"", "\"2000\""}));
    if (!HasFailure())
        fs::remove_all(dir);
}

} // namespace
