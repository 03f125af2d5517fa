// tx9: the dynamometer's command line.
//   tx9 replay CAPTURE [--app-dir DIR] [--chunk N]   a recorded run through the window's handlers
//   tx9 export --radius X --weight X --neutral TEXT --full TEXT [--log FILE] [--out FILE]
//   tx9 sim ...                                      the controller simulator
// Exit status: 0 success, 1 the run or the export failed (reason on standard error), 2 usage.

#include "app/headless_window.h"
#include "device/memory_backend.h"
#include "device/mscomm.h"
#include "device/port_selection.h"
#include "device/receive_handler.h"
#include "numbers/number_error.h"
#include "numbers/number_text.h"
#include "run/report_export.h"
#include "run/run_control.h"
#include "run/run_files.h"

#if defined(TX9_WITH_SIM) && __has_include("sim/sim_command.h")
#include "sim/sim_command.h"
#define TX9_HAS_SIM 1
#endif

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// A USB serial adaptor hands the port its bytes in packets of about this size; a replay delivers
// the capture in receive events of the same size unless told otherwise.
constexpr std::size_t kDefaultChunk = 64;

const char* const kMainUsage =
    "usage: tx9 <command> [options]\n"
    "\n"
    "commands:\n"
    "  replay CAPTURE [--app-dir DIR] [--chunk N]\n"
    "      run a recorded controller byte stream through Start, the receive events and Stop\n"
    "  export --radius X --weight X --neutral TEXT --full TEXT [--log FILE] [--out FILE]\n"
    "      write the run report of a run log whose Stop did not\n"
    "  sim (--pty | --device PATH | --capture FILE) [--seconds S] [--seed N]\n"
    "      the controller simulator\n"
    "\n"
    "'tx9 <command> --help' tells more. Exit status: 0 success, 1 failure, 2 usage error.\n";

const char* const kReplayUsage =
    "usage: tx9 replay CAPTURE [--app-dir DIR] [--chunk N]\n"
    "\n"
    "Runs the bytes a controller sent during one run (CAPTURE) through the same handlers as the\n"
    "window: start-up state (fields empty, port 3 at 115200,N,8,1), a Start click, the bytes as\n"
    "receive events, and a Stop click unless the receive handler stopped the run with \"Error!\".\n"
    "Writes Temp.dat and save.csv and prints the final status text (\"Now Ready\" or \"Error!\").\n"
    "\n"
    "  --app-dir DIR   the application folder for Temp.dat and save.csv (default: the current\n"
    "                  folder)\n"
    "  --chunk N       bytes per receive event, 1 or more (default: 64, the packet size of a\n"
    "                  USB serial adaptor)\n"
    "\n"
    "Numbers in the fields use the decimal separator of LC_NUMERIC. Exit status: 0 for\n"
    "\"Now Ready\", 1 for \"Error!\" (the reason on standard error), 2 for a usage error.\n";

const char* const kExportUsage =
    "usage: tx9 export --radius X --weight X --neutral TEXT --full TEXT [--log FILE] [--out FILE]\n"
    "\n"
    "Writes the run report of a run log, as Stop does: for a run whose Stop failed, for example\n"
    "because no settings frame arrived and the flywheel radius and weight were unknown.\n"
    "\n"
    "  --radius X      flywheel radius, millimetres\n"
    "  --weight X      flywheel weight, grams\n"
    "  --neutral TEXT  speed controller neutral timing, copied into the report as it is\n"
    "  --full TEXT     speed controller full throttle timing, copied into the report as it is\n"
    "  --log FILE      the run log to read (default: ./Temp.dat)\n"
    "  --out FILE      the run report to write (default: ./save.csv)\n"
    "\n"
    "The radius and the weight are read like the window's fields, with the decimal separator of\n"
    "LC_NUMERIC. The report is written beside FILE as FILE.partial and renamed to FILE only when\n"
    "it is complete, so a failed export leaves an existing report as it was. Exit status: 0\n"
    "success, 1 the export failed (the reason on standard error), 2 usage error.\n";

class UsageError : public std::runtime_error {
public:
    explicit UsageError(const std::string& what) : std::runtime_error(what) {}
};

// The user's decimal separator, as the window would show it. The C library's numeric locale is
// put back to "C" right away, so that nothing else in the program reads or writes numbers by it:
// the run files always use a point.
std::string userDecimalSeparator() {
    std::string separator = ".";
    if (std::setlocale(LC_NUMERIC, "") != nullptr) {
        const char* point = std::localeconv()->decimal_point;
        if (point != nullptr && *point != '\0')
            separator = point;
    }
    std::setlocale(LC_NUMERIC, "C");
    return separator;
}

// Options of the form "--name VALUE" and positional arguments, in the order given.
struct Arguments {
    std::map<std::string, std::string> options;
    std::vector<std::string> positional;
    bool help = false;
};

Arguments parse(int argc, char** argv, const std::vector<std::string>& known) {
    Arguments args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            args.help = true;
            continue;
        }
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            const std::string name = arg.substr(2);
            if (std::find(known.begin(), known.end(), name) == known.end())
                throw UsageError("unknown option " + arg);
            if (i + 1 >= argc)
                throw UsageError("option " + arg + " needs a value");
            if (args.options.count(name) != 0)
                throw UsageError("option " + arg + " given twice");
            args.options[name] = argv[++i];
            continue;
        }
        if (arg.size() > 1 && arg[0] == '-')
            throw UsageError("unknown option " + arg);
        args.positional.push_back(arg);
    }
    return args;
}

std::optional<std::string> option(const Arguments& args, const std::string& name) {
    const auto it = args.options.find(name);
    if (it == args.options.end())
        return std::nullopt;
    return it->second;
}

std::string required(const Arguments& args, const std::string& name) {
    auto value = option(args, name);
    if (!value)
        throw UsageError("option --" + name + " is required");
    return *value;
}

std::size_t parseChunk(const std::string& text) {
    std::size_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < 1)
        throw UsageError("--chunk needs a whole number of bytes, 1 or more, not \"" + text + "\"");
    return value;
}

std::vector<std::uint8_t> readCapture(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot read the capture " + path + ": " + std::strerror(errno));
    std::vector<std::uint8_t> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && info.st_size > 0)
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw std::runtime_error("cannot read the capture " + path + ": " +
                                     std::strerror(error));
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

int replay(int argc, char** argv) {
    const Arguments args = parse(argc, argv, {"app-dir", "chunk"});
    if (args.help) {
        std::cout << kReplayUsage;
        return 0;
    }
    if (args.positional.size() != 1)
        throw UsageError(args.positional.empty() ? "a capture file is needed"
                                                 : "only one capture file can be replayed");
    const std::string appDir = option(args, "app-dir").value_or(".");
    const std::optional<std::string> chunkText = option(args, "chunk");
    const std::size_t chunk = chunkText ? parseChunk(*chunkText) : kDefaultChunk;

    std::vector<std::uint8_t> capture;
    try {
        capture = readCapture(args.positional.front());
    } catch (const std::exception& e) {
        std::cerr << "tx9 replay: " << e.what() << '\n';
        return 1;
    }

    app::HeadlessWindow window(userDecimalSeparator());
    auto backend = std::make_unique<device::MemoryBackend>();
    device::MemoryBackend* controller = backend.get();
    device::MSComm port(std::move(backend));
    run::RunFiles files(appDir);

    device::ReceiveHandler receiver(window, port, files, std::cerr);
    receiver.attach();
    device::PortSelection selection(window, port);
    selection.attach();
    selection.fillAndApply();
    run::RunControl control(window, port, files, std::cerr);

    control.Command1_Click();
    for (std::size_t offset = 0; offset < capture.size() && port.portOpen(); offset += chunk)
        controller->deliver(capture.data() + offset, std::min(chunk, capture.size() - offset));
    // The operator presses Stop, unless the receive handler already ended the run.
    if (window.command1Caption() == "Stop")
        control.Command1_Click();

    const std::string status = window.label2Caption();
    std::cout << status << '\n';
    return status == "Now Ready" ? 0 : 1;
}

// Makes the report's bytes durable before the rename puts it in place of the old one.
void syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw run::RunFileError("cannot open " + path + ": " + std::strerror(errno));
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        throw run::RunFileError("cannot write " + path + " to disk: " + std::strerror(error));
}

int exportCommand(int argc, char** argv) {
    const Arguments args = parse(argc, argv, {"radius", "weight", "neutral", "full", "log", "out"});
    if (args.help) {
        std::cout << kExportUsage;
        return 0;
    }
    if (!args.positional.empty())
        throw UsageError("unexpected argument \"" + args.positional.front() + "\"");
    const std::string radius = required(args, "radius");
    const std::string weight = required(args, "weight");
    const std::string neutral = required(args, "neutral");
    const std::string full = required(args, "full");
    const std::string log = option(args, "log").value_or("./Temp.dat");
    const std::string out = option(args, "out").value_or("./save.csv");
    const std::string partial = out + ".partial";

    app::HeadlessWindow window(userDecimalSeparator());
    for (const auto& [name, text] :
         {std::pair{"--radius", radius}, std::pair{"--weight", weight}}) {
        try {
            numbers::readFieldDecimal(text, window.decimalSeparator());
        } catch (const numbers::NumberError& e) {
            // The reading's own words: not a number, or a number beyond the exact decimal.
            std::cerr << "tx9 export: " << name << " " << e.what() << " (decimal separator \""
                      << window.decimalSeparator() << "\")\n";
            return 1;
        }
    }
    window.setFieldText(4, radius);
    window.setFieldText(5, weight);
    window.setFieldText(6, neutral);
    window.setFieldText(7, full);

    run::RunFiles files("");
    try {
        run::exportReport(window, files, log, partial);
        syncFile(partial);
        if (std::rename(partial.c_str(), out.c_str()) != 0)
            throw run::RunFileError("cannot rename " + partial + " to " + out + ": " +
                                    std::strerror(errno));
    } catch (const std::exception& e) {
        files.closeAll();
        ::unlink(partial.c_str());
        std::cerr << "tx9 export: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << kMainUsage;
        return 2;
    }
    const std::string_view command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kMainUsage;
        return 0;
    }
    try {
        if (command == "replay")
            return replay(argc - 1, argv + 1);
        if (command == "export")
            return exportCommand(argc - 1, argv + 1);
        if (command == "sim") {
#ifdef TX9_HAS_SIM
            return sim::runSimCommand(argc - 1, argv + 1);
#else
            std::cerr << "tx9 sim: this build has no controller simulator\n";
            return 1;
#endif
        }
        std::cerr << "tx9: unknown command \"" << command << "\"\n" << kMainUsage;
        return 2;
    } catch (const UsageError& e) {
        std::cerr << "tx9 " << command << ": " << e.what() << "\n"
                  << "Try 'tx9 " << command << " --help'.\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "tx9 " << command << ": " << e.what() << '\n';
        return 1;
    }
}
