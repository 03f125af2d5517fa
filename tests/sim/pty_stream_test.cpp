#include "sim/pty_stream.h"
#include "slave_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <termios.h>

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
