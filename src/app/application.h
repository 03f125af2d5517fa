#pragma once

#include "app_folder/app_folder.h"
#include "app/failure_notice.h"
#include "app/platform.h"
#include "device/mscomm.h"
#include "run/run_files.h"
#include "run/run_keeper.h"
#include "run/run_station.h"
#include "vocabulary/window.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace app {

// Texts of start-up's missing-file messages and the title of every message box of the program.
inline constexpr const char* kMessageTitle = "Kavra TX9 Data";
inline constexpr const char* kRcsMissingMessage =
    "Error,Please make sure The File ' RCS' is in the same folder with Kavra TX9 Data";
inline constexpr const char* kRtaMissingMessage =
    "Error,Please make sure The File ' RTA' is in the same folder Kavra TX9 Data";

// Makes the host side of MSComm1 when the hidden serial form is loaded: the QSerialPort
// backend in the program, a memory backend in tests.
using BackendFactory = std::function<std::unique_ptr<device::SerialBackend>()>;

// The program around the main window LumoDynoData: its Load handler (start-up), its Unload
// handler (shutdown) and the handlers of its events. Loading the hidden serial form Frm_RS232
// makes the window's run station: MSComm1 and the receive handler on it, the run files of the
// application folder, run control and port selection.
//
// The window shows; this class decides nothing about how. The Qt program installs
// Command1_Click as the button's click and Form_Unload as the window's close, calls Form_Load
// before the window is first shown and shows it only when Form_Load returns true.
class Application {
public:
    Application(window::Window& window, Platform& platform, BackendFactory makeBackend,
                std::ostream& errors);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Start-up, in this order: the companion files RCS.dat and RTA.dat must stand in the
    // application folder (a missing one shows its message box, then the program ends);
    // provisioning of the drives' system folders; the hidden serial form is loaded, which
    // creates MSComm1 closed with the receive handler on its receive event; the two lists are
    // filled and their first entries applied to the port. Returns true when the window is to
    // be shown, false when the program has ended (the window is then never shown).
    //
    // Nothing is trapped step by step: any failure (a refused copy, a port that cannot be
    // created) is reported once, on the error stream and in a message box, and ends the
    // program; copies made before it stay.
    bool Form_Load();

    // Shutdown, when the window is closed: closes the port if it is open (a failure to close it
    // is reported on the error stream) and ends the program at once. A run in progress keeps its
    // run log as written so far and gets no run report.
    void Form_Unload();

    // Command1's click: run control, which traps its own failures.
    void Command1_Click();

    // Installed as MSComm1's trace when the port is created, so tests see every port write of
    // start-up (see MSComm::setTrace).
    void setPortTrace(std::function<void(const std::string&)> trace) {
        m_portTrace = std::move(trace);
    }

    // Whether each run is kept in the application folder's run archive (on unless
    // `--no-archive`); set before Form_Load. The one-recorder lock is taken either way.
    void setArchiving(bool on) { m_archiving = on; }
    // Told of each run folder kept into the archive (a run that ended, a killed run recovered at
    // a Start), before the run catalogue is; set before Form_Load. What it throws goes to the
    // error stream and the run stays kept.
    void setKeptHandler(std::function<void(const std::filesystem::path&)> handler) {
        m_onKept = std::move(handler);
    }
    // The run archive and lock on the station, once the hidden serial form is loaded.
    run::RunKeeper* keeper() { return m_keeper.get(); }
    // Where the reasons of a failed run are shown beside the status text (the Qt window: the
    // status label's tool tip); set before Form_Load. The failure log is kept either way.
    void setReasonDisplay(std::function<void(const std::string&)> show) {
        m_showReason = std::move(show);
    }
    // The reasons of failed runs, on the tool tip and in the failure log, once the hidden serial
    // form is loaded.
    FailureNotice* failureNotice() { return m_notice.get(); }

    // True once the program has been ended (by start-up, shutdown or a failed list choice).
    bool ended() const { return m_ended; }

    // MSComm1 once the hidden serial form is loaded, else nullptr.
    device::MSComm* MSComm1() { return m_station ? &m_station->port() : nullptr; }
    // The run station once the hidden serial form is loaded, else nullptr. Observers of the
    // runs are added here.
    run::RunStation* station() { return m_station.get(); }
    // The run files of the application folder; only once the hidden serial form is loaded.
    run::RunFiles& runFiles();

private:
    void loadSerialForm();
    void listClick(window::ListId list);
    void reportFailure(const std::string& reason);
    void endProgram(int status);

    window::Window& m_window;
    Platform& m_platform;
    BackendFactory m_makeBackend;
    std::ostream& m_errors;
    bool m_archiving = true;
    std::function<void(const std::string&)> m_showReason;
    std::function<void(const std::filesystem::path&)> m_onKept;
    // Before the station: the station holds them as observers.
    std::unique_ptr<FailureNotice> m_notice;
    std::unique_ptr<run::RunKeeper> m_keeper;
    std::unique_ptr<run::RunStation> m_station;
    std::function<void(const std::string&)> m_portTrace;
    bool m_ended = false;
};

} // namespace app
