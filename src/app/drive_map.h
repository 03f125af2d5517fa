#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// Where the drive paths of provisioning ("C:\WINDOWS\system32\MSCOMM32.OCX") are on this host.
// Linux has no drive letters, so by default no drive path names anything and provisioning
// copies nothing. Given a drive root DIR (`--drive-root DIR`), DIR/C to DIR/Y stand for the
// drives C: to Y:, and every name below DIR (the drive letter included) is matched without
// regard to letter case, as the names of a Windows file system are: "c/Windows/SYSTEM32"
// answers for "C:\WINDOWS\system32". A path that is not a drive path is a host path: its folder
// is used as it stands and its last name is matched without regard to letter case, so "rcs.dat"
// in the application folder answers for "RCS.dat".
class DriveMap {
public:
    DriveMap() = default;
    explicit DriveMap(std::optional<std::filesystem::path> driveRoot)
        : m_driveRoot(std::move(driveRoot)) {}

    // A letter, ":" and "\" at the start.
    static bool isDrivePath(const std::string& path);

    // The host path of an existing file or folder that the path names; nothing when there is
    // none.
    std::optional<std::filesystem::path> find(const std::string& path) const;
    // The host path at which a new file of that path is created: the existing folder that holds
    // it (found as find() finds it) and the last name as given; nothing when the folder does
    // not exist.
    std::optional<std::filesystem::path> target(const std::string& path) const;

private:
    std::optional<std::filesystem::path> findDrivePath(const std::string& path,
                                                       bool allButLast) const;

    std::optional<std::filesystem::path> m_driveRoot;
};

} // namespace app
