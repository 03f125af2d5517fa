/*
 * Turns the arguments after the program name into a CommandLine. cli::read sorts them by the
 * option table, and parseCommandLine then copies the results field by field and checks the values.
 * Bad mappings and bad store addresses are rethrown as cli::UsageError, so a caller has one kind
 * of failure to handle for them.
 */
#include "app/command_line.h"
#include "numbers/quoted.h"
#include "store/store_address.h"

#include <array>

namespace app {

namespace {

constexpr std::array kOptions = {cli::flag("demo"), cli::repeatedValue("com"),
                                 cli::value("app-dir"), cli::value("drive-root"),
                                 cli::flag("no-archive"), cli::value("store")};

} // namespace

CommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    const cli::Arguments args = cli::read(arguments, kOptions);
    CommandLine line;
    line.help = args.help();
    line.version = args.version();
    if (!args.positional().empty())
        throw cli::UsageError("unknown argument " + numbers::quoted(args.positional().front()));
    line.demo = args.has("demo");
    line.noArchive = args.has("no-archive");
    // A later mapping of a port overrides an earlier one, and the port is never left both mapped
    // and forgotten: 3=/dev/a followed by 3= ends unmapped and in forgetPorts.
    for (const std::string& mapping : args.values("com")) {
        std::pair<int, std::string> read;
        try {
            read = device::PortMap::readMapping(mapping);
        } catch (const std::invalid_argument& e) {
            throw cli::UsageError(e.what());
        }
        auto& [port, path] = read;
        if (path.empty()) {
            line.ports.unmap(port);
            line.forgetPorts.insert(port);
        } else {
            line.ports.map(port, path);
            line.forgetPorts.erase(port);
        }
    }
    line.appDir = args.value("app-dir");
    line.driveRoot = args.value("drive-root");
    line.store = args.value("store");
    // An empty address passes unchecked because it means forgetting the kept store. Otherwise the
    // StoreAddress is built only for the exception it may throw, and is then discarded.
    if (line.store && !line.store->empty()) {
        try {
            (void)store::StoreAddress(*line.store);
        } catch (const store::StoreError& e) {
            throw cli::UsageError(std::string("--store: ") + e.what());
        }
    }
    if (line.appDir && line.appDir->empty())
        throw cli::UsageError("--app-dir needs a folder");
    if (line.driveRoot && line.driveRoot->empty())
        throw cli::UsageError("--drive-root needs a folder");
    return line;
}

} // namespace app
