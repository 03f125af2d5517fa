#pragma once

#include <string>

namespace app {

// Message-box style of the two missing-file messages: the stop (critical) icon and a single OK
// button.
inline constexpr int kMessageBoxCritical = 16;

// What start-up and shutdown need of the host: the application folder, the file system, the
// message box, the end of the program and the user's decimal separator. The Qt program passes
// the real one; tests pass a fake that records what was asked and answers from a table.
//
// Drive paths of provisioning are handed over exactly as start-up forms them, such as
// "C:\WINDOWS\system32\MSCOMM32.OCX"; how they map onto the host is the platform's business.
class Platform {
public:
    virtual ~Platform() = default;

    // The folder that holds the program file (or the one the command line named instead).
    virtual std::string applicationFolder() const = 0;
    // A second folder where start-up finds a companion file that the application folder lacks:
    // the program's own (or its installed data folder) when --app-dir named another. Empty: none.
    virtual std::string companionFallbackFolder() const { return {}; }
    // Existence tests never fail: a path that names nothing on this host answers false.
    virtual bool fileExists(const std::string& path) const = 0;
    virtual bool folderExists(const std::string& path) const = 0;
    // Creates target with the content of source. Throws std::runtime_error naming both paths
    // and the reason when it cannot.
    virtual void copyFile(const std::string& source, const std::string& target) = 0;
    // Shows the text and returns when the user has dismissed the box.
    virtual void messageBox(const std::string& text, const std::string& title, int style) = 0;
    // Ends the program at once; no further handler runs. status is the program's exit status.
    virtual void endProgram(int status) = 0;
};

} // namespace app
