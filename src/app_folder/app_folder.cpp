/*
 * Finds the folder where the recorder keeps its companion files and runs. A folder given by the
 * user wins; otherwise the presence of the installed data folder decides between a per-user
 * folder, filled with the companion files, and the program's own folder. Programs that read the
 * runs locate the recorder's folder first and then take the same decision, so that both sides
 * arrive at one place.
 */
#include "app_folder/app_folder.h"

#include "version/version.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace app {

namespace fs = std::filesystem;

namespace {

// A string cannot be made from a null pointer, so an unset variable comes back empty, just like
// one set to nothing.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

} // namespace

UserFolders UserFolders::fromEnvironment() {
    return UserFolders{environment("XDG_DATA_HOME"), environment("HOME")};
}

fs::path UserFolders::dataHome() const {
    if (!xdgDataHome.empty() && fs::path(xdgDataHome).is_absolute())
        return xdgDataHome;
    if (home.empty())
        throw std::runtime_error(
            "no folder for the program's files: neither XDG_DATA_HOME nor HOME is set "
            "(or give one with --app-dir DIR)");
    return fs::path(home) / ".local" / "share";
}

fs::path installedDataFolder(const fs::path& programFolder) {
    return programFolder / TX9_INSTALLED_DATA_FROM_BIN;
}

std::string applicationFolder(const std::optional<std::string>& appDir,
                              const fs::path& programFolder, const UserFolders& user) {
    return applicationFolder(appDir, programFolder, installedDataFolder(programFolder), user);
}

std::string applicationFolder(const std::optional<std::string>& appDir,
                              const fs::path& programFolder, const fs::path& installedData,
                              const UserFolders& user) {
    // Returned as given: it is neither checked nor created, and nothing is copied into it.
    if (appDir)
        return *appDir;
    std::error_code ec;
    // With the error code a folder that is absent or cannot be examined counts as not installed
    // instead of throwing.
    if (!fs::is_directory(installedData, ec))
        return programFolder.string();

    const fs::path folder = user.dataHome() / version::kProgramName;
    fs::create_directories(folder, ec);
    if (ec)
        throw std::runtime_error("cannot create the application folder " + folder.string() + ": " +
                                 ec.message());
    for (const char* name : {kRcsName, kRtaName}) {
        const fs::path source = installedData / name;
        const fs::path target = folder / name;
        if (fs::exists(target, ec) || !fs::is_regular_file(source, ec))
            continue; // a missing companion file is start-up's to report, with its own message
        // skip_existing covers a file that another program put there after the test above.
        fs::copy_file(source, target, fs::copy_options::skip_existing, ec);
        if (ec)
            throw std::runtime_error("cannot copy " + source.string() + " to " + target.string() +
                                     ": " + ec.message());
    }
    return folder.string();
}

fs::path recorderFolder(const fs::path& programFolder) {
    std::error_code ec;
    // The first match wins. From /b/src/curves the second candidate is /b/src/app; from /b/tools
    // the third one is.
    for (const fs::path& candidate : {programFolder, programFolder.parent_path() / "app",
                                      programFolder.parent_path() / "src" / "app"})
        if (fs::is_regular_file(candidate / version::kProgramName, ec))
            return candidate;
    return programFolder;
}

fs::path runningProgramFolder() {
    std::error_code ec;
    // Linux's link to the running executable; where it cannot be read, the current folder stands
    // in.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::current_path() : exe.parent_path();
}

std::string recorderApplicationFolder(const std::optional<std::string>& appDir,
                                      const fs::path& programFolder) {
    return applicationFolder(appDir, recorderFolder(programFolder), UserFolders::fromEnvironment());
}

} // namespace app
