#pragma once

#include "app/window.h"
#include "device/mscomm.h"
#include "device/run_log.h"

#include <ostream>

namespace device {

// The body of MSComm1's receive event: takes every complete frame waiting in the port's buffer,
// shows settings in fields 4 to 8, and for each measurement frame that passes the interval and
// repeat tests shows fields 0 to 3, updates Runtime and Last_runtime and appends a run-log
// record. Any failure runs the error path once: lists enabled, Command1 "Start", Label2
// "Error!", port closed; the reason goes to `errors`.
class ReceiveHandler {
public:
    ReceiveHandler(app::Window& window, MSComm& port, RunLog& runLog, std::ostream& errors);

    // Installs onComm() as the port's receive event and errorPath() as its lost-device handler.
    void attach();

    // The receive event.
    void onComm();
    // The error path, also taken when the device is lost; reason goes to the error stream.
    void errorPath(const std::string& reason);

private:
    app::Window& m_window;
    MSComm& m_port;
    RunLog& m_runLog;
    std::ostream& m_errors;
};

} // namespace device
