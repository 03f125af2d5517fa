#pragma once

#include <filesystem>
#include <string>

namespace run {

// The folder, a "/" and the name; an empty folder means the current one, and a name that is
// already an absolute path is used as it is (the command-line export reads and writes files
// anywhere). The one join of a folder and a file name in the program.
std::string pathInFolder(const std::string& folder, const std::string& name);

// The extension of a file's name with its point, in lower case whatever case the name has
// (".csv" for "SAVE.CSV"); empty for a name without one. The one way the programs tell a file's
// kind by its name (a report, a picture, an export).
std::string lowerCaseExtension(const std::filesystem::path& file);

} // namespace run
