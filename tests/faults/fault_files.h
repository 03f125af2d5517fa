#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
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
inline std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

} // namespace faulttest
