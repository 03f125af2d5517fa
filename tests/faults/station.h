#pragma once

#include "device/memory_backend.h"
#include "device/mscomm.h"
#include "run/run_station.h"
#include "tests/support/frames.h"
#include "vocabulary/headless_window.h"

#include <sstream>
#include <string>

namespace faulttest {

// The program's run stack over an in-memory device: the window without a screen and the run
// station of one folder, with the lists filled and applied as start-up leaves them (port 3 at
// 115200,N,8,1).
struct Station {
    explicit Station(const std::string& appDir)
        : station(window, appDir, errors), port(station.port()), device(station.memoryDevice()) {
        station.fillAndApply();
    }

    void click() { station.Command1_Click(); }
    void send(const tx9test::Bytes& bytes) { device->deliver(bytes); }

    window::HeadlessWindow window;
    std::ostringstream errors;
    run::RunStation station;
    device::MSComm& port;
    device::MemoryBackend* device;
};

} // namespace faulttest
