#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace app {

// The companion files that start-up needs in the application folder.
inline constexpr const char* kRcsName = "RCS.dat";
inline constexpr const char* kRtaName = "RTA.dat";

// The per-user folders an installed program falls back on, as the environment gives them.
struct UserFolders {
    std::string xdgDataHome; // $XDG_DATA_HOME, empty when unset
    std::string home;        // $HOME, empty when unset

    static UserFolders fromEnvironment();
    // $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (the XDG base
    // directory rule: a relative value is ignored). Throws std::runtime_error when neither is set.
    std::filesystem::path dataHome() const;
};

// The installed data folder of a program whose file lies in programFolder: where the install
// puts the companion files, found from the program's own place, so an installed tree can be moved
// as a whole. The relative path from the program folder to it comes from the build's install
// layout (bin to share/kavra-tx9-data under one prefix, by default).
std::filesystem::path installedDataFolder(const std::filesystem::path& programFolder);

// The application folder of the recording program, and of every program that reads its runs:
//   1. --app-dir DIR when it was given;
//   2. for an installed program (its installed data folder exists): the per-user data folder
//      DATA_HOME/kavra-tx9-data, created when missing, with each companion file that is not there
//      yet copied in from the installed data folder (a user's own copy is never replaced);
//   3. otherwise the program folder itself, untouched: a program run from its build folder keeps
//      the companion files the build placed beside it and writes its runs there.
// Throws std::runtime_error naming the folder and the reason when case 2 cannot make the folder.
std::string applicationFolder(const std::optional<std::string>& appDir,
                              const std::filesystem::path& programFolder, const UserFolders& user);

// The same, with the data folder given (tests point it at a folder of their own).
std::string applicationFolder(const std::optional<std::string>& appDir,
                              const std::filesystem::path& programFolder,
                              const std::filesystem::path& installedData, const UserFolders& user);

// The folder of the recording program kavra-tx9-data, seen from the folder of another program
// that reads its runs: installed, the programs lie in one folder; in a build folder the recorder
// lies in src/app, beside src/curves and below the folder that holds tools/. programFolder itself
// when none of them holds the recorder (a build without it).
std::filesystem::path recorderFolder(const std::filesystem::path& programFolder);

// The folder of the running program's file; the current folder when that cannot be read.
std::filesystem::path runningProgramFolder();

// The application folder of a program that reads the recorder's runs (the curves window, tx9
// runs, tx9 label): --app-dir DIR when given, else the recorder's own application folder, as
// applicationFolder finds it for the recorder's folder and the environment's user folders.
std::string recorderApplicationFolder(const std::optional<std::string>& appDir,
                                      const std::filesystem::path& programFolder);

} // namespace app
