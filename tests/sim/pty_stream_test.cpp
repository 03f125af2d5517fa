#include "sim/pseudo_terminal.h"
#include "sim/pty_stream.h"
#include "sim/unclaimed_pty.h"
#include "slave_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using simtest::SlaveReader;

std::vector<sim::FrameBytes> measurementsOf(const std::vector<sim::FrameBytes>& frames) {
    std::vector<sim::FrameBytes> out;
    for (const sim::FrameBytes& f : frames)
        if (simtest::isMeasurement(f))
            out.push_back(f);
    return out;
}

TEST(PtyStream, StreamsFramesInOrderToWhoeverOpensTheSlaveAndStopsPromptly) {
    sim::PtyStream stream(5);
    EXPECT_TRUE(stream.slavePath().empty());
    stream.start();
    ASSERT_FALSE(stream.slavePath().empty());

    {
        SlaveReader reader(stream.slavePath());
        std::vector<sim::FrameBytes> m = measurementsOf(reader.frames(20));
        ASSERT_GE(m.size(), 10u) << "frames from " << stream.slavePath();
        for (std::size_t i = 1; i < m.size(); ++i)
            EXPECT_EQ(simtest::ticksOf(m[i]), simtest::ticksOf(m[i - 1]) + 1)
                << "a byte was lost or changed on the line";
    }
    {
        // The port closed and opened again (Stop, then Start): the stream goes on.
        SlaveReader again(stream.slavePath());
        EXPECT_GE(measurementsOf(again.frames(5)).size(), 5u);
    }

    auto before = Clock::now();
    stream.stop();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
}

// Each program that opens the slave (a Start) gets the run from its beginning: nothing left on
// the line from the one before (each reader leaves bytes unread when it lets go), then the
// settings frame and the run time from 0 at rest. The readers stay for different lengths, so
// each lets go at another point of the run.
TEST(PtyStream, EveryProgramThatOpensTheSlaveGetsTheRunFromItsStart) {
    sim::PtyStream stream(5);
    stream.start();
    EXPECT_FALSE(stream.listening());
    for (std::size_t stay : {40u, 120u, 15u}) {
        {
            SlaveReader reader(stream.slavePath());
            std::vector<sim::FrameBytes> frames = reader.frames(stay);
            ASSERT_GE(frames.size(), 2u) << "reader staying for " << stay;
            EXPECT_TRUE(stream.listening());
            EXPECT_EQ(reader.bytes()[0], 0xD9) << "bytes before the first frame";
            EXPECT_EQ(frames[0][11], sim::kKindSettings) << "reader staying for " << stay;
            ASSERT_TRUE(simtest::isMeasurement(frames[1]));
            EXPECT_EQ(simtest::ticksOf(frames[1]), 0) << "reader staying for " << stay;
            EXPECT_EQ(frames[1][9] * 256 + frames[1][10], 0) << "flywheel not at rest";
            ASSERT_TRUE(reader.leaveBytesUnread());
        }
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (stream.listening() && Clock::now() < deadline)
            std::this_thread::yield();
        ASSERT_FALSE(stream.listening()) << "the controller never saw the reader let go";
    }
    stream.stop();
}

TEST(PtyStream, SlaveIsRawBeforeTheProgramOpensIt) {
    sim::PtyStream stream;
    stream.start();
    int fd = ::open(stream.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(::tcgetattr(fd, &tio), 0);
    ::close(fd);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(tio.c_iflag & (ICRNL | IXON | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
}

TEST(PtyStream, StopsPromptlyWhenNobodyEverListenedAndAcceptsRepeatedCalls) {
    sim::PtyStream idle;
    idle.stop();
    sim::PtyStream stream;
    stream.start();
    stream.start();
    auto before = Clock::now();
    stream.stop();
    stream.stop();
    EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(500));
}

TEST(PtyStream, DroppedConnectionHangsUpTheLine) {
    sim::SimulatorParams params;
    params.faults.dropAfterSeconds = 0.3;
    sim::PtyStream stream(params);
    stream.start();
    SlaveReader reader(stream.slavePath());
    auto before = Clock::now();
    std::vector<sim::FrameBytes> frames = reader.frames(1000, std::chrono::seconds(8));
    // The reader stops at the hang-up, long before a thousand frames or the time limit.
    EXPECT_LT(Clock::now() - before, std::chrono::seconds(4));
    EXPECT_LT(measurementsOf(frames).size(), 100u);
    stream.stop();
}

} // namespace

// A killed or slow program's lock file on a pseudo-terminal number must not fail the next port
// opened on a fresh pseudo-terminal of that number: such numbers are passed over.
TEST(PseudoTerminal, PassesOverANumberThatALockFileStillClaims) {
    int master = -1;
    int slave = -1;
    std::string freed;
    ASSERT_EQ(sim::openUnclaimedPty(master, slave, freed), 0);
    ::close(slave);
    ::close(master);
    std::string name = freed.substr(5);
    std::replace(name.begin(), name.end(), '/', '_');
    const std::string lock = "/tmp/LCK.." + name;
    { std::ofstream(lock) << "1\n"; }
    ASSERT_TRUE(sim::serialLockClaims(freed));

    const sim::PseudoTerminal fresh = sim::openRawPseudoTerminal();
    ::close(fresh.master);
    std::remove(lock.c_str());
    EXPECT_NE(fresh.slavePath, freed);
    EXPECT_FALSE(sim::serialLockClaims(fresh.slavePath));
}

// The lock file of a program that was killed (its process is gone) claims nothing.
TEST(PseudoTerminal, ALockFileOfAProcessThatIsGoneClaimsNothing) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const std::string device = "/dev/tx9-test-gone-" + std::to_string(::getpid());
    const std::string lock = "/tmp/LCK..tx9-test-gone-" + std::to_string(::getpid());
    { std::ofstream(lock) << child << "\nlive_harness\n"; }
    EXPECT_FALSE(sim::serialLockClaims(device));
    { std::ofstream(lock) << ::getpid() << "\n"; }
    EXPECT_TRUE(sim::serialLockClaims(device)) << "a live process's lock claims the device";
    { std::ofstream(lock) << "not a number\n"; }
    EXPECT_TRUE(sim::serialLockClaims(device)) << "a lock it cannot read is taken as a claim";
    std::remove(lock.c_str());
}
