/*
 * Runs the `sim` command, in this process through run() or as the built tool, and checks its exit
 * status, the files it writes and the bytes it sends. The expected bytes come from a simulator set
 * up in the test with the parameters the options stand for, so an option that is lost or misread
 * shows as a byte difference. That comparison needs equal parameters and seed to give equal bytes.
 * The fixture gives each of its tests a folder of its own, which is kept when the test fails.
 */
#include "accepted_frames.h"
#include "collected_run.h"
#include "report_rows.h"
#include "sim/dyno_params.h"
#include "tx9_command.h"
#include "slave_reader.h"
#include "support/pty.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The arguments are taken by value because argv points into these strings, which must live and
// stay in place until simCommand returns. The name goes in first, since an insertion after the
// pointers are taken would move the strings.
int run(std::vector<std::string> args) {
    args.insert(args.begin(), "sim");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // argv ends with a null pointer, as main's does; argc does not count it.
    argv.push_back(nullptr);
    return tx9::simCommand(static_cast<int>(args.size()), argv.data());
}

// Reads raw bytes, white space included. A file that cannot be opened gives an empty vector, so a
// comparison with a real run then fails.
std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class SimCommand : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name and the process id keep tests that run side by side out of each other's
        // folders. remove_all clears what an earlier process with the same id may have left.
        m_dir = fs::path(::testing::TempDir()) /
                ("tx9_sim_command_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
    }
    void TearDown() override {
        if (!HasFailure())
            fs::remove_all(m_dir);
    }
    fs::path m_dir;
};

// The help describes the flywheel the settings frames carry: 50 mm is its radius, 100 mm its
// diameter.
TEST(SimCommandHelp, GivesTheFlywheelsDiameterAndItsRadiusAsTheFramesDo) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run({"--help"}), 0);
    const std::string help = ::testing::internal::GetCapturedStdout();
    const sim::DynoParams defaults;
    EXPECT_NE(help.find("100 mm diameter"), std::string::npos) << help;
    // The cast to int makes to_string print 50 without decimals, the way the help writes it.
    EXPECT_NE(help.find("radius " + std::to_string(static_cast<int>(defaults.flywheelRadiusMm)) +
                        " mm"),
              std::string::npos)
        << help;
}

TEST_F(SimCommand, RefusesBadCommandLinesWithUsageStatus) {
    // Several limits come from 16-bit counts in the frames, whose largest value is 65535. A radius
    // of 6553.6 mm is 65536 tenths and 655.36 V is 65536 hundredths, each one too many. The motor
    // of 0.001 ohm on 12 V with no other resistance would draw 12,000 A at standstill.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--seconds", "3"},
        {"--pty", "--capture", "x.bin"},
        {"--device"},
        {"--capture", "x.bin", "--seconds", "soon"},
        {"--capture", "x.bin", "--seconds", "-1"},
        {"--capture", "x.bin", "--seed", "-4"},
        {"--capture", "x.bin", "--seed", "12x"},
        {"--capture", "x.bin", "--drop-after"},
        {"--capture", "x.bin", "--fast"},
        // The bench: what the frames cannot carry, and values no bench has.
        {"--capture", "x.bin", "--flywheel", "50.05,500"}, // radius in steps of 0.1 mm
        {"--capture", "x.bin", "--flywheel", "50,0"},
        {"--capture", "x.bin", "--flywheel", "6553.6,500"},
        {"--capture", "x.bin", "--flywheel", "50"},
        {"--capture", "x.bin", "--motor", "1000,0.05"},
        {"--capture", "x.bin", "--motor", "1000,0.05,0"}, // would never come to rest
        {"--capture", "x.bin", "--motor", "1000,-1,1"},
        {"--capture", "x.bin", "--battery", "655.36,0.02"},
        {"--capture", "x.bin", "--battery", "12,x"},
        {"--capture", "x.bin", "--motor", "600000,0.05,1"},             // beyond 6,553,500 RPM
        {"--capture", "x.bin", "--motor", "1000,0.001,1", "--battery", "12,0", "--controller",
         "0"}, // beyond 6,553.5 A
        {"--pty", "--truth", "t.csv"},
        {"--pty", "--truth-summary", "s.json"},
        {"--capture", "x.bin", "--level", "0"},
        {"--capture", "x.bin", "--level", "1.5"},
        {"--capture", "x.bin", "--pulls", "0"},
        {"--capture", "x.bin", "--pulls", "2.5"},
        {"--capture", "x.bin", "--ramp", "-1"},
        {"--capture", "x.bin", "--coast-to", "1"},
        {"--capture", "x.bin", "--no-coast", "--coast-to", "0.5"},
        {"--capture", "x.bin", "--drag", "-1,0"},
        {"--capture", "x.bin", "--thermal", "0,3"},
        {"--capture", "x.bin", "--controller", "x"},
        {"--capture", "x.bin", "--flywheel-set", "50,0"},
        {"--capture", "x.bin", "--cut-at", "-100"},
    };
    // Status 2 means a command line that was refused; the tests further down expect 1 when the
    // arguments are good but a file or device cannot be opened.
    for (const auto& args : bad) {
        std::string shown;
        for (const std::string& a : args)
            shown += a + " ";
        EXPECT_EQ(run(args), 2) << "tx9 sim " << shown;
    }
    // These names are relative, so a command that opened its output before checking the rest of
    // its arguments would leave the file in the working directory.
    EXPECT_FALSE(fs::exists("x.bin"));
    EXPECT_FALSE(fs::exists("t.csv"));
    EXPECT_EQ(run({"--help"}), 0);
}

TEST_F(SimCommand, CaptureOfOneRunIsTheSimulatorsByteStream) {
    fs::path file = m_dir / "run.bin";
    ASSERT_EQ(run({"--capture", file.string(), "--seed", "9", "--garbage", "--bad-end", "--stray",
                   "--pause"}),
              0);
    // The four fault options together must equal allLineFaults, with the same seed. Without
    // --seconds the capture ends with the run, as collectRun does.
    sim::SimulatorParams params = simtest::allLineFaults(9);
    EXPECT_EQ(readFile(file), simtest::collectRun(params).bytes);
}

// The bench from the command line goes into the frames (the settings frame's flywheel, the
// speeds of a faster motor) and the truth has one row per measurement frame, the exact speed
// beside the speed the frame counts, the motor current, the air-gap torque and the throttle.
TEST_F(SimCommand, CaptureWithItsBenchAndItsTruth) {
    const fs::path file = m_dir / "run.bin";
    const fs::path truth = m_dir / "truth.csv";
    ASSERT_EQ(run({"--capture", file.string(), "--truth", truth.string(), "--flywheel", "30,200.5",
                   "--motor", "2200,0.1,0.8", "--battery", "8.4,0.03"}),
              0);
    sim::SimulatorParams params;
    params.dyno.flywheelRadiusMm = 30;
    params.dyno.flywheelWeightG = 200.5;
    params.dyno.kv = 2200;
    params.dyno.windingResistance = 0.1;
    params.dyno.noLoadCurrent = 0.8;
    params.dyno.openCircuitVoltage = 8.4;
    params.dyno.internalResistance = 0.03;
    const simtest::CollectedRun expected = simtest::collectRun(params);
    EXPECT_EQ(readFile(file), expected.bytes);
    // The settings frame counts in tenths: 30 mm is sent as 300 and 200.5 g as 2005.
    EXPECT_EQ(expected.frames.front().settings.radiusTenthsMm, 300);
    EXPECT_EQ(expected.frames.front().settings.weightTenthsG, 2005);

    std::ifstream in(truth, std::ios::binary);
    std::string line;
    // Takes the header off the stream, so the loop below starts at the first data row.
    std::getline(in, line);
    EXPECT_EQ(line, "time_s,rpm,accel_torque_mNm,rundown_loss_torque_mNm,input_power_W,"
                    "motor_current_A,airgap_torque_mNm,throttle");
    // Settings frames have no truth row and are left out, so that row n of the file belongs to
    // sent[n].
    std::vector<sim::MeasurementValues> sent;
    for (const sim::SentFrame& f : expected.frames)
        if (f.kind == sim::SentFrame::Kind::Measurement)
            sent.push_back(f.measurement);
    std::size_t rows = 0;
    double top = 0;
    double mostThrottle = 0;
    std::vector<double> exact;
    // The torque constant in N·m per ampere follows from Kv: 60 / (2 pi · 2200) is about 0.00434,
    // so each ampere gives about 4.34 mN·m in the air gap.
    const double kt = 60.0 / (2.0 * 3.14159265358979323846 * 2200.0);
    while (std::getline(in, line)) {
        // Stops the test before sent[rows] could be read past its end, should the file hold more
        // rows than frames were sent.
        ASSERT_LT(rows, sent.size());
        double time = 0, rpm = 0, accel = 0, loss = 0, power = 0, current = 0, airgap = 0,
               throttle = 0;
        // sscanf returns the number of values it stored, so a missing or unreadable column gives
        // less than 8.
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf,%lf,%lf,%lf,%lf,%lf,%lf", &time, &rpm,
                              &accel, &loss, &power, &current, &airgap, &throttle),
                  8)
            << line;
        // The speed goes in before countFits is called, because the index handed over must already
        // exist in the list.
        exact.push_back(rpm);
        EXPECT_EQ(time, sent[rows].ticks / 100.0);
        EXPECT_TRUE(simtest::countFits(exact, rows, sent[rows].rpmHundreds * 100.0)) << line;
        EXPECT_GE(loss, 0.0);
        // The tolerance is relative for large torques and keeps a floor of 1e-6 for torques near
        // zero.
        EXPECT_NEAR(airgap, kt * current * 1000.0, 1e-6 * (1.0 + airgap)) << line;
        // While the motor turns, the air-gap torque is split between speeding up the flywheel and
        // the losses. Rows at standstill are left out of this balance.
        if (rpm > 0) {
            EXPECT_NEAR(airgap, accel + loss, 1e-6 * (1.0 + airgap)) << line;
        }
        EXPECT_GE(throttle, 0.0);
        EXPECT_LE(throttle, 1.0);
        mostThrottle = std::max(mostThrottle, throttle);
        top = std::max(top, rpm);
        ++rows;
    }
    // The loop catches surplus rows; this catches a file that ends too early.
    EXPECT_EQ(rows, sent.size());
    EXPECT_EQ(mostThrottle, 1.0);
    // 2200 Kv on 8.4 V gives at most 18,480 RPM without load, so 15,000 leaves room for the
    // losses.
    EXPECT_GT(top, 15'000.0); // the 2200 Kv motor on 8.4 V, not the default bench
}

// Every option of the bench and the throttle reaches the simulator, and the summary is written.
TEST_F(SimCommand, CaptureWithTheBenchsLossesAndAThrottleProfile) {
    const fs::path file = m_dir / "run.bin";
    const fs::path summary = m_dir / "s.json";
    ASSERT_EQ(run({"--capture", file.string(), "--truth-summary", summary.string(), "--ramp",
                   "0.2", "--hold", "3", "--pulls", "2", "--gap", "2.5", "--level", "0.9",
                   "--controller", "0.01", "--drag", "10,1", "--thermal", "30,2",
                   "--no-load-slope", "0.05", "--flywheel-set", "50,600", "--coast-to", "0.5",
                   "--start-rpm", "1000", "--stutter-at", "4000", "--cut-at", "20000"}),
              0);
    // Each field set here answers one option above; a field forgotten on either side makes the
    // byte comparison fail.
    sim::SimulatorParams params;
    sim::DynoParams& d = params.dyno;
    d.throttle.rampUp = 0.2;
    d.throttle.hold = 3;
    d.throttle.pulls = 2;
    d.throttle.gap = 2.5;
    d.throttle.level = 0.9;
    d.throttle.stutterAtRpm = 4000;
    d.throttle.cutAtRpm = 20000;
    d.controllerResistance = 0.01;
    // --drag takes two torques in mN·m at 10,000 RPM. The first grows with the speed, so 0.010 N·m
    // is divided by the angular speed; the second grows with its square, so 0.001 N·m is divided
    // by the square.
    d.flywheelDrag = 0.010 / sim::kOmegaAt10kRpm;
    d.flywheelWindage = 0.001 / (sim::kOmegaAt10kRpm * sim::kOmegaAt10kRpm);
    d.windingHeatCapacity = 30;
    d.windingThermalResistance = 2;
    d.noLoadCurrentPerKrpm = 0.05;
    // --flywheel-set has fields of its own, apart from the flywheel the physics use:
    // flywheelRadiusMm and flywheelWeightG keep their defaults here.
    d.settingsRadiusMm = 50;
    d.settingsWeightG = 600;
    d.startRpm = 1000;
    params.coastTo = 0.5;
    EXPECT_EQ(readFile(file), simtest::collectRun(params).bytes);
    std::ifstream in(summary);
    // The inner parentheses are needed: without them C++ reads the line as the declaration of a
    // function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\"peak_power_W\": null"), std::string::npos) << text; // never full
    // The comma is part of the search, so that 10000 or 1000.5 would not match. No --motor was
    // given, so this is the default Kv.
    EXPECT_NE(text.find("\"kv_rpm_per_V\": 1000,"), std::string::npos) << text;
}

TEST_F(SimCommand, CaptureOfGivenSecondsGoesOnPastTheEndOfARun) {
    fs::path file = m_dir / "long.bin";
    ASSERT_EQ(run({"--capture", file.string(), "--seconds", "100"}), 0);
    sim::SimulatorParams params;
    // 100 s is longer than one run, so the simulator has to begin again instead of ending.
    params.repeat = true;
    sim::Simulator simulator(params);
    std::vector<std::uint8_t> expected;
    // One step is 10 ms, so 100 s are 10,000 steps.
    for (int i = 0; i < 10'000; ++i) {
        sim::SimStep step = simulator.step();
        expected.insert(expected.end(), step.bytes.begin(), step.bytes.end());
    }
    EXPECT_EQ(readFile(file), expected);
}

TEST_F(SimCommand, CaptureEndsInTheMiddleOfAFrameWhenTheConnectionDrops) {
    fs::path file = m_dir / "dropped.bin";
    ASSERT_EQ(run({"--capture", file.string(), "--drop-after", "3"}), 0);
    std::vector<std::uint8_t> bytes = readFile(file);
    sim::SimulatorParams params;
    params.faults.dropAfterSeconds = 3;
    EXPECT_EQ(bytes, simtest::collectRun(params).bytes);
    // A frame is 13 bytes and no noise was asked for, so whole frames alone would leave no
    // remainder.
    EXPECT_NE(bytes.size() % 13, 0u);
}

TEST_F(SimCommand, CaptureIntoAFolderThatDoesNotExistFails) {
    EXPECT_EQ(run({"--capture", (m_dir / "no" / "such" / "run.bin").string()}), 1);
}

// A serial device stands in as the pseudo-terminal slave the test holds; the controller's bytes
// arrive at the master exactly as the simulator made them.
TEST_F(SimCommand, DeviceModeStreamsTheSimulatorsBytesToTheDevice) {
    tx9test::Pty line;
    // The command returns before the master side is read, so what it sent has to wait in the line.
    // 0.3 s is 30 steps: 30 measurement frames and the settings frame at the start, 403 bytes in
    // all.
    ASSERT_EQ(run({"--device", line.slavePath(), "--seconds", "0.3", "--seed", "4"}), 0);
    sim::SimulatorParams params;
    params.seed = 4;
    sim::Simulator simulator(params);
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 30; ++i) {
        sim::SimStep step = simulator.step();
        expected.insert(expected.end(), step.bytes.begin(), step.bytes.end());
    }
    EXPECT_EQ(line.readAvailable(), expected);
}

TEST_F(SimCommand, DeviceThatCannotBeOpenedFails) {
    EXPECT_EQ(run({"--device", (m_dir / "ttyNone").string(), "--seconds", "1"}), 1);
}

// The whole road on the command line: `tx9 sim --capture`, then `tx9 replay` of that capture.
TEST_F(SimCommand, CapturedRunReplaysToAReportOfEveryTakenFrame) {
    fs::path file = m_dir / "run.bin";
    std::string tool = TX9_TOOL;
    // The paths stand in single quotes so that the shell keeps a folder name with spaces as one
    // argument.
    std::string capture = tool + " sim --capture '" + file.string() +
                          "' --seed 11 --garbage --stray --bad-end 2>/dev/null";
    ASSERT_EQ(std::system(capture.c_str()), 0);
    // Standard error goes into the same file, so a message printed ahead of the status would
    // become the first line and fail the comparison below.
    std::string replay = tool + " replay '" + file.string() + "' --app-dir '" + m_dir.string() +
                         "' > '" + (m_dir / "status.txt").string() + "' 2>&1";
    EXPECT_EQ(std::system(replay.c_str()), 0);
    std::ifstream status(m_dir / "status.txt");
    std::string line;
    std::getline(status, line);
    EXPECT_EQ(line, "Now Ready");

    // The faults must match the flags of the capture command; --pause was not given, so
    // pauseChance keeps its default.
    sim::SimulatorParams params;
    params.seed = 11;
    params.faults.garbageChance = sim::FaultParams::kGarbageChance;
    params.faults.strayChance = sim::FaultParams::kStrayChance;
    params.faults.badEndChance = sim::FaultParams::kBadEndChance;
    // The report holds the frames the receiving side takes, not all that were sent, so the count
    // comes from acceptedMeasurements.
    std::size_t taken = simtest::acceptedMeasurements(simtest::collectRun(params)).size();
    EXPECT_EQ(simtest::reportData((m_dir / "save.csv").string()).size(), taken);
}

// `tx9 sim --pty` as the operator runs it: the path on the first line, frames on that path, and
// a terminate signal ends it at once with success.
TEST_F(SimCommand, PtyModePrintsThePathStreamsAndEndsOnTerminate) {
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child writes its standard output into the pipe; it has no use for the read end and
    // closes it.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string tool = TX9_TOOL;
    std::vector<std::string> args = {tool, "sim", "--pty", "--seconds", "60"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the tool must be given as a path. The child gets the
    // environment of the test.
    int spawned = ::posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv.data(), environ);
    // The parent then closes its own copy of the write end. If it stayed open, the read loop below
    // would wait for ever when the child ends without printing a line.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    ASSERT_EQ(spawned, 0);

    std::string path;
    char c = 0;
    // Reads one byte at a time up to the line end, and does not wait for the end of the output,
    // which would come only when the child exits.
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n')
        path += c;
    ::close(pipeFds[0]);
    // A failure here must not return from the test: the child would run on for its 60 s and nobody
    // would collect it. Hence EXPECT, and the check for an empty path.
    EXPECT_EQ(c, '\n');
    if (!path.empty()) {
        simtest::SlaveReader reader(path);
        EXPECT_GE(reader.frames(10).size(), 10u) << "no frames on " << path;
    }

    auto before = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The child was asked for 60 s, so an end within 2 s shows that the signal stopped it and not
    // the end of its time.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    // A process killed by SIGTERM's default action has not exited in this sense; the command has
    // to catch the signal and return by itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
