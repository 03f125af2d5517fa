#pragma once

#include "device/memory_backend.h"
#include "device/mscomm.h"
#include "device/receive_handler.h"
#include "device/serial_backend.h"
#include "run/run_control.h"
#include "run/run_files.h"
#include "vocabulary/port_selection.h"
#include "vocabulary/window.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <vector>

namespace run {

class RunStation;

// How a run ended.
enum class RunEndKind {
    Stopped,    // Stop wrote the report: "Now Ready"
    Failed,     // the error path of run control or of the receive handler: "Error!"
    DeviceLost, // the device went away while the port was open: "Error!"
    Closed,     // the window was closed (or the program ended) during the run: no report
};

// What the station knows of a run when it ends: everything the run archive keeps beside the run
// files.
struct RunEnd {
    RunEndKind kind = RunEndKind::Stopped;
    // Label2 once the run is over: "Now Ready" or "Error!"; for Closed, the status as it stood
    // when the window closed (normally "Now Running").
    std::string status;
    // Every reason of the failure, in the order they arose (several when one failure led to
    // another, such as a run log that then could not be flushed, or a port that would not
    // close); empty for Stopped, and for Closed unless the port failed to close.
    std::vector<std::string> reasons;
    // True when save.csv was written by this run's Stop (a Stop that wrote it and then failed
    // to close the port counts too); false otherwise, whatever save.csv an earlier run left.
    bool reportWritten = false;
    // True when the Start succeeded (runStarted was told); false for a Start that failed after
    // beforeStart let it through (the port could not be opened, the run log not created).
    bool started = false;
    // True when an observer's beforeStart refused the Start (the folder's lock, a killed run's
    // log that could not be kept): nothing was touched, and nothing must be for its failure.
    bool refused = false;
    // Text1(0) to Text1(8) as they stood when the run ended: for a Stop (and a failure of it)
    // at the click, before the Stop blanked them; otherwise at the end.
    std::array<std::string, window::kFieldCount> fields;
    // Port number, the device path it opened ("" for the in-memory device) and the line settings
    // text, as they were when the port opened for this run.
    int port = 0;
    std::string devicePath;
    std::string lineSettings;
    // Records handed to the operating system in Temp.dat during this run.
    long records = 0;
};

// Watches the runs of a station: the run archive, the one-recorder lock, the failure log and the
// window's failure text hook in here. Every call runs on the handlers' thread, inside the click,
// receive event or close that caused it. Defaults do nothing.
//
// For each Start click, every observer's beforeStart runs in the order they were added. An
// observer whose beforeStart returned gets exactly one runEnded for that Start (whether or not
// the run started), and runStarted in between when it did; an observer whose beforeStart threw,
// or that came after one that threw, gets nothing more for that Start.
class RunObserver {
public:
    virtual ~RunObserver() = default;

    // Start was clicked and nothing has been touched yet: no run file, no port. Throwing (a
    // std::exception) refuses the Start: it takes run control's error path ("Error!", lists on,
    // fields blanked) with the exception's message as its reason, and Temp.dat is left as it is.
    virtual void beforeStart(const RunStation& station) { (void)station; }
    // The Start succeeded: Temp.dat is empty and open, the port is open, the status is
    // "Now Running". station.runPort(), runDevicePath() and runLineSettings() are set.
    // Throwing takes the error path (the run then ends Failed).
    virtual void runStarted(const RunStation& station) { (void)station; }
    // A receive event is about to hand its records to the operating system: the window's fields
    // show what the event made of them (a settings frame's values). Must not throw.
    virtual void recordsPending(const RunStation& station) { (void)station; }
    // A receive event has handed its records to the operating system; total is the number of
    // records written in this run so far. Must not throw.
    virtual void recordsWritten(const RunStation& station, long total) {
        (void)station;
        (void)total;
    }
    // Stop closed the run log (every record taken is in it) and the report export is about to
    // write save.csv; the fields still show what they showed at the click. Must not throw.
    virtual void reportStarting(const RunStation& station) { (void)station; }
    // The run is over, however it ended; every run file is closed and the port is closed. A
    // std::exception thrown here is written to the error stream and goes no further.
    virtual void runEnded(const RunStation& station, const RunEnd& end) {
        (void)station;
        (void)end;
    }
};

// The run stack for one window: MSComm1 over a serial backend, the run files of one application
// folder, the receive handler on the port's receive event, port selection on the window's lists
// and run control on Command1 — one of it per window. The program (Application), `tx9 replay`,
// the test harnesses, the benchmarks and the fuzz targets all put their run stack together here.
//
// Nothing is started by the constructor; the owner runs fillAndApply() at start-up (the port is
// closed then), forwards Command1's click to Command1_Click() and the window's close to unload().
// Failures the handlers report go to `errors`, one line per reason.
class RunStation : private RunControl::Listener, private device::RunLog {
public:
    // Over the given backend (the QSerialPort backend in the program).
    RunStation(window::Window& window, std::unique_ptr<device::SerialBackend> backend,
               std::string appDir, std::ostream& errors);
    // Over an in-memory device (memoryDevice()), for replaying a capture.
    RunStation(window::Window& window, std::string appDir, std::ostream& errors);
    ~RunStation() override;
    RunStation(const RunStation&) = delete;
    RunStation& operator=(const RunStation&) = delete;

    // Start-up: fills both lists and applies their first entries (port 3, "115200,N,8,1").
    void fillAndApply() { m_selection.fillAndApply(); }
    // Command1's click: Start or Stop (see RunControl).
    void Command1_Click();
    // The window closes or the program ends: the port is closed (a failure to close it is
    // reported on the error stream as "shutdown: closing port N failed: REASON"),
    // every run file is closed, and a run in progress ends Closed (its run log keeps what was
    // written, no report). Never throws; does nothing more when called again.
    void unload() noexcept;

    // The replay loop: the bytes as receive events of `chunk` bytes (1 or more) on the in-memory
    // device, in order, until they are all delivered or the port is closed (the receive handler
    // took the error path). Throws std::logic_error without an in-memory device or for chunk 0.
    void deliver(std::span<const std::uint8_t> bytes, std::size_t chunk);
    // A whole headless run, as `tx9 replay` does it: a Start click, deliver(), and a Stop click
    // unless the run already ended. Returns the final status text.
    std::string replay(std::span<const std::uint8_t> capture, std::size_t chunk);

    // Observers are told in the order added; each must outlive the station or be removed.
    void addObserver(RunObserver& observer);
    void removeObserver(RunObserver& observer);

    // True from a Start that beforeStart let through until that run's end.
    bool running() const { return m_active; }
    // The current run (or the last one once it ended): port number, device path and line
    // settings as the port opened, and the records taken (appended) and written (handed to the
    // operating system).
    int runPort() const { return m_end.port; }
    const std::string& runDevicePath() const { return m_end.devicePath; }
    const std::string& runLineSettings() const { return m_end.lineSettings; }
    long recordsTaken() const { return m_taken; }
    long recordsWritten() const { return m_end.records; }

    window::Window& window() const { return m_window; }
    device::MSComm& port() { return m_port; }
    const device::MSComm& port() const { return m_port; }
    RunFiles& files() { return m_files; }
    const RunFiles& files() const { return m_files; }
    window::PortSelection& portSelection() { return m_selection; }
    // The in-memory device (of the second constructor, or a MemoryBackend given to the first),
    // else nullptr.
    device::MemoryBackend* memoryDevice() const { return m_memory; }

private:
    // RunControl::Listener
    void startRequested() override;
    void started() override;
    void reportStarting() override;
    void stopped() override;
    void failed(const std::vector<std::string>& reasons, bool reportWritten) override;
    // device::RunLog, between the receive handler and the run files: counts the records.
    void append(const device::RunLogRecord& record) override;
    void flush() override;
    void closeAll() noexcept override { m_files.closeAll(); }

    void receiveErrorPath(const std::vector<std::string>& reasons, bool deviceLost);
    void snapshotFields();
    void endRun(RunEndKind kind, std::vector<std::string> reasons, bool reportWritten) noexcept;

    window::Window& m_window;
    std::ostream& m_errors;
    device::MemoryBackend* m_memory;
    device::MSComm m_port;
    RunFiles m_files;
    device::ReceiveHandler m_receiver;
    window::PortSelection m_selection;
    RunControl m_control;

    std::vector<RunObserver*> m_observers;
    // The observers whose beforeStart let the current Start through.
    std::vector<RunObserver*> m_admitted;
    bool m_active = false;
    bool m_inClick = false;
    bool m_unloaded = false;
    long m_taken = 0;
    long m_pending = 0;
    RunEnd m_end;
};

} // namespace run
