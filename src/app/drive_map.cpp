/*
 * Finds host paths for drive paths and plain host paths without regard to letter case. A drive
 * path is split into names, and findDrivePath walks them down from the drive root, with entryOf
 * matching one name per level. find() resolves the whole path, while target() resolves the folder
 * and adds the last name itself.
 */
#include "app/drive_map.h"

#include <cctype>
#include <system_error>
#include <vector>

namespace app {

namespace {

// Compares byte by byte. The casts matter because std::tolower is undefined for negative values,
// which a plain char can hold.
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The entry of folder whose name is name, the exact spelling first, then any spelling.
std::optional<std::filesystem::path> entryOf(const std::filesystem::path& folder,
                                             const std::string& name) {
    std::error_code ec;
    const std::filesystem::path exact = folder / name;
    if (std::filesystem::exists(exact, ec))
        return exact;
    // A folder that is missing or cannot be opened counts as having no match. When several names
    // differ only in case and none is exact, the directory's own order decides which is returned.
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return std::nullopt;
    for (const auto& entry : it)
        if (sameNameIgnoringCase(entry.path().filename().string(), name))
            return entry.path();
    return std::nullopt;
}

// Empty parts are dropped, so doubled or trailing backslashes change nothing and the rest of "C:\"
// yields no names.
std::vector<std::string> splitOnBackslash(const std::string& text) {
    std::vector<std::string> parts;
    std::string part;
    for (char c : text) {
        if (c == '\\') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

} // namespace

bool DriveMap::isDrivePath(const std::string& path) {
    return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
           path[1] == ':' && path[2] == '\\';
}

std::optional<std::filesystem::path> DriveMap::findDrivePath(const std::string& path,
                                                             bool allButLast) const {
    // Without a drive root there is nothing to walk. Windows gets the path back whole, even when
    // allButLast is set, and target() relies on that.
    if (!m_driveRoot) {
#ifdef _WIN32
        return std::filesystem::path(path);
#else
        return std::nullopt;
#endif
    }
    std::vector<std::string> names = splitOnBackslash(path.substr(3));
    // The drive letter is walked as the first folder name: "C:\WINDOWS\system32" becomes C,
    // WINDOWS, system32. It also keeps the list from being empty when the last name is dropped.
    names.insert(names.begin(), std::string(1, path[0]));
    if (allButLast)
        names.pop_back();
    std::filesystem::path at = *m_driveRoot;
    for (const std::string& name : names) {
        auto next = entryOf(at, name);
        if (!next)
            return std::nullopt;
        at = *next;
    }
    return at;
}

std::optional<std::filesystem::path> DriveMap::find(const std::string& path) const {
    std::error_code ec;
    if (!isDrivePath(path)) {
        const std::filesystem::path host(path);
        if (!host.has_filename())
            return std::filesystem::exists(host, ec) ? std::optional(host) : std::nullopt;
        return entryOf(host.has_parent_path() ? host.parent_path() : ".", host.filename().string());
    }
    auto found = findDrivePath(path, false);
    // The walk only returns entries it found, but a path passed through without a drive root has
    // not been looked up yet.
    if (found && std::filesystem::exists(*found, ec))
        return found;
    return std::nullopt;
}

std::optional<std::filesystem::path> DriveMap::target(const std::string& path) const {
    if (!isDrivePath(path))
        return std::filesystem::path(path);
    auto folder = findDrivePath(path, true);
    if (!folder)
        return std::nullopt;
    std::error_code ec;
    // Here the result is already the full path, so adding the last name would repeat it.
    if (!m_driveRoot)
        return folder;
    if (!std::filesystem::is_directory(*folder, ec))
        return std::nullopt;
    const std::vector<std::string> names = splitOnBackslash(path.substr(3));
    // For a bare "C:\" the walk dropped the drive letter itself and stopped at the root, and there
    // is no file name to create.
    if (names.empty())
        return std::nullopt;
    return *folder / names.back();
}

} // namespace app
