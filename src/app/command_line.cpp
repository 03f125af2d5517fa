#include "app/command_line.h"

#include <optional>
#include <stdexcept>

namespace app {

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        auto value = [&]() -> const std::string& {
            if (i + 1 >= arguments.size())
                throw std::invalid_argument(arg + " needs a value");
            return arguments[++i];
        };
        // The value of "--name VALUE" or "--name=VALUE"; nothing when arg is not that option.
        auto option = [&](const std::string& name) -> std::optional<std::string> {
            if (arg == name)
                return value();
            if (arg.rfind(name + "=", 0) == 0)
                return arg.substr(name.size() + 1);
            return std::nullopt;
        };
        if (arg == "--demo") {
            line.demo = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (auto mapping = option("--com")) {
            line.ports.addMapping(*mapping);
        } else if (auto appDir = option("--app-dir")) {
            line.appDir = *appDir;
        } else if (auto driveRoot = option("--drive-root")) {
            line.driveRoot = *driveRoot;
        } else {
            throw std::invalid_argument("unknown argument \"" + arg + "\"");
        }
    }
    if (line.appDir && line.appDir->empty())
        throw std::invalid_argument("--app-dir needs a folder");
    if (line.driveRoot && line.driveRoot->empty())
        throw std::invalid_argument("--drive-root needs a folder");
    return line;
}

} // namespace app
