/*
 * Each path is first turned into a host path through m_drives, and std::filesystem then works on
 * the result; a failed test reads as false, while a failed copy becomes a std::runtime_error.
 */
#include "app/host_platform.h"

#include <stdexcept>
#include <system_error>

namespace app {

bool HostPlatform::fileExists(const std::string& path) const {
    auto found = m_drives.find(path);
    // Passing ec selects the overload that does not throw, so a path that cannot be examined
    // counts as no file.
    std::error_code ec;
    return found && std::filesystem::is_regular_file(*found, ec);
}

bool HostPlatform::folderExists(const std::string& path) const {
    auto found = m_drives.find(path);
    std::error_code ec;
    return found && std::filesystem::is_directory(*found, ec);
}

void HostPlatform::copyFile(const std::string& source, const std::string& target) {
    auto from = m_drives.find(source);
    if (!from)
        throw std::runtime_error("cannot copy " + source + " to " + target +
                                 ": the source does not exist");
    auto to = m_drives.target(target);
    if (!to)
        throw std::runtime_error("cannot copy " + source + " to " + target +
                                 ": the target folder does not exist on this host");
    std::error_code ec;
    // With copy_options::none an existing target sets ec, so the no-overwrite rule needs no
    // existence test beforehand.
    std::filesystem::copy_file(*from, *to, std::filesystem::copy_options::none, ec);
    if (ec)
        throw std::runtime_error("cannot copy " + from->string() + " to " + to->string() + ": " +
                                 ec.message());
}

} // namespace app
