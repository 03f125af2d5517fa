/*
 * Turns the command line of tx9 sim into options, then runs one simulator either into a file or
 * onto a live line. Bad options are refused with cli::UsageError before any file or line is
 * opened. Capture steps the simulator itself without pacing, while live mode hands a descriptor to
 * streamLive, which keeps real time and watches a stop flag that the signal handler raises. Both
 * return 0 for a planned end, a dropped connection included, and 1 when writing fails.
 */
#include "sim/sim_command.h"

#include "cli/option_reader.h"
#include "sim/live_stream.h"
#include "sim/pseudo_terminal.h"
#include "sim/simulator.h"

#include <array>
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
#include <utility>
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
    "  --help            show this text\n"
    "  --version         show the version\n";

// Global because a signal handler takes no context of its own; streamLive reads it on each pass of
// its loop.
std::atomic<bool> g_stop{false};

extern "C" void onStopSignal(int) {
    g_stop = true;
}

struct Options {
    enum class Mode { None, Pty, Device, Capture } mode = Mode::None;
    std::string path;
    // Left empty when no limit is given: live() then passes -1 to streamLive, and capture() stops
    // after one run.
    std::optional<double> seconds;
    // Read by live() only; a capture decides on repeating from seconds.
    bool once = false;
    SimulatorParams params;
};

// The names must match the strings that optionsOf asks for, which is also where the text of the
// value options is checked.
constexpr std::array kOptions = {
    cli::flag("pty"),          cli::value("device"), cli::value("capture"), cli::value("seconds"),
    cli::flag("once"),         cli::value("seed"),   cli::flag("garbage"),  cli::flag("bad-end"),
    cli::flag("stray"),        cli::flag("pause"),   cli::value("drop-after")};

// stod stops at the first character it cannot use, so the count of used characters must equal the
// length of the text: "5s" uses 1 of 2 and is refused.
double parseSeconds(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    double value = 0.0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // The negated comparison also refuses NaN, for which value >= 0.0 is false, and the upper
    // bound refuses infinity. Empty text needs its own test, since used and size are then both 0.
    if (used != text.size() || text.empty() || !(value >= 0.0) || value > 1e7)
        throw cli::UsageError(option + " needs a number of seconds, not \"" + text + "\"");
    return value;
}

std::uint64_t parseSeed(const std::string& text) {
    std::size_t used = 0;
    unsigned long long value = 0;
    try {
        // stoull takes a minus sign and wraps the value, so "-1" would become the largest seed.
        // Skipping the call leaves used at 0, which the length check below refuses.
        if (!text.empty() && text[0] != '-')
            value = std::stoull(text, &used, 10);
    } catch (const std::exception&) {
        used = 0;
    }
    if (used != text.size() || text.empty())
        throw cli::UsageError("--seed needs a whole number, not \"" + text + "\"");
    return value;
}

Options optionsOf(const cli::Arguments& args) {
    if (!args.positional().empty())
        throw cli::UsageError("unexpected argument \"" + args.positional().front() + "\"");
    Options o;
    // The loop goes on after a match so that a second mode is noticed: with --pty and --capture
    // together, the mode is already Pty when capture comes up.
    for (const auto& [name, mode] : {std::pair{"pty", Options::Mode::Pty},
                                     std::pair{"device", Options::Mode::Device},
                                     std::pair{"capture", Options::Mode::Capture}}) {
        if (!args.has(name))
            continue;
        if (o.mode != Options::Mode::None)
            throw cli::UsageError("give only one of --pty, --device and --capture");
        o.mode = mode;
        o.path = args.value(name).value_or("");
    }
    if (o.mode == Options::Mode::None)
        throw cli::UsageError("give one of --pty, --device PATH and --capture FILE");
    if (auto seconds = args.value("seconds"))
        o.seconds = parseSeconds("--seconds", *seconds);
    if (auto seed = args.value("seed"))
        o.params.seed = parseSeed(*seed);
    o.once = args.has("once");
    // The switches below set only the chances; the noise length and the pause limits keep their
    // defaults from FaultParams.
    FaultParams& f = o.params.faults;
    if (args.has("garbage"))
        f.garbageChance = FaultParams::kGarbageChance;
    if (args.has("bad-end"))
        f.badEndChance = FaultParams::kBadEndChance;
    if (args.has("stray"))
        f.strayChance = FaultParams::kStrayChance;
    if (args.has("pause"))
        f.pauseChance = FaultParams::kPauseChance;
    if (auto dropAfter = args.value("drop-after"))
        f.dropAfterSeconds = parseSeconds("--drop-after", *dropAfter);
    return o;
}

int capture(const Options& o) {
    SimulatorParams params = o.params;
    // With a time limit the run has to start over to fill it; without one, repeating must be off
    // so that the loop below can end on runOver().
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
        // Tested after the write, so that the bytes of the frame cut short by the drop still reach
        // the file.
        if (step.connectionDropped)
            break;
    }
    // Closing flushes what is still buffered, so a full disk may show only now. The stream's error
    // state sticks, so the one test below also catches a write that failed in the loop.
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
    // streamLive needs O_NONBLOCK, which also keeps open() from waiting for a carrier. O_NOCTTY
    // keeps the device from becoming the controlling terminal, and O_RDWR lets a FIFO open on
    // Linux before it has a reader.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    if (::isatty(fd)) {
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::cfsetispeed(&tio, B115200);
            ::cfsetospeed(&tio, B115200);
            // CLOCAL ignores the modem control lines, so a cable without a carrier signal does not
            // count as hung up.
            tio.c_cflag |= CLOCAL | CREAD;
            // cfmakeraw sets 8 data bits and no parity but leaves stop bits and hardware flow
            // control as they were, so both are cleared by hand.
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
        // endl flushes, so a program reading this output through a pipe gets the path while the
        // stream is still running.
        std::cout << pty.slavePath << std::endl;
    } else {
        fd = openDevice(o.path);
    }
    // Cleared before the handlers are installed; the other way round, a signal arriving in between
    // would be lost.
    g_stop = false;
    auto previousInt = std::signal(SIGINT, onStopSignal);
    auto previousTerm = std::signal(SIGTERM, onStopSignal);
    Simulator simulator(params);
    LiveStreamEnd end = streamLive(simulator, fd, g_stop, o.seconds ? *o.seconds : -1.0);
    // Once streaming is over nothing reads the flag, so the former handlers go back in and a later
    // signal has its earlier effect.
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
    // Stopped, TimeUp and RunOver end here, so stopping the stream with Ctrl-C counts as success.
    default:
        return 0;
    }
}

} // namespace

int runSimCommand(int argc, char** argv) {
    return cli::run({"tx9 sim", kUsage, kOptions}, argc, argv, std::cout, std::cerr,
                    [](const cli::Arguments& args) {
                        const Options options = optionsOf(args);
                        if (options.mode == Options::Mode::Capture)
                            return capture(options);
                        // optionsOf refuses a command line without a mode, so what is left here is
                        // Pty or Device.
                        return live(options);
                    });
}

} // namespace sim
