// tx9 replay CAPTURE [--app-dir DIR] [--chunk N]: a recorded run through the window's handlers.

#include "tx9_command.h"

#include "catalogue/catalogue.h"
#include "cli/option_reader.h"
#include "cli/option_values.h"
#include "numbers/quoted.h"
#include "run/run_keeper.h"
#include "run/run_station.h"
#include "version/version.h"
#include "vocabulary/headless_window.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tx9 {

namespace {

// A USB serial adaptor hands the port its bytes in packets of about this size; a replay delivers
// the capture in receive events of the same size unless told otherwise.
constexpr std::size_t kDefaultChunk = 64;

const char* const kUsage =
    "usage: tx9 replay CAPTURE [--app-dir DIR] [--chunk N] [--no-archive]\n"
    "\n"
    "Runs the bytes a controller sent during one run (CAPTURE) through the same handlers as the\n"
    "window: start-up state (fields empty, port 3 at 115200,N,8,1), a Start click, the bytes as\n"
    "receive events, and a Stop click unless the receive handler stopped the run with \"Error!\".\n"
    "Writes Temp.dat and save.csv, keeps the run in DIR/runs/ as the program does, and prints\n"
    "the final status text (\"Now Ready\" or \"Error!\").\n"
    "\n"
    "  --app-dir DIR   the application folder for Temp.dat, save.csv and runs/ (default: the\n"
    "                  recording program's own, where tx9 runs looks; installed,\n"
    "                  $XDG_DATA_HOME/kavra-tx9-data, by default ~/.local/share/kavra-tx9-data)\n"
    "  --chunk N       bytes per receive event, 1 or more (default: 64, the packet size of a\n"
    "                  USB serial adaptor)\n"
    "  --no-archive    keep no copy of the run in DIR/runs/\n"
    "\n"
    "Numbers in the fields use the decimal separator of LC_NUMERIC. Exit status: 0 for\n"
    "\"Now Ready\", 1 for \"Error!\" (the reason on standard error), 2 for a usage error, 3 when\n"
    "the capture could not be read (nothing was run), 4 when the run ended \"Now Ready\" and its\n"
    "Temp.dat and save.csv were written but it could not be kept in DIR/runs/ (the reason on\n"
    "standard error).\n";

// The exit status of a capture that could not be read, apart from a run that ended in "Error!",
// so a script can tell a missing file from a failed run.
constexpr int kCaptureUnreadable = 3;
// The exit status of a run that went well but could not be kept: its run files are there, its
// copy in the archive is not, and a script that counts on the archive must know.
constexpr int kNotKept = 4;

// A capture that could not be read.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr std::array kOptions = {cli::value("app-dir"), cli::value("chunk"),
                                 cli::flag("no-archive")};

std::vector<std::uint8_t> readCapture(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw CaptureError("cannot read the capture " + path + ": " + std::strerror(errno));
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
            throw CaptureError("cannot read the capture " + path + ": " + std::strerror(error));
        }
        if (n == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

int replay(const cli::Arguments& args) {
    if (args.positional().size() != 1)
        throw cli::UsageError(args.positional().empty() ? "a capture file is needed"
                                                        : "only one capture file can be replayed");
    const std::string appDir = applicationFolder(args);
    const std::size_t chunk = cli::whole(args, "chunk", "bytes", 1,
                                         std::numeric_limits<std::size_t>::max())
                                  .value_or(kDefaultChunk);

    std::vector<std::uint8_t> capture;
    try {
        capture = readCapture(args.positional().front());
    } catch (const CaptureError& e) {
        std::cerr << "tx9 replay: " << e.what() << '\n';
        return kCaptureUnreadable;
    }

    window::HeadlessWindow window(userDecimalSeparator());
    run::RunStation station(window, appDir, std::cerr);
    run::RunKeeper keeper(appDir, !args.has("no-archive"), version::kProject, std::cerr);
    keeper.setKeptHandler(catalogue::keptRunRecorder(appDir, std::cerr));
    station.addObserver(keeper);
    station.fillAndApply();
    const std::string status = station.replay(capture, chunk);
    std::cout << status << '\n';
    if (status != window::kStatusReady)
        return 1;
    return keeper.archive() && keeper.lastKept().empty() ? kNotKept : 0;
}

} // namespace

int replayCommand(int argc, char** argv) {
    return cli::run({"tx9 replay", kUsage, kOptions}, argc, argv, std::cout, std::cerr, replay);
}

} // namespace tx9
