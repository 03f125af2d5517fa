#pragma once

#include "app/application.h"
#include "app/command_line.h"
#include "app/lumo_dyno_data.h"
#include "app/qt_platform.h"
#include "store/run_store.h"
#include "store/store_sender.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace app {

// What the program finds outside its application folder, given to it so that tests bring their
// own instead of the user's.
struct ProgramHost {
    // The user's settings, where port mappings given with --com (see portsInUse) and the shared
    // store given with --store are kept;
    // unset: the user's own (QSettings, ~/.config/kavra-tx9/kavra-tx9-data.ini on Linux).
    std::optional<std::string> settingsFile;
    // The folder of USB serial devices by stable name, for port 3's lone adaptor.
    std::filesystem::path usbFolder = "/dev/serial/by-id";
    // Where start-up finds a companion file that the application folder lacks (--app-dir DIR
    // without RCS.dat or RTA.dat): beside the program, or in its installed data folder.
    std::optional<std::string> companionFolder;
    // --demo: the controller simulator's device, which port 3 opens for this run alone; never
    // saved for the next start.
    std::optional<std::string> demoDevice;
};

// The program as main puts it together from its command line: the host's platform for the
// application folder and the drive root, the window LumoDynoData, and the application over the
// QSerialPort backend with the ports in use (the command line's mappings over the saved ones,
// port 3's lone USB adaptor, the demo device), the window's button and close handed to it; the
// port list's entries show the device of their port as tool tip. Needs a running QApplication.
class Program {
public:
    // The program's own arguments, read once the toolkit has taken out its own; throws
    // cli::UsageError for a usage error.
    static CommandLine commandLine();

    Program(const CommandLine& line, const std::string& appDir, std::ostream& errors,
            const ProgramHost& host = {});

    // Start-up; true when the window is to be shown (it is not shown here).
    bool load();

    LumoDynoData& window() { return m_window; }
    Application& application() { return m_application; }

    // The status the program ends with: the one it was ended with (a missing companion file,
    // the window closed), else the event loop's.
    int exitStatus(int eventLoopStatus) const {
        return m_platform.ended() ? m_platform.exitStatus() : eventLoopStatus;
    }

private:
    // At every Start that opened its port: when the port's device is not the one the operator
    // may expect (a kept device missing, port 3 without its USB adaptor), says which device it
    // fell back to, on the error stream and as the status label's tool tip. A Start that fails
    // has the same note in its reason.
    class PortNotice final : public run::RunObserver {
    public:
        explicit PortNotice(Program& program) : m_program(program) {}
        void runStarted(const run::RunStation& station) override;

    private:
        Program& m_program;
    };

    std::ostream& m_errors;
    // The shared store's address in use, if any.
    std::optional<store::StoreAddress> m_storeAddress;
    // Sends each kept run to the shared store from its own thread, once the window is loaded.
    std::unique_ptr<store::StoreSender> m_storeSender;
    QtPlatform m_platform;
    LumoDynoData m_window;
    // Which device each port number opens, for the port and the port list's tool tips alike.
    device::PortMap m_ports;
    // Before the application, whose station holds it as an observer.
    PortNotice m_portNotice{*this};
    Application m_application;
};

} // namespace app
