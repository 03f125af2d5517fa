#pragma once

#include "app/headless_window.h"
#include "device/memory_backend.h"
#include "device/mscomm.h"
#include "device/receive_handler.h"
#include "run/run_control.h"
#include "run/run_files.h"
#include "tests/support/frames.h"

#include <memory>
#include <sstream>
#include <string>

namespace faulttest {

// The whole run stack of the program over an in-memory device: the window without a screen,
// MSComm1, the run files of one folder, the receive handler and run control, wired as the
// program wires them.
struct Station {
    explicit Station(const std::string& appDir)
        : device(new device::MemoryBackend), port(std::unique_ptr<device::SerialBackend>(device)),
          files(appDir), handler(window, port, files, errors),
          control(window, port, files, errors) {
        handler.attach();
        port.setCommPort(3);
        port.setSettings("115200,N,8,1");
    }

    void click() { control.Command1_Click(); }
    void send(const tx9test::Bytes& bytes) { device->deliver(bytes); }

    app::HeadlessWindow window;
    device::MemoryBackend* device;
    device::MSComm port;
    std::ostringstream errors;
    run::RunFiles files;
    device::ReceiveHandler handler;
    run::RunControl control;
};

} // namespace faulttest
