#pragma once

#include "cli/option_reader.h"
#include "device/port_map.h"
#include "version/version.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace app {

inline constexpr const char* kUsage =
    "usage: kavra-tx9-data [--demo] [--com N=PATH]... [--app-dir DIR] [--drive-root DIR]\n"
    "                      [--no-archive] [--store ADDRESS]\n"
    "  --demo            start the built-in controller simulator and map port 3 to it\n"
    "  --com N=PATH      port number N (1 to 16) opens the device PATH; repeatable, and kept\n"
    "                    for the next starts while PATH exists. Unmapped, port 3 opens the one\n"
    "                    USB serial adaptor of /dev/serial/by-id when exactly one is there,\n"
    "                    port N /dev/ttyS<N-1>\n"
    "  --com N=          forget the device kept for port N\n"
    "  --app-dir DIR     the application folder (RCS.dat, RTA.dat, Temp.dat, save.csv);\n"
    "                    default: the folder of the program file, or for an installed\n"
    "                    program $XDG_DATA_HOME/kavra-tx9-data (~/.local/share/...)\n"
    "  --drive-root DIR  DIR/C .. DIR/Y stand for the drives C: .. Y: of provisioning\n"
    "  --no-archive      keep no copy of each run in the application folder's runs/\n"
    "  --store ADDRESS   send each kept run to the shared store (a PostgreSQL database:\n"
    "                    postgresql://USER@HOST/DATABASE, its password in ~/.pgpass or\n"
    "                    PGPASSWORD), kept for the next starts; never waited on: a run that\n"
    "                    cannot be sent is queued and sent later. --store= forgets it\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

// What starts every message of the program about its command line.
inline constexpr const char* kProgram = version::kProgramName;

// `kavra-tx9-data [--demo] [--com N=PATH]... [--app-dir DIR] [--drive-root DIR] [--no-archive]
// [--store ADDRESS]`,
// and --help or --version.
struct CommandLine {
    bool demo = false;
    bool noArchive = false;
    bool help = false;
    bool version = false;
    device::PortMap ports;
    // The ports given as `--com N=`: their kept devices are forgotten.
    std::set<int> forgetPorts;
    std::optional<std::string> appDir;
    std::optional<std::string> driveRoot;
    // --store ADDRESS: the shared store, to be kept for the next starts; "" (`--store=`): the
    // kept one is forgotten; unset: the kept one, if any, is used.
    std::optional<std::string> store;
};

// Reads the arguments after the program name. Options the toolkit takes for itself (Qt's
// "-platform", "-style" and the like) are removed by the toolkit before this sees them. Throws
// cli::UsageError (a std::invalid_argument) naming the argument and what is wrong with it.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

} // namespace app
