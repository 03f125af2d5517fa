#include "device/device_access.h"

#ifndef _WIN32
#include <cerrno>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace device {

#ifdef _WIN32
std::string deviceAccessFix(const std::string&) {
    return "";
}
#else
namespace {

// The group that may use the device; the group of serial devices on Debian when the device's own
// is not known or is root's.
std::string groupOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || info.st_gid == 0)
        return "dialout";
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return "dialout";
    return found->gr_name;
}

} // namespace

std::string deviceAccessFix(const std::string& path) {
    if (::access(path.c_str(), R_OK | W_OK) == 0 || errno != EACCES)
        return "";
    const std::string group = groupOf(path);
    return "your user may not use " + path + ": add it to the group \"" + group +
           "\" (sudo usermod -aG " + group + " \"$USER\", then log out and in again)";
}
#endif

} // namespace device
