// tx9 sim: the controller simulator, live on a pseudo-terminal or a serial device, or into a
// capture file.

#include "tx9_command.h"

#include "numbers/quoted.h"

#include "cli/option_reader.h"
#include "cli/option_values.h"
#include "numbers/number_text.h"
#include "sim/live_stream.h"
#include "sim/pseudo_terminal.h"
#include "sim/simulator.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <utility>
#include <unistd.h>

namespace sim {

namespace {

// Printed text only: nothing here is read back by the parser. An option added to or removed from
// kOptions needs the same change here, and the limits quoted, such as 1 to 20 pulls or steps of
// 0.1 for the flywheel, are enforced separately in optionsOf and readBench. A default applies
// because those two functions leave a parameter alone when its option is absent.
constexpr const char* kUsage =
    "usage: tx9 sim (--pty | --device PATH | --capture FILE) [options]\n"
    "\n"
    "The TX9 dynamometer controller, simulated: a 1000 Kv motor on a 3S battery spinning a\n"
    "500 g flywheel of 100 mm diameter (radius 50 mm, as the settings frames say) through one\n"
    "throttle run (idle 1 s, ramp up 1 s, hold 5 s, ramp down 1 s, coast to rest).\n"
    "Live on a pseudo-terminal, the run starts over each time a program opens the line.\n"
    "The bench is a PWM speed controller (at full throttle the motor sees the battery less the\n"
    "controller's resistance; the battery gives throttle x motor current), a DC motor whose\n"
    "no-load current grows with speed and whose winding heats (+0.39 % resistance a degree), a\n"
    "flywheel with bearing drag and windage. The speed in a frame is the controller's count: the\n"
    "mean over the sample interval (20 ms) before it, floored to a whole 100 RPM.\n"
    "\n"
    "  --pty             open a pseudo-terminal, print its device path and stream in real time\n"
    "  --device PATH     stream in real time to a serial device (set to 115200,N,8,1, raw)\n"
    "  --capture FILE    write the bytes of the stream to FILE as fast as possible\n"
    "  --seconds S       stream S seconds (default: live until killed; capture: one run)\n"
    "  --once            live: end after one run instead of starting the run over\n"
    "  --seed N          seed for the frame kinds and the faults (default 1)\n"
    "\n"
    "Line faults:\n"
    "  --garbage         line noise between frames (never a header pair)\n"
    "  --bad-end         now and then a frame with a wrong end byte\n"
    "  --stray           now and then stray 0xD9 bytes before a header\n"
    "  --pause           now and then the line goes silent for 0.2 to 1 s\n"
    "  --drop-after S    drop the connection mid-frame after S seconds\n"
    "\n"
    "What the bench really did (capture only):\n"
    "  --truth FILE      one row per measurement frame: time_s,rpm,accel_torque_mNm,\n"
    "                    rundown_loss_torque_mNm,input_power_W,motor_current_A,\n"
    "                    airgap_torque_mNm,throttle (rpm exact; air-gap torque Kt x motor\n"
    "                    current = accel + rundown loss torque while the flywheel turns)\n"
    "  --truth-summary FILE\n"
    "                    a JSON object: kv_rpm_per_V, resistance_ohm (between the logged voltage\n"
    "                    and the back EMF: winding as hot as at the power peak, and controller),\n"
    "                    resistance_cold_ohm, no_load_current_A and no_load_rpm (full throttle,\n"
    "                    this bench), mechanical_time_constant_s (J R / Kt^2, all the circuit's\n"
    "                    resistance), inertia_kg_m2, the main full-throttle pull's peaks\n"
    "                    (peak_power_W/_rpm, peak_torque_mNm/_rpm, peak_flywheel_efficiency_pct/\n"
    "                    _rpm, peak_airgap_efficiency_pct/_rpm; null without one) and pulls\n"
    "\n"
    "The bench:\n"
    "  --flywheel R,W    flywheel radius in mm and weight in g, steps of 0.1 (default 50,500)\n"
    "  --flywheel-set R,W\n"
    "                    what the settings frames say of the flywheel, when that is not the\n"
    "                    flywheel on the bench (default: the flywheel as it is)\n"
    "  --drag B,W        flywheel bearing drag (grows with speed) and windage (with its square),\n"
    "                    each as its torque at 10,000 RPM in mN m (default 20,2)\n"
    "  --motor KV,OHMS,NO_LOAD_A\n"
    "                    motor Kv (RPM/V), winding resistance (cold), no-load current at rest\n"
    "                    (default 1000,0.05,1.5)\n"
    "  --no-load-slope A the no-load current's rise, A per 1,000 RPM (default 0.02)\n"
    "  --thermal C,RTH   winding heat capacity in J/K and thermal resistance to the ambient in\n"
    "                    K/W (default 60,3)\n"
    "  --controller OHMS the speed controller's resistance in the motor's path (default 0.005)\n"
    "  --battery V,OHMS  battery open-circuit voltage and internal resistance (default 12.6,0.02)\n"
    "\n"
    "The throttle (speeds are the flywheel's true speed):\n"
    "  --ramp S          ramp up time (default 1)\n"
    "  --hold S          time the throttle is held (default 5)\n"
    "  --level L         the throttle held, more than 0 to 1 (default 1: full throttle)\n"
    "  --pulls N         pulls in the run, 1 to 20 (default 1)\n"
    "  --gap S           neutral between pulls (default 3)\n"
    "  --cut-at RPM      close the throttle once the speed reaches RPM in the first pull\n"
    "  --stutter-at RPM  the throttle dips to 30 % for 0.15 s once the speed reaches RPM\n"
    "  --start-rpm RPM   the flywheel already spins at RPM when the run starts\n"
    "  --no-coast        the run ends as the throttle is back at neutral (no coast-down)\n"
    "  --coast-to F      the run ends once the coast is down to F (0 to 1) of the top speed\n"
    "\n"
    "  --help            show this text\n"
    "  --version         show the version\n";

// At namespace scope because a signal handler receives nothing but the signal number and has no
// other way to reach the running stream. live() clears it and hands it to streamLive.
std::atomic<bool> g_stop{false};

// Only sets the flag: a handler may interrupt the program at any point, so printing, closing the
// line or freeing memory has to wait until streamLive has returned to live().
extern "C" void onStopSignal(int) {
    g_stop = true;
}

// The command line after checking. optionsOf fills it once, and then either capture() or live()
// reads it as const, copying params before setting the repeat flag that suits its own way of
// ending.
struct Options {
    // None means that no mode option has been seen yet. It exists only while optionsOf is at work,
    // which throws rather than return it.
    enum class Mode { None, Pty, Device, Capture } mode = Mode::None;
    // The device or the capture file, depending on mode; empty for --pty, whose device path is
    // known only once the terminal is open.
    std::string path;
    // Unset is different from 0: without a value a capture lasts one run and a live stream has no
    // time limit.
    std::optional<double> seconds;
    // Read by live() alone; a capture decides between one run and repeated runs by whether seconds
    // is set.
    bool once = false;
    // Empty when the option was not given, and then capture() opens no such file. The same holds
    // for the summary path below.
    std::string truthPath;
    std::string truthSummaryPath;
    SimulatorParams params;
};

// Names stand without their dashes, and flag or value says whether an argument follows. Each name
// must be spelled exactly as in the has() and value() calls of optionsOf and readBench, since the
// two are tied together by the string alone.
constexpr std::array kOptions = {
    cli::flag("pty"),          cli::value("device"), cli::value("capture"), cli::value("seconds"),
    cli::flag("once"),         cli::value("seed"),   cli::flag("garbage"),  cli::flag("bad-end"),
    cli::flag("stray"),        cli::flag("pause"),   cli::value("drop-after"),
    cli::value("truth"),       cli::value("truth-summary"), cli::value("flywheel"),
    cli::value("flywheel-set"), cli::value("drag"), cli::value("motor"),
    cli::value("no-load-slope"), cli::value("thermal"), cli::value("controller"),
    cli::value("battery"),     cli::value("ramp"),   cli::value("hold"),    cli::value("level"),
    cli::value("pulls"),       cli::value("gap"),    cli::value("cut-at"),  cli::value("stutter-at"),
    cli::value("start-rpm"),   cli::flag("no-coast"), cli::value("coast-to")};

// Seconds as every time option of the simulator takes them: 0 or more, at most some 116 days.
double readSeconds(const std::string& option, const std::string& text) {
    return cli::readNumber(option, text, "seconds", {0.0, 1e7});
}

// What a frame field carries: whole steps of `step` from `step` (more than 0) to `most`.
void checkSteps(const std::string& what, double value, double step, double most,
                const char* unit) {
    // Division by a decimal step is rarely exact, so the quotient is compared with its nearest
    // whole number. With a step of 0.1, a value of 0.3 gives 2.9999999999999996, close enough to 3
    // to pass, while 50.05 gives about 500.5 and is refused.
    const double steps = value / step;
    // Written as a negated comparison so that a NaN, for which every comparison is false, is
    // refused too. The 1e-9 keeps rounding error from turning away a value that equals the upper
    // limit.
    if (!(value > 0) || value > most + 1e-9 || std::abs(steps - std::round(steps)) > 1e-6)
        throw cli::UsageError(what + " " + numbers::fileText(numbers::Real(value)) + " " + unit +
                              ": the settings frame carries steps of " +
                              numbers::fileText(numbers::Real(step)) + " " + unit + " from " +
                              numbers::fileText(numbers::Real(step)) + " to " +
                              numbers::fileText(numbers::Real(most)) + " " + unit);
}

// The bench on the command line. The flywheel goes out in the settings frames as it is, so it
// must be what they carry; the motor and battery must keep the speed and the current within
// what a measurement frame carries (6,553,500 RPM, 6,553.5 A), and a motor needs its no-load
// current for the flywheel ever to come to rest.
void readBench(const cli::Arguments& args, DynoParams& p) {
    // Each block below works the same way: an option that is absent leaves the value already in p,
    // and one that is given is checked in full before any of its fields is stored.
    if (auto text = args.value("flywheel")) {
        auto v = cli::readNumbers("--flywheel", *text, {"RADIUS_MM", "WEIGHT_G"});
        // The steps are checked even when --flywheel-set is also given, so the flywheel on the
        // bench is held to what a frame can carry in either case.
        checkSteps("--flywheel: a radius of", v[0], 0.1, 6553.5, "mm");
        checkSteps("--flywheel: a weight of", v[1], 0.1, 6553.5, "g");
        p.flywheelRadiusMm = v[0];
        p.flywheelWeightG = v[1];
    }
    if (auto text = args.value("motor")) {
        auto v = cli::readNumbers("--motor", *text, {"KV", "OHMS", "NO_LOAD_A"});
        // The winding resistance must be above 0 also because it is part of the divisor in the
        // standstill current further down. With a battery and controller of 0 ohms it is all that
        // keeps that divisor from being zero.
        if (!(v[0] > 0) || !(v[1] > 0) || !(v[2] > 0))
            throw cli::UsageError("--motor: Kv, winding resistance and no-load current must each "
                                  "be more than 0, not " + numbers::quoted(*text));
        p.kv = v[0];
        p.windingResistance = v[1];
        p.noLoadCurrent = v[2];
    }
    if (auto text = args.value("battery")) {
        auto v = cli::readNumbers("--battery", *text, {"VOLTS", "OHMS"});
        // The resistance may be 0, an ideal battery, unlike the motor's winding, which may not.
        if (!(v[0] > 0) || v[0] > 655.35 || !(v[1] >= 0))
            throw cli::UsageError("--battery: the voltage must be more than 0 and at most 655.35 V "
                                  "(what a measurement frame carries) and the resistance 0 or "
                                  "more, not " + numbers::quoted(*text));
        p.openCircuitVoltage = v[0];
        p.internalResistance = v[1];
    }
    // Changes only what the settings frames report. The flywheel that is spun keeps the radius and
    // weight set above, which lets a capture show a controller configured for the wrong flywheel.
    if (auto text = args.value("flywheel-set")) {
        auto v = cli::readNumbers("--flywheel-set", *text, {"RADIUS_MM", "WEIGHT_G"});
        checkSteps("--flywheel-set: a radius of", v[0], 0.1, 6553.5, "mm");
        checkSteps("--flywheel-set: a weight of", v[1], 0.1, 6553.5, "g");
        p.settingsRadiusMm = v[0];
        p.settingsWeightG = v[1];
    }
    if (auto text = args.value("drag")) {
        auto v = cli::readNumbers("--drag", *text, {"BEARING_MNM", "WINDAGE_MNM"});
        if (!(v[0] >= 0) || !(v[1] >= 0))
            throw cli::UsageError("--drag: the bearing drag and the windage must each be 0 or "
                                  "more, not " + numbers::quoted(*text));
        // The option gives a torque in mN m at 10,000 RPM, the model wants a coefficient per
        // rad/s. The bearing part grows with speed, so it is divided by that speed once: 20 mN m
        // is 0.02 N m, and over about 1047.2 rad/s that makes 1.91e-5 N m s.
        p.flywheelDrag = v[0] / 1000.0 / kOmegaAt10kRpm;
        // Windage grows with the square of the speed, hence the division by the speed squared: 2
        // mN m becomes 0.002 / 1047.2², about 1.82e-9 N m s².
        p.flywheelWindage = v[1] / 1000.0 / (kOmegaAt10kRpm * kOmegaAt10kRpm);
    }
    if (auto text = args.value("no-load-slope"))
        p.noLoadCurrentPerKrpm = cli::readNumber("--no-load-slope", *text, "amperes", {0.0, 1e6});
    if (auto text = args.value("thermal")) {
        auto v = cli::readNumbers("--thermal", *text, {"J_PER_K", "K_PER_W"});
        // Zero is refused for both, as neither a winding without heat capacity nor one without
        // thermal resistance has a finite rate of heating and cooling.
        if (!(v[0] > 0) || !(v[1] > 0))
            throw cli::UsageError("--thermal: the heat capacity and the thermal resistance must "
                                  "each be more than 0, not " + numbers::quoted(*text));
        p.windingHeatCapacity = v[0];
        p.windingThermalResistance = v[1];
    }
    if (auto text = args.value("controller"))
        p.controllerResistance = cli::readNumber("--controller", *text, "ohms", {0.0, 1e3});
    // A reference, so the throttle options below write straight into p.
    ThrottleProfile& t = p.throttle;
    if (auto text = args.value("ramp"))
        t.rampUp = readSeconds("--ramp", *text);
    if (auto text = args.value("hold"))
        t.hold = readSeconds("--hold", *text);
    if (auto text = args.value("gap"))
        t.gap = readSeconds("--gap", *text);
    if (auto text = args.value("level")) {
        // The range leaves out 0, as a pull with the throttle shut would be no pull, and takes in
        // 1, full throttle.
        t.level = cli::readNumber("--level", *text, "", {0.0, 1.0, true});
    }
    if (auto text = args.value("pulls")) {
        // The cast loses nothing, because readWhole is given the limits 1 and 20.
        t.pulls = static_cast<int>(cli::readWhole("--pulls", *text, "pulls", 1, 20));
    }
    // The speed options share the upper limit of 6,553,500 RPM, the highest speed a measurement
    // frame carries.
    if (auto text = args.value("cut-at"))
        t.cutAtRpm = cli::readNumber("--cut-at", *text, "RPM", {0.0, 6'553'500.0});
    if (auto text = args.value("stutter-at"))
        t.stutterAtRpm = cli::readNumber("--stutter-at", *text, "RPM", {0.0, 6'553'500.0});
    if (auto text = args.value("start-rpm"))
        p.startRpm = cli::readNumber("--start-rpm", *text, "RPM", {0.0, 6'553'500.0});
    // Checked after all options are read, because Kv and voltage come from different options and
    // either may still be at its default. Kv times volts is the speed with no load and no losses,
    // an upper bound for what the motor can drive: 1000 Kv on 12.6 V gives 12,600 RPM.
    if (p.kv * p.openCircuitVoltage > 6'553'500.0)
        throw cli::UsageError("a " + numbers::fileText(numbers::Real(p.kv)) + " Kv motor on " +
                              numbers::fileText(numbers::Real(p.openCircuitVoltage)) +
                              " V runs faster than the 6,553,500 RPM a measurement frame carries");
    // At standstill there is no back EMF, so only the three resistances in series limit the
    // current. The defaults give 12.6 / (0.05 + 0.005 + 0.02) = 168 A. The cold winding is used,
    // as it has the lowest resistance and so allows the highest current.
    const double stall = p.openCircuitVoltage /
                         (p.windingResistance + p.controllerResistance + p.internalResistance);
    if (stall > 6553.5)
        throw cli::UsageError("the motor at standstill would draw " +
                              numbers::fileText(numbers::Real(std::round(stall))) +
                              " A, more than the 6,553.5 A a measurement frame carries");
}

// Turns the parsed arguments into Options or throws a UsageError. It opens nothing, so a mistake
// on the command line is found before a capture file is truncated or a device touched.
Options optionsOf(const cli::Arguments& args) {
    if (!args.positional().empty())
        throw cli::UsageError("unexpected argument " + numbers::quoted(args.positional().front()));
    Options o;
    // Walks the three modes in a fixed order, whatever the order on the command line. With --pty
    // and --capture both given, the first pass sets Pty and the pass for capture finds the mode
    // taken and throws.
    for (const auto& [name, mode] : {std::pair{"pty", Options::Mode::Pty},
                                     std::pair{"device", Options::Mode::Device},
                                     std::pair{"capture", Options::Mode::Capture}}) {
        if (!args.has(name))
            continue;
        if (o.mode != Options::Mode::None)
            throw cli::UsageError("give only one of --pty, --device and --capture");
        o.mode = mode;
        // --pty is a flag without a value, so the path falls back to the empty string.
        o.path = args.value(name).value_or("");
    }
    if (o.mode == Options::Mode::None)
        throw cli::UsageError("give one of --pty, --device PATH and --capture FILE");
    if (auto seconds = args.value("seconds"))
        o.seconds = readSeconds("--seconds", *seconds);
    if (auto seed = args.value("seed"))
        o.params.seed = cli::readWhole("--seed", *seed, "");
    o.once = args.has("once");
    // A fault flag switches on a fixed chance taken from FaultParams; the user picks the kinds of
    // fault, not how often they come. Which frames are hit depends on the seed.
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
        f.dropAfterSeconds = readSeconds("--drop-after", *dropAfter);
    if (auto truth = args.value("truth")) {
        // Refused in the live modes instead of being ignored, so that nobody waits for a file that
        // live() would never write. The summary option below follows the same rule.
        if (o.mode != Options::Mode::Capture)
            throw cli::UsageError("--truth goes with --capture");
        o.truthPath = *truth;
    }
    if (auto summary = args.value("truth-summary")) {
        if (o.mode != Options::Mode::Capture)
            throw cli::UsageError("--truth-summary goes with --capture");
        o.truthSummaryPath = *summary;
    }
    o.params.noCoast = args.has("no-coast");
    if (auto coastTo = args.value("coast-to")) {
        // The two contradict each other: one ends the run before the coast-down, the other partway
        // through it.
        if (o.params.noCoast)
            throw cli::UsageError("give only one of --no-coast and --coast-to");
        o.params.coastTo =
            cli::readNumber("--coast-to", *coastTo, "", {0.0, 1.0, true});
        // The range given to readNumber still admits 1, which would end the coast at the very
        // speed it starts from, so that end is turned away here.
        if (!(o.params.coastTo < 1.0))
            throw cli::UsageError("--coast-to needs a share of the top speed above 0 and below "
                                  "1, not " + numbers::quoted(*coastTo));
    }
    readBench(args, o.params.dyno);
    return o;
}

// Runs the simulator as fast as it can and returns the exit status: 0 when the requested files
// were written, 1 when one could not be opened or written.
int capture(const Options& o) {
    SimulatorParams params = o.params;
    // With a time limit the run starts over as often as needed to fill it. Without one it must not
    // repeat, because the loop below then stops only at the end of the run or on a dropped
    // connection.
    params.repeat = o.seconds.has_value();
    Simulator simulator(params);
    // Binary, so that bytes of the stream that happen to equal a line end go out unchanged. An
    // existing file is emptied.
    std::ofstream out(o.path, std::ios::binary | std::ios::trunc);
    if (!out) {
        std::cerr << "tx9 sim: cannot write " << o.path << ": " << std::strerror(errno) << '\n';
        return 1;
    }
    // Stays closed when no path was given; is_open() is the test for the option from here on.
    std::ofstream truth;
    if (!o.truthPath.empty()) {
        truth.open(o.truthPath, std::ios::binary | std::ios::trunc);
        if (!truth) {
            std::cerr << "tx9 sim: cannot write " << o.truthPath << ": " << std::strerror(errno)
                      << '\n';
            return 1;
        }
        writeTruthHeader(truth);
    }
    TruthSummary summary;
    // Time is counted in whole simulator steps. -1 stands for no limit, and both tests in the loop
    // depend on its being negative.
    const std::int64_t stepLimit = o.seconds ? Simulator::stepsIn(*o.seconds) : -1;
    std::int64_t frames = 0;
    for (std::int64_t i = 0; stepLimit < 0 || i < stepLimit; ++i) {
        // Asked before the step, so that nothing from after the end of the run reaches the file.
        if (stepLimit < 0 && simulator.runOver())
            break;
        SimStep step = simulator.step();
        out.write(reinterpret_cast<const char*>(step.bytes.data()),
                  static_cast<std::streamsize>(step.bytes.size()));
        frames += static_cast<std::int64_t>(step.frames.size());
        // Not every step carries a measurement, so rows appear only for the steps that hold a
        // truth value.
        if (truth.is_open() && step.truth)
            writeTruthRow(truth, *step.truth);
        // Collected whether or not a summary was asked for; the path decides only about writing it
        // at the end.
        if (step.truth)
            summary.add(*step.truth);
        // Tested after the bytes are written, so the capture keeps the part of the frame that went
        // out before --drop-after cut the line.
        if (step.connectionDropped)
            break;
    }
    // Closed before the test because buffered bytes may reach the disk only now, and a full disk
    // would otherwise go unnoticed. An earlier failed write also shows here, as the stream keeps
    // its error state.
    out.close();
    if (!out) {
        std::cerr << "tx9 sim: writing " << o.path << " failed: " << std::strerror(errno) << '\n';
        return 1;
    }
    if (truth.is_open()) {
        truth.close();
        if (!truth) {
            std::cerr << "tx9 sim: writing " << o.truthPath << " failed: " << std::strerror(errno)
                      << '\n';
            return 1;
        }
    }
    if (!o.truthSummaryPath.empty()) {
        // Opening is not tested on its own: a failed open leaves the stream in an error state that
        // lasts through write and close, so the one test below covers all three.
        std::ofstream file(o.truthSummaryPath, std::ios::binary | std::ios::trunc);
        // Takes the model as well as the collected rows, since figures such as Kv and inertia
        // belong to the bench and not to any measurement. It has to come after the loop, when all
        // rows have been added.
        summary.write(file, simulator.model());
        file.close();
        if (!file) {
            std::cerr << "tx9 sim: writing " << o.truthSummaryPath
                      << " failed: " << std::strerror(errno) << '\n';
            return 1;
        }
    }
    // Reports go to stderr here as in live(), where stdout carries the path of the
    // pseudo-terminal.
    std::cerr << "tx9 sim: " << frames << " frames, " << simulator.streamSeconds()
              << " s of run written to " << o.path << '\n';
    return 0;
}

// A real serial device: raw, 115200 baud, 8 data bits, no parity, one stop bit, no flow
// control, as the program's first line setting expects. Anything that is not a terminal (a
// FIFO, a file) is written as it is.
int openDevice(const std::string& path) {
    // O_NOCTTY keeps the line from becoming the controlling terminal of the process, and
    // O_NONBLOCK keeps open from waiting for a carrier signal. The descriptor stays non-blocking
    // afterwards, so whoever writes to it must expect partial writes and EAGAIN. Without O_CREAT a
    // mistyped path is an error, not a new file.
    int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    if (::isatty(fd)) {
        // The present settings are read first and then altered, so fields not named here keep
        // their values. If they cannot be read, the line is left as it is.
        termios tio{};
        if (::tcgetattr(fd, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::cfsetispeed(&tio, B115200);
            ::cfsetospeed(&tio, B115200);
            // CLOCAL ignores the modem control lines, so a cable without carrier detect works too;
            // CREAD turns the receiver on.
            tio.c_cflag |= CLOCAL | CREAD;
            // cfmakeraw sets 8 data bits without parity and turns off XON/XOFF, but leaves the
            // second stop bit and hardware flow control alone, so both are cleared here.
            tio.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | CRTSCTS);
            ::tcsetattr(fd, TCSANOW, &tio);
        }
    }
    // The caller owns the descriptor; live() closes it after the stream has ended.
    return fd;
}

// Streams in real time until the time is up, the run ends with --once, a signal arrives or the
// line fails or drops, and returns the exit status.
int live(const Options& o) {
    SimulatorParams params = o.params;
    params.repeat = !o.once;
    int fd = -1;
    if (o.mode == Options::Mode::Pty) {
        PseudoTerminal pty = openRawPseudoTerminal();
        fd = pty.master;
        // The path stands alone on stdout so that a script can read it, and endl flushes it at
        // once: through a pipe it would otherwise sit in the buffer while the stream runs.
        std::cout << pty.slavePath << std::endl;
    } else {
        fd = openDevice(o.path);
    }
    // Cleared before the handlers are installed. The other way round, a Ctrl-C arriving between
    // the two steps would be wiped out and the stream would go on.
    g_stop = false;
    auto previousInt = std::signal(SIGINT, onStopSignal);
    auto previousTerm = std::signal(SIGTERM, onStopSignal);
    Simulator simulator(params);
    // -1 stands for no time limit, as 0 is a value the user may give. The call returns only when
    // the stream has ended, and end says why.
    LiveStreamEnd end = streamLive(simulator, fd, g_stop, o.seconds ? *o.seconds : -1.0);
    // The earlier handlers come back as soon as streaming is over, since from here on nothing
    // looks at g_stop and a signal would have no effect.
    std::signal(SIGINT, previousInt);
    std::signal(SIGTERM, previousTerm);
    ::close(fd);
    switch (end.reason) {
    case LiveStreamEnd::Reason::LineFailed:
        std::cerr << "tx9 sim: " << end.message << '\n';
        return 1;
    // Counts as success, because the drop is what --drop-after asked for, unlike a line that
    // failed by itself.
    case LiveStreamEnd::Reason::ConnectionDropped:
        std::cerr << "tx9 sim: connection dropped after " << simulator.streamSeconds() << " s\n";
        return 0;
    default:
        return 0;
    }
}

} // namespace
} // namespace sim

namespace tx9 {

// cli::run gets the usage text, the option table and the two streams, and calls the function below
// with the parsed arguments; the status that function returns is the command's result.
int simCommand(int argc, char** argv) {
    return cli::run({"tx9 sim", sim::kUsage, sim::kOptions}, argc, argv, std::cout, std::cerr,
                    [](const cli::Arguments& args) {
                        // Finished before either branch starts, so capture() and live() can rely
                        // on checked values. A UsageError thrown in it is not caught here and
                        // passes to cli::run.
                        const sim::Options options = sim::optionsOf(args);
                        if (options.mode == sim::Options::Mode::Capture)
                            return sim::capture(options);
                        // optionsOf never returns mode None, so what is left here is --pty or
                        // --device.
                        return sim::live(options);
                    });
}

} // namespace tx9
