#pragma once

#include <string>

namespace run {

// The folder, a "/" and the name; an empty folder means the current one, and a name that is
// already an absolute path is used as it is (the command-line export reads and writes files
// anywhere). The one join of a folder and a file name in the program.
std::string pathInFolder(const std::string& folder, const std::string& name);

} // namespace run
