#pragma once

#include "app/host_platform.h"

namespace app {

// The platform of the Qt program: the host's files (HostPlatform), QMessageBox for the message
// box, the end of the Qt event loop for the end of the program and QLocale::system() for the
// decimal separator.
class QtPlatform : public HostPlatform {
public:
    using HostPlatform::HostPlatform;

    // A modal box with the critical icon and a single OK button for style 16 (the only style the
    // program uses); the answer is not used.
    void messageBox(const std::string& text, const std::string& title, int style) override;
    // Stops the event loop; when it is not running yet (start-up), the program's main returns
    // the status instead of entering it.
    void endProgram(int status) override;

    bool ended() const { return m_ended; }
    int exitStatus() const { return m_status; }

private:
    bool m_ended = false;
    int m_status = 0;
};

} // namespace app
