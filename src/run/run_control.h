#pragma once

#include "device/mscomm.h"
#include "run/run_files.h"
#include "vocabulary/window.h"

#include <ostream>
#include <string>
#include <vector>

namespace run {

// Command1's Click: the whole of run control. The caption "Start" (compared exactly) takes the
// Start branch, anything else the Stop branch, which closes the run log and runs the report
// export. Any failure takes the error path: lists enabled, caption "Start", status "Error!",
// port closed, fields blanked, every run file closed; the reason goes to `errors`.
class RunControl {
public:
    // What run control tells whoever keeps the run (the run station) about each click. Called on
    // the click's own thread, inside Command1_Click.
    class Listener {
    public:
        virtual ~Listener() = default;
        // The Start branch is about to touch the run files. Throwing refuses the Start: it takes
        // the error path with the exception's message, and no run file is touched.
        virtual void startRequested() = 0;
        // The Start branch ended with the port open. Throwing takes the error path.
        virtual void started() = 0;
        // The Stop branch closed the run log and is about to write the report (save.csv): from
        // here on save.csv may be this run's. Must not throw.
        virtual void reportStarting() = 0;
        // The Stop branch ended: the report is written, the status is "Now Ready". Must not throw.
        virtual void stopped() = 0;
        // The error path ran, with every reason in order; reportWritten when this Stop's export
        // had finished save.csv before the failure. Must not throw.
        virtual void failed(const std::vector<std::string>& reasons, bool reportWritten) = 0;
    };

    RunControl(window::Window& window, device::MSComm& port, RunFiles& files, std::ostream& errors);

    // The listener, or nullptr for none; it must outlive every later click.
    void setListener(Listener* listener) { m_listener = listener; }

    void Command1_Click();

private:
    void startBranch();
    void stopBranch();
    void errorPath(const std::string& reason);

    window::Window& m_window;
    device::MSComm& m_port;
    RunFiles& m_files;
    std::ostream& m_errors;
    Listener* m_listener = nullptr;
    bool m_reportWritten = false;
};

} // namespace run
