/*
 * Joins and inspects file names as text alone, without touching the disk.
 */
#include "run/path_in_folder.h"

#include <cctype>

namespace run {

std::string pathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || (!name.empty() && name.front() == '/'))
        return name;
    // "runs/" and "a.csv" give "runs/a.csv", with no doubled slash.
    if (folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

std::string lowerCaseExtension(const std::filesystem::path& file) {
    std::string ext = file.extension().string();
    // tolower() is undefined for negative values, hence the unsigned cast.
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

} // namespace run
