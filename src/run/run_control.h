#pragma once

#include "app/window.h"
#include "device/mscomm.h"
#include "run/run_files.h"

#include <ostream>

namespace run {

// Command1's Click: the whole of run control. The caption "Start" (compared exactly) takes the
// Start branch, anything else the Stop branch, which closes the run log and runs the report
// export. Any failure takes the error path: lists enabled, caption "Start", status "Error!",
// port closed, fields blanked, every run file closed; the reason goes to `errors`.
class RunControl {
public:
    RunControl(app::Window& window, device::MSComm& port, RunFiles& files, std::ostream& errors);

    void Command1_Click();

private:
    void startBranch();
    void stopBranch();
    void errorPath(const std::string& reason);

    app::Window& m_window;
    device::MSComm& m_port;
    RunFiles& m_files;
    std::ostream& m_errors;
};

} // namespace run
