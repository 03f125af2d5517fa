/*
 * Ties the window, port, run files, receive handler and run control into one run at a time, and
 * tells observers how it goes. A click goes to run control, which calls back through
 * startRequested, started, reportStarting, and then stopped or failed. Received records pass
 * through append and flush on their way to the run files and are counted there. Stop, failure,
 * device loss and unload all finish in endRun, which acts only while m_active is set. m_end
 * gathers the facts of the run and stays readable until the next Start.
 */
#include "run/run_station.h"

#include "device/error_path.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace run {

// m_memory is declared before m_port, so the cast looks at the backend before it is moved away; it
// yields nullptr for a backend of another type.
RunStation::RunStation(window::Window& window, std::unique_ptr<device::SerialBackend> backend,
                       std::string appDir, std::ostream& errors)
    : m_window(window), m_errors(errors),
      m_memory(dynamic_cast<device::MemoryBackend*>(backend.get())), m_port(std::move(backend)),
      m_files(std::move(appDir)), m_receiver(window, m_port, *this, errors),
      m_selection(window, m_port), m_control(window, m_port, m_files, errors) {
    m_receiver.attach();
    m_receiver.setErrorPathListener(
        [this](const std::vector<std::string>& reasons, bool deviceLost) {
            receiveErrorPath(reasons, deviceLost);
        });
    m_selection.attach();
    m_control.setListener(this);
}

RunStation::RunStation(window::Window& window, std::string appDir, std::ostream& errors)
    : RunStation(window, std::make_unique<device::MemoryBackend>(), std::move(appDir), errors) {}

RunStation::~RunStation() {
    // The handlers are emptied while the port and window still exist. The receiver and the
    // selection are destroyed before the port, so a later event must not reach them.
    m_window.setListClickHandler({});
    m_port.setOnComm({});
    m_port.setOnDeviceLost({});
}

void RunStation::addObserver(RunObserver& observer) {
    m_observers.push_back(&observer);
}

void RunStation::removeObserver(RunObserver& observer) {
    std::erase(m_observers, &observer);
    std::erase(m_admitted, &observer);
}

void RunStation::Command1_Click() {
    // A Stop blanks the fields, so they are read before run control handles the click.
    if (m_active)
        snapshotFields();
    m_inClick = true;
    m_control.Command1_Click();
    m_inClick = false;
}

void RunStation::snapshotFields() {
    for (int i = 0; i < window::kFieldCount; ++i)
        m_end.fields[static_cast<std::size_t>(i)] = m_window.fieldText(i);
}

void RunStation::startRequested() {
    // A Start while a run is going (a caption set to "Start" by hand) ends the old run first.
    if (m_active)
        endRun(RunEndKind::Closed, {}, false);
    m_end = RunEnd{};
    m_taken = 0;
    m_pending = 0;
    m_admitted.clear();
    // Set before the observers are asked, so that when one refuses, endRun still runs and those
    // already admitted get their runEnded.
    m_active = true;
    for (RunObserver* observer : m_observers) {
        try {
            observer->beforeStart(*this);
        } catch (...) {
            m_end.refused = true;
            throw;
        }
        // Reached only when beforeStart returned; an observer that threw is not told of the end.
        m_admitted.push_back(observer);
    }
    snapshotFields();
}

void RunStation::started() {
    // Set before the observers are told: if one throws, the run still ends as one that had
    // started.
    m_end.started = true;
    m_end.port = m_port.commPort();
    m_end.devicePath = m_port.devicePath();
    m_end.lineSettings = m_port.settings();
    for (RunObserver* observer : m_admitted)
        observer->runStarted(*this);
}

void RunStation::reportStarting() {
    for (RunObserver* observer : m_admitted)
        observer->reportStarting(*this);
}

void RunStation::stopped() {
    endRun(RunEndKind::Stopped, {}, true);
}

void RunStation::failed(const std::vector<std::string>& reasons, bool reportWritten) {
    endRun(RunEndKind::Failed, reasons, reportWritten);
}

void RunStation::receiveErrorPath(const std::vector<std::string>& reasons, bool deviceLost) {
    // No click comes before this end, so the fields are read here.
    snapshotFields();
    endRun(deviceLost ? RunEndKind::DeviceLost : RunEndKind::Failed, reasons, false);
}

void RunStation::append(const device::RunLogRecord& record) {
    m_files.append(record);
    ++m_taken;
    ++m_pending;
}

void RunStation::flush() {
    // Observers hear of pending records before the flush, so a note of the settings can be written
    // ahead of the records. A flush with nothing pending still reaches the file but tells nobody.
    if (m_pending > 0)
        for (RunObserver* observer : m_admitted)
            observer->recordsPending(*this);
    m_files.flush();
    if (m_pending == 0)
        return;
    // Counted only after the flush returned: 40 written and 3 pending give 43, while a flush that
    // throws leaves the total at 40.
    m_end.records += m_pending;
    m_pending = 0;
    for (RunObserver* observer : m_admitted)
        observer->recordsWritten(*this, m_end.records);
}

// Every end of a run comes here once: the observers that let the Start through hear of it.
void RunStation::endRun(RunEndKind kind, std::vector<std::string> reasons,
                        bool reportWritten) noexcept {
    if (!m_active)
        return;
    // Cleared first, so a second end arriving while observers are being told returns at once.
    m_active = false;
    m_end.kind = kind;
    m_end.reasons = std::move(reasons);
    m_end.reportWritten = reportWritten;
    m_end.status = m_window.label2Caption();
    // The list is moved to a local one, so an observer that removes itself in runEnded does not
    // disturb the loop.
    const std::vector<RunObserver*> told = std::move(m_admitted);
    m_admitted.clear();
    for (RunObserver* observer : told) {
        try {
            observer->runEnded(*this, m_end);
        } catch (const std::exception& e) {
            m_errors << "run station: after the run: " << e.what() << std::endl;
        } catch (...) {
            m_errors << "run station: after the run: unknown failure" << std::endl;
        }
    }
}

void RunStation::unload() noexcept {
    if (m_unloaded)
        return;
    m_unloaded = true;
    if (m_active)
        snapshotFields();
    std::vector<std::string> reasons;
    // The port is closed before the files, so no receive event can append to a closed log. A
    // failure to close becomes a reason of the run's end and does not keep the files from being
    // closed.
    if (m_port.portOpen()) {
        try {
            m_port.setPortOpen(false);
        } catch (const std::exception& e) {
            reasons.push_back("closing port " + std::to_string(m_port.commPort()) +
                              " failed: " + e.what());
            m_errors << "shutdown: " << device::oneLine(reasons.back()) << std::endl;
        }
    }
    m_files.closeAll();
    endRun(RunEndKind::Closed, std::move(reasons), false);
}

void RunStation::deliver(std::span<const std::uint8_t> bytes, std::size_t chunk) {
    if (!m_memory)
        throw std::logic_error("the run station has no in-memory device to deliver bytes to");
    if (chunk == 0)
        throw std::logic_error("receive events of 0 bytes");
    // The last event may be shorter: 10 bytes in chunks of 4 arrive as 4, 4 and 2. The port is
    // checked before each event because handling one may close it.
    for (std::size_t at = 0; at < bytes.size() && m_port.portOpen(); at += chunk)
        m_memory->deliver(bytes.data() + at, std::min(chunk, bytes.size() - at));
}

std::string RunStation::replay(std::span<const std::uint8_t> capture, std::size_t chunk) {
    Command1_Click();
    // After a failed Start the port is closed, so nothing is delivered.
    deliver(capture, chunk);
    // The operator presses Stop, unless the receive handler already ended the run.
    if (m_window.command1Caption() == window::kCaptionStop)
        Command1_Click();
    return m_window.label2Caption();
}

} // namespace run
