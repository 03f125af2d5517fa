#pragma once

#include "app/application.h"
#include "app/command_line.h"
#include "app/lumo_dyno_data.h"
#include "app/qt_platform.h"

#include <ostream>
#include <string>

namespace app {

// The program as main puts it together from its command line: the host's platform for the
// application folder and the drive root, the window LumoDynoData, and the application over the
// QSerialPort backend with the command line's port map, the window's button and close handed
// to it. Needs a running QApplication.
class Program {
public:
    // The program's own arguments, read once the toolkit has taken out its own; throws
    // cli::UsageError for a usage error.
    static CommandLine commandLine();

    Program(const CommandLine& line, const std::string& appDir, std::ostream& errors);

    // Start-up; true when the window is to be shown (it is not shown here).
    bool load() { return m_application.Form_Load(); }

    LumoDynoData& window() { return m_window; }
    Application& application() { return m_application; }

    // The status the program ends with: the one it was ended with (a missing companion file,
    // the window closed), else the event loop's.
    int exitStatus(int eventLoopStatus) const {
        return m_platform.ended() ? m_platform.exitStatus() : eventLoopStatus;
    }

private:
    QtPlatform m_platform;
    LumoDynoData m_window;
    Application m_application;
};

} // namespace app
