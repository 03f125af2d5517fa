#include "app/command_line.h"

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
        if (arg == "--demo") {
            line.demo = true;
        } else if (arg == "--help" || arg == "-h") {
            line.help = true;
        } else if (arg == "--com") {
            line.ports.addMapping(value());
        } else if (arg.rfind("--com=", 0) == 0) {
            line.ports.addMapping(arg.substr(6));
        } else if (arg == "--app-dir") {
            line.appDir = value();
        } else if (arg.rfind("--app-dir=", 0) == 0) {
            line.appDir = arg.substr(10);
        } else if (arg == "--drive-root") {
            line.driveRoot = value();
        } else if (arg.rfind("--drive-root=", 0) == 0) {
            line.driveRoot = arg.substr(13);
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
