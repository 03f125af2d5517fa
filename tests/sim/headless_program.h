#pragma once

#include "device/serial_backend.h"
#include "run/run_station.h"
#include "vocabulary/headless_window.h"

#include <memory>
#include <ostream>
#include <string>

namespace simtest {

// The program's receiving side without a screen, as `tx9 replay` puts it together: the headless
// window and its run station on the given backend, the lists filled and applied (port 3 at
// 115200,N,8,1). Failures the handlers report go to `errors`.
struct HeadlessProgram {
    HeadlessProgram(std::unique_ptr<device::SerialBackend> backend, const std::string& appDir,
                    std::ostream& errors)
        : station(window, std::move(backend), appDir, errors) {
        station.fillAndApply();
    }

    window::HeadlessWindow window;
    run::RunStation station;
};

} // namespace simtest
