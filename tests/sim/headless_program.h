#pragma once

#include "app/headless_window.h"
#include "device/mscomm.h"
#include "device/port_selection.h"
#include "device/receive_handler.h"
#include "run/run_control.h"
#include "run/run_files.h"

#include <memory>
#include <ostream>
#include <string>

namespace simtest {

// The program's receiving side without a screen, as `tx9 replay` wires it: the headless window,
// MSComm1 on the given backend, the run files of one folder, the receive handler, port
// selection (filled and applied, so port 3 at 115200,N,8,1) and run control. Failures the
// handlers report go to `errors`.
struct HeadlessProgram {
    HeadlessProgram(std::unique_ptr<device::SerialBackend> backend, const std::string& appDir,
                    std::ostream& errors)
        : port(std::move(backend)), files(appDir), receiver(window, port, files, errors),
          selection(window, port), control(window, port, files, errors) {
        receiver.attach();
        selection.attach();
        selection.fillAndApply();
    }

    app::HeadlessWindow window;
    device::MSComm port;
    run::RunFiles files;
    device::ReceiveHandler receiver;
    device::PortSelection selection;
    run::RunControl control;
};

} // namespace simtest
