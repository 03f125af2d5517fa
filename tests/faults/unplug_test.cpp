// The USB adaptor pulled out in the middle of a run, over the real QSerialPort backend: the run
// ends in "Error!" with the port closed and every record taken kept, the lost device is handled
// once (no busy loop of errors), and once the adaptor is back under the same path a new Start
// records a run and writes its report.
#include "device/qt_serial_backend.h"
#include "fault_files.h"
#include "run/run_station.h"
#include "tests/support/frames.h"
#include "tests/support/pty.h"
#include "tests/support/spin.h"
#include "vocabulary/headless_window.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace {

using tx9test::spinUntil;

namespace fs = std::filesystem;
using faulttest::readFileOrEmpty;
using tx9test::measurementFrame;
using tx9test::settingsFrame;

std::size_t countOf(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size())
        ++n;
    return n;
}

TEST(Unplug, RunEndsInErrorOnceAndANewStartWorksWhenTheAdaptorIsBack) {
    const fs::path dir = faulttest::freshFolder("unplug");
    // The adaptor's path, as udev would give it again when it is plugged back in.
    const fs::path adaptor = dir / "ttyUSB0";

    auto pty = std::make_unique<tx9test::Pty>();
    fs::create_symlink(pty->slavePath(), adaptor);
    pty->closeSlave();

    device::PortMap map;
    map.map(3, adaptor.string());
    window::HeadlessWindow window;
    std::ostringstream errors;
    run::RunStation station(window, std::make_unique<device::QtSerialBackend>(map), dir.string(),
                            errors);
    station.fillAndApply();
    device::MSComm& port = station.port();

    station.Command1_Click();
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    pty->write(tx9test::concat({settingsFrame(), measurementFrame(2), measurementFrame(4)}));
    ASSERT_TRUE(spinUntil([&] { return window.fieldText(0) == "0.04"; }));

    pty->closeMaster();
    ASSERT_TRUE(spinUntil([&] { return window.label2Caption() == "Error!"; }));
    // Give a loop of repeated errors the chance to show itself.
    spinUntil([] { return false; }, 300);
    EXPECT_FALSE(port.portOpen());
    EXPECT_EQ(window.command1Caption(), "Start");
    EXPECT_EQ(countOf(errors.str(), "\n"), 1u) << errors.str();
    EXPECT_EQ(readFileOrEmpty(dir / "Temp.dat"),
              "0.02,12.34,12.3,12300\r\n0.04,12.34,12.3,12300\r\n");

    // Plugged back in: a new pseudo-terminal under the same path.
    pty = std::make_unique<tx9test::Pty>();
    fs::remove(adaptor);
    fs::create_symlink(pty->slavePath(), adaptor);
    pty->closeSlave();
    errors.str("");
    station.Command1_Click();
    ASSERT_EQ(window.label2Caption(), "Now Running") << errors.str();
    pty->write(tx9test::concat({settingsFrame(500, 1000), measurementFrame(6, 1000, 100, 9)}));
    ASSERT_TRUE(spinUntil([&] { return window.fieldText(0) == "0.06"; }));
    station.Command1_Click();
    EXPECT_EQ(window.label2Caption(), "Now Ready") << errors.str();
    EXPECT_EQ(readFileOrEmpty(dir / "Temp.dat"), "0.06,10,10,900\r\n");
    EXPECT_NE(readFileOrEmpty(dir / "save.csv").find("0.06,10,10,900,"), std::string::npos);
    fs::remove_all(dir);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
