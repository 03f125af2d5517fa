#pragma once

#include "app/drive_map.h"
#include "app/platform.h"

#include <string>

namespace app {

// The file-system half of the platform on a real host: the application folder it was given,
// and the existence tests and the copy over the host's files, with drive paths placed by a
// DriveMap. The user-interface half (message box, program end, decimal separator) is left to
// the program that owns the screen.
class HostPlatform : public Platform {
public:
    HostPlatform(std::string applicationFolder, DriveMap drives)
        : m_applicationFolder(std::move(applicationFolder)), m_drives(std::move(drives)) {}

    std::string applicationFolder() const override { return m_applicationFolder; }
    std::string companionFallbackFolder() const override { return m_companionFallback; }
    void setCompanionFallbackFolder(std::string folder) { m_companionFallback = std::move(folder); }
    bool fileExists(const std::string& path) const override;
    bool folderExists(const std::string& path) const override;
    // Never overwrites: a target that exists by then is a failure, as is a target whose folder
    // does not exist (a drive that is not there).
    void copyFile(const std::string& source, const std::string& target) override;

private:
    std::string m_applicationFolder;
    std::string m_companionFallback;
    DriveMap m_drives;
};

} // namespace app
