#include "run/path_in_folder.h"

namespace run {

std::string pathInFolder(const std::string& folder, const std::string& name) {
    if (folder.empty() || (!name.empty() && name.front() == '/'))
        return name;
    if (folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

} // namespace run
