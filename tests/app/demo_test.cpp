#include "app/application.h"
#include "app/lumo_dyno_data.h"
#include "device/port_map.h"
#include "device/qt_serial_backend.h"
#include "recording_platform.h"
#include "sim/pty_stream.h"
#include "temp_folder.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// What `--demo` sets up: the simulated controller on a pseudo-terminal, port 3 mapped to it,
// and the program unchanged. A run with it records and reports like one with the real bench.
TEST(Demo, SimulatedControllerOnPort3GivesARecordedAndReportedRun) {
    apptest::TempFolder folder;
    apptest::writeFile(folder.path() / "RCS.dat", "rcs");
    apptest::writeFile(folder.path() / "RTA.dat", "rta");
    sim::PtyStream controller(7);
    controller.start();
    device::PortMap ports;
    ports.map(3, controller.slavePath());
    apptest::RecordingPlatform platform(folder.str(), app::DriveMap());
    app::LumoDynoData window;
    std::ostringstream errors;
    app::Application program(
        window, platform, [ports] { return std::make_unique<device::QtSerialBackend>(ports); },
        errors);
    window.setCommand1Handler([&] { program.Command1_Click(); });
    ASSERT_TRUE(program.Form_Load());
    window.show();

    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !window.fieldText(0).empty() && window.fieldText(0) != " " &&
                   !window.fieldText(4).empty() && !window.fieldText(5).empty();
        },
        30000))
        << errors.str();
    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    controller.stop();

    EXPECT_EQ(window.label2Caption(), "Now Ready") << errors.str();
    const std::string report = apptest::readFile(folder.path() / "save.csv");
    EXPECT_EQ(report.rfind("\"Run Time (sec)\",", 0), 0u) << report.substr(0, 200);
    EXPECT_FALSE(apptest::readFile(folder.path() / "Temp.dat").empty());
}

} // namespace
