#pragma once

#include "device/mscomm.h"
#include "device/run_log.h"
#include "vocabulary/window.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace device {

// The body of MSComm1's receive event: takes every complete frame waiting in the port's buffer,
// shows settings in fields 4 to 8, and for each measurement frame that passes the interval and
// repeat tests shows fields 0 to 3, updates Runtime and Last_runtime and appends a run-log
// record. Any failure runs the error path once (see runErrorPath: lists enabled, Command1
// "Start", Label2 "Error!", port closed, run files closed, the fields kept as they are); every
// reason goes to `errors`, the run log's own when flushing the event's records fails as well.
class ReceiveHandler {
public:
    ReceiveHandler(window::Window& window, MSComm& port, RunLog& runLog, std::ostream& errors);

    // Told once the error path has run: every reason in order (those that arose on the way back
    // included), and whether it was taken because the device was lost. The run station keeps the
    // end of its run this way.
    using ErrorPathListener =
        std::function<void(const std::vector<std::string>& reasons, bool deviceLost)>;

    // Installs onComm() as the port's receive event and deviceLost() as its lost-device handler.
    void attach();
    void setErrorPathListener(ErrorPathListener listener) { m_listener = std::move(listener); }

    // The receive event.
    void onComm();
    // The error path; the reason goes to the error stream.
    void errorPath(const std::string& reason);
    // The error path for a device lost while the port was open (MSComm has closed the port).
    void deviceLost(const std::string& reason);

private:
    void takeErrorPath(std::vector<std::string> reasons, bool deviceLost);

    window::Window& m_window;
    MSComm& m_port;
    RunLog& m_runLog;
    std::ostream& m_errors;
    ErrorPathListener m_listener;
};

} // namespace device
