#include "program_on_ports.h"
#include "sim/pty_stream.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// What `--demo` sets up: the simulated controller on a pseudo-terminal, port 3 mapped to it,
// and the program unchanged. A run with it records and reports like one with the real bench.
TEST(Demo, SimulatedControllerOnPort3GivesARecordedAndReportedRun) {
    sim::PtyStream controller(7);
    controller.start();
    device::PortMap ports;
    ports.map(3, controller.slavePath());
    apptest::ProgramOnPorts p(ports);
    auto& [folder, platform, window, errors, program] = p;
    ASSERT_TRUE(program.Form_Load());
    window.show();

    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    // A structured binding is captured by an init-capture: clang 14 cannot capture it by name.
    EXPECT_TRUE(QTest::qWaitFor(
        [&window = window] {
            return !window.fieldText(0).empty() && window.fieldText(0) != " " &&
                   !window.fieldText(4).empty() && !window.fieldText(5).empty();
        },
        30000))
        << errors.str();
    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    controller.stop();

    EXPECT_EQ(window.label2Caption(), "Now Ready") << errors.str();
    const std::string report = tx9test::readFile(folder.path() / "save.csv");
    EXPECT_EQ(report.rfind("\"Run Time (sec)\",", 0), 0u) << report.substr(0, 200);
    EXPECT_FALSE(tx9test::readFile(folder.path() / "Temp.dat").empty());
}

} // namespace
