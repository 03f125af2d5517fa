#pragma once

#include "app/application.h"
#include "app/lumo_dyno_data.h"
#include "device/port_map.h"
#include "device/qt_serial_backend.h"
#include "recording_platform.h"
#include "support/temp_folder.h"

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

} // namespace apptest
