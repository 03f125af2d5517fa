#pragma once

#include "tests/support/temp_folder.h"

#include <unistd.h>

#include <filesystem>
#include <string>

namespace faulttest {

// A new empty folder for one test's run files, named after the test and this process.
inline std::filesystem::path freshFolder(const std::string& name) {
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("tx9-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Every byte of a file; empty when it does not exist.
using tx9test::readFileOrEmpty;

} // namespace faulttest
