#include "sim/sim_command.h"

#include "sim/live_stream.h"
#include "sim/pseudo_terminal.h"
#include "sim/simulator.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

constexpr const char* kUsage =
    "usage: tx9 sim (--pty | --device PATH | --capture FILE) [options]\n"
    "\n"
    "The TX9 dynamometer controller, simulated: a 1000 Kv motor on a 3S battery spinning a\n"
    "100 mm, 500 g flywheel through one throttle run (idle, ramp up, hold, ramp down, coast).\n"
    "Live on a pseudo-terminal, the run starts over each time a program opens the line.\n"
    "\n"
    "  --pty             open a pseudo-terminal, print its device path and stream in real time\n"
    "  --device PATH     stream in real time to a serial device (set to 115200,N,8,1, raw)\n"
    "  --capture FILE    write the bytes of the stream to FILE as fast as possible\n"
    "  --seconds S       stream S seconds (default: live until killed; capture: one run)\n"
    "  --once            live: end after one run instead of starting the run over\n"
    "  --seed N          seed for the frame kinds and the faults (default 1)\n"
    "  --garbage         line noise between frames (never a header pair)\n"
    "  --bad-end         now and then a frame with a wrong end byte\n"
    "  --stray           now and then stray 0xD9 bytes before a header\n"
    "  --pause           now and then the line goes silent for 0.2 to 1 s\n"
    "  --drop-after S    drop the connection mid-frame after S seconds\n"
    "  --help            show this text\n";

std::atomic<bool> g_stop{false};

extern "C" void onStopSignal(int) {
    g_stop = true;
}

struct Options {
    enum class Mode { None, Pty, Device, Capture } mode = Mode::None;
    std::string path;
    std::optional<double> seconds;
    bool once = false;
    SimulatorParams params;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

double parseSeconds(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    double value = 0.0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty() || !(value >= 0.0) || value > 1e7)
        throw UsageError(option + " needs a number of seconds, not \"" + text + "\"");
    return value;
}

std::uint64_t parseSeed(const std::string& text) {
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        if (!text.empty() && text[0] != '-')
            value = std::stoull(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty())
        throw UsageError("--seed needs a whole number, not \"" + text + "\"");
    return value;
}

Options parse(int argc, char** argv) {
    Options o;
    auto setMode = [&o](Options::Mode mode) {
        if (o.mode != Options::Mode::None)
            throw UsageError("give only one of --pty, --device and --capture");
        o.mode = mode;
    };
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw UsageError(arg + " needs a value");
            return argv[++i];
        };
        FaultParams& f = o.params.faults;
        if (arg == "--pty") {
            setMode(Options::Mode::Pty);
        } else if (arg == "--device") {
            setMode(Options::Mode::Device);
            o.path = value();
        } else if (arg == "--capture") {
            setMode(Options::Mode::Capture);
            o.path = value();
        } else if (arg == "--seconds") {
            o.seconds = parseSeconds(arg, value());
        } else if (arg == "--seed") {
            o.params.seed = parseSeed(value());
        } else if (arg == "--once") {
            o.once = true;
        } else if (arg == "--garbage") {
            f.garbageChance = FaultParams::kGarbageChance;
        } else if (arg == "--bad-end") {
            f.badEndChance = FaultParams::kBadEndChance;
        } else if (arg == "--stray") {
            f.strayChance = FaultParams::kStrayChance;
        } else if (arg == "--pause") {
            f.pauseChance = FaultParams::kPauseChance;
        } else if (arg == "--drop-after") {
            f.dropAfterSeconds = parseSeconds(arg, value());
        } else {
            throw UsageError("unknown option \"" + arg + "\"");
        }
    }
    if (o.mode == Options::Mode::None)
        throw UsageError("give one of --pty, --device PATH and --capture FILE");
    return o;
}

int capture(const Options& o) {
    SimulatorParams params = o.params;
    params.repeat = o.seconds.has_value();
    Simulator simulator(params);
    std::ofstream out(o.path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "tx9 sim: cannot write " << o.path << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    const std::int64_t stepLimit = o.seconds ? Simulator::stepsIn(*o.seconds) : -1;
    std::int64_t frames = 0;
    for (std::int64_t i = 0; stepLimit < 0 || i < stepLimit; ++i) {
        if (stepLimit < 0 && simulator.runOver())
            break;
        SimStep step = simulator.step();
        out.write(reinterpret_cast<const char*>(step.bytes.data()),
                  static_cast<std::streamsize>(step.bytes.size()));
        frames += static_cast<std::int64_t>(step.frames.size());
        if (step.connectionDropped)
            break;
    }
    out.close();
    if (!out) {
        std::cerr << "tx9 sim: writing " << o.path << " failed: " << std::strerror(errno) << '\n';
        return 1;
    }
    std::cerr << "tx9 sim: " << frames << " frames, " << simulator.streamSeconds()
              << " s of run written to " << o.path << '\n';
    return 0;
}

// A real serial device: raw, 115200 baud, 8 data bits, no parity, one stop bit, no flow
// control, as the program's first line setting expects. Anything that is not a terminal (a
// FIFO, a file) is written as it is.
int openDevice(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    if (::isatty(fd)) {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::cfsetispeed(&tio, B115200);
            ::cfsetospeed(&tio, B115200);
            tio.c_cflag |= CLOCAL | CREAD;
            tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    return fd;
}

int live(const Options& o) {
    SimulatorParams params = o.params;
    params.repeat = !o.once;
    int fd = -1;
    if (o.mode == Options::Mode::Pty) {
        PseudoTerminal pty = openRawPseudoTerminal();
        fd = pty.master;
        std::cout << pty.slavePath << std::endl;
    } else {
        fd = openDevice(o.path);
    }
    g_stop = false;
    auto previousInt = std::signal(SIGINT, onStopSignal);
    auto previousTerm = std::signal(SIGTERM, onStopSignal);
    Simulator simulator(params);
    LiveStreamEnd end = streamLive(simulator, fd, g_stop, o.seconds ? *o.seconds : -1.0);
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    ::close(fd);
    switch (end.reason) {
    case LiveStreamEnd::Reason::LineFailed:
        std::cerr << "tx9 sim: " << end.message << '\n';
        return 1;
    case LiveStreamEnd::Reason::ConnectionDropped:
        std::cerr << "tx9 sim: connection dropped after " << simulator.streamSeconds() << " s\n";
        return 0;
    default:
        return 0;
    }
}

} // namespace

int runSimCommand(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            std::cout << kUsage;
            return 0;
        }
    }
    Options options;
    try {
        options = parse(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "tx9 sim: " << e.what() << "\n\n" << kUsage;
        return 2;
    }
    try {
        if (options.mode == Options::Mode::Capture)
            return capture(options);
        return live(options);
    } catch (const std::exception& e) {
        std::cerr << "tx9 sim: " << e.what() << '\n';
        return 1;
    }
}

} // namespace sim
