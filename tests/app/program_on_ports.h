#pragma once

#include "app/application.h"
#include "app/lumo_dyno_data.h"
#include "device/port_map.h"
#include "device/qt_serial_backend.h"
#include "recording_platform.h"
#include "support/pty.h"
#include "support/temp_folder.h"

#include <QComboBox>
#include <QTest>

#include <memory>
#include <sstream>

namespace apptest {

// The whole program on the real window, wired as main wires it: the companion files in a fresh
// application folder, the QSerialPort backend with the ports mapped as `--com N=PATH` maps them,
// the button and the close of the window handed to the program. Start-up is left to the test.
struct ProgramOnPorts {
    explicit ProgramOnPorts(const device::PortMap& ports)
        : platform(folder.str(), app::DriveMap()),
          program(
              window, platform,
              [ports] { return std::make_unique<device::QtSerialBackend>(ports); }, errors) {
        tx9test::writeFile(folder.path() / "RCS.dat", "rcs");
        tx9test::writeFile(folder.path() / "RTA.dat", "rta");
        window.setCommand1Handler([this] { program.Command1_Click(); });
        window.setUnloadHandler([this] { program.Form_Unload(); });
    }

    tx9test::TempFolder folder;
    RecordingPlatform platform;
    app::LumoDynoData window;
    std::ostringstream errors;
    app::Application program;
};

// Port 5 on the program's side of `controller`, as `--com 5=PATH` maps it.
inline device::PortMap portFiveOn(const tx9test::Pty& controller) {
    device::PortMap ports;
    ports.map(5, controller.slavePath());
    return ports;
}

// Starts the program up, shows its window and chooses port 5 in the port list with the keyboard,
// five steps down from the first entry, as the operator does before a run on it. False when the
// start-up failed (its reason is on the error stream).
inline bool startOnPortFive(ProgramOnPorts& p) {
    if (!p.program.Form_Load())
        return false;
    p.window.show();
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(p.window.Combo(window::ListId::Combo1), Qt::Key_Down);
    return true;
}

} // namespace apptest
