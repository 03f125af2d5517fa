#include "run/run_control.h"

#include "device/error_path.h"
#include "numbers/number_text.h"
#include "run/report_export.h"

#include <exception>

namespace run {

namespace {

constexpr numbers::Whole kDefaultInterval{20};

} // namespace

RunControl::RunControl(window::Window& window, device::MSComm& port, RunFiles& files,
                       std::ostream& errors)
    : m_window(window), m_port(port), m_files(files), m_errors(errors) {}

void RunControl::Command1_Click() {
    m_reportWritten = false;
    try {
        m_window.Runtime = 0.0;
        m_window.Last_runtime = 0.0;
        if (m_window.command1Caption() == window::kCaptionStart) {
            startBranch();
            if (m_listener)
                m_listener->started();
        } else {
            stopBranch();
            if (m_listener)
                m_listener->stopped();
        }
    } catch (const std::exception& e) {
        errorPath(e.what());
    } catch (...) {
        errorPath("unknown failure");
    }
}

void RunControl::startBranch() {
    if (m_listener)
        m_listener->startRequested();
    // Run file 10: the previous run's records are gone from here on.
    m_files.runLogWriter().open(m_files.pathOf(kRunLogName));
    m_window.setFieldText(window::kFieldInterval,
                          numbers::fieldText(kDefaultInterval, m_window.decimalSeparator()));
    window::showRunning(m_window);
    // Opened, closed and opened again, as the controller's port has always been started.
    if (!m_port.portOpen()) {
        m_port.setPortOpen(true);
        m_port.setPortOpen(false);
        m_port.setPortOpen(true);
    }
    if (m_port.portOpen())
        m_port.setInBufferCount(0);
}

void RunControl::stopBranch() {
    // Run file 10 first of all, so that every record taken is in the file the export reads.
    m_files.runLogWriter().close();
    if (m_listener)
        m_listener->reportStarting();
    exportReport(m_window, m_files);
    m_reportWritten = true;
    window::showRunOver(m_window, window::kStatusReady, window::FieldsAfterRun::Blank);
    if (m_port.portOpen())
        m_port.setPortOpen(false);
}

// Puts the window back into a state from which a run can be started (see runErrorPath). Unlike
// the long-standing behaviour of this button, it also closes every run file that is open: a run
// log writer left open by a failed Start, or the report writer and log reader of a failed export,
// would make every later Start or export fail until the program is restarted. Files 10 and 11
// keep the lines written before the failure.
void RunControl::errorPath(const std::string& reason) {
    const std::vector<std::string> reasons =
        device::runErrorPath(m_window, m_port, m_files, m_errors, "run control", {reason},
                             window::FieldsAfterRun::Blank);
    if (m_listener)
        m_listener->failed(reasons, m_reportWritten);
}

} // namespace run
