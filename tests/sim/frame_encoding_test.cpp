/*
 * Checks that the simulator's frame encoder and the program's frame decoder agree on what the 13
 * bytes mean. Fixed cases pin the exact bytes for run times and settings, and the values that must
 * be refused. The last test then simulates whole runs, cuts each frame out of the byte stream at
 * its recorded offset, decodes it and compares every field with the values the simulator kept
 * beside the frame.
 */
#include "collected_run.h"
#include "device/device_frame.h"
#include "numbers/decimal.h"
#include "sim/frame_encoding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

namespace {

using sim::FrameBytes;
using sim::MeasurementValues;
using sim::SentFrame;

// Needs 13 bytes from offset on, so callers must first know that the frame was sent in full.
device::DeviceFrame decode(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
    device::DeviceFrame frame;
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), 13, frame.bytes.begin());
    return frame;
}

// Builds the exact decimal steps / 10^scale, so scaled(1234, 2) is 12.34. The sign is passed
// separately because the magnitude is unsigned.
numbers::Decimal scaled(std::int64_t steps, int scale) {
    return numbers::Decimal::fromParts(
        steps < 0, static_cast<numbers::Uint128>(steps < 0 ? -steps : steps), scale);
}

struct TicksCase {
    std::int32_t ticks;
    std::array<std::uint8_t, 3> bytes;
};

// The three bytes weigh 4096, 256 and 1, so 4660 is 1 * 4096 + 2 * 256 + 52. As the middle byte
// can count past 4096, some times have several spellings: 4096 would also fit as 00 10 00. The
// table demands the largest possible first byte. Once that is stuck at 255, the other two take the
// remainder, up to 255 * 4096 + 65535 = 1'110'015.
TEST(FrameEncoding, PutsRunTimeTicksIntoTheOverlappingByteWeights) {
    const TicksCase cases[] = {
        {4660, {0x01, 0x02, 0x34}},      {4096, {0x01, 0x00, 0x00}},
        {4095, {0x00, 0x0F, 0xFF}},      {1'044'479, {0xFE, 0x0F, 0xFF}},
        {1'044'480, {0xFF, 0x00, 0x00}}, {1'110'015, {0xFF, 0xFF, 0xFF}},
        {0, {0x00, 0x00, 0x00}},
    };
    for (const TicksCase& c : cases) {
        MeasurementValues m;
        m.ticks = c.ticks;
        FrameBytes f = sim::encodeMeasurement(m);
        EXPECT_EQ(f[2], c.bytes[0]) << "T=" << c.ticks;
        EXPECT_EQ(f[3], c.bytes[1]) << "T=" << c.ticks;
        EXPECT_EQ(f[4], c.bytes[2]) << "T=" << c.ticks;
        device::DeviceFrame d;
        d.bytes = f;
        EXPECT_EQ(d.ticks(), c.ticks);
    }
}

// Both sides of the range must throw, as the bytes have no room for a larger count or a sign.
TEST(FrameEncoding, RefusesTicksBeyondWhatTheFrameCarries) {
    MeasurementValues m;
    m.ticks = sim::kMaxTicks + 1;
    EXPECT_THROW(sim::encodeMeasurement(m), std::out_of_range);
    m.ticks = -1;
    EXPECT_THROW(sim::encodeMeasurement(m), std::out_of_range);
}

TEST(FrameEncoding, LaysOutSettingsFrameAsTheControllerSendsIt) {
    sim::SettingsValues s;
    s.radiusTenthsMm = 300;
    s.weightTenthsG = 1000;
    s.neutralSteps = 30;
    s.intervalSteps = 2;
    s.fullSteps = 40;
    // Radius and weight go high byte first: 300 is 0x012C and 1000 is 0x03E8. The timings take one
    // byte each.
    const FrameBytes expected = {0xD9, 0xAB, 0, 0x01, 0x2C, 0x03, 0xE8, 0, 30, 2, 40, 80, 250};
    EXPECT_EQ(sim::encodeSettings(s), expected);
}

// Every frame of whole runs, clean and with line faults, decodes to what it was meant to say.
TEST(FrameEncoding, EveryFrameOfAWholeRunDecodesToWhatItMeantToSend) {
    for (std::uint64_t seed : {1u, 7u, 12345u}) {
        for (bool faults : {false, true}) {
            sim::SimulatorParams params =
                faults ? simtest::allLineFaults(seed) : sim::SimulatorParams{};
            // The clean parameters do not carry the seed yet, so it is set here for both cases.
            params.seed = seed;
            simtest::CollectedRun run = simtest::collectRun(params);
            // Guards against a run so short that the loop below would prove little.
            ASSERT_GT(run.frames.size(), 1000u);
            for (const SentFrame& sent : run.frames) {
                SCOPED_TRACE(::testing::Message() << "seed " << seed << " faults " << faults
                                                  << " frame at byte " << sent.offset);
                // Must come before decoding, which would otherwise read past the bytes of a frame
                // that was cut off.
                ASSERT_TRUE(sent.complete());
                device::DeviceFrame d = decode(run.bytes, sent.offset);
                EXPECT_EQ(d.bytes[0], 0xD9);
                EXPECT_EQ(d.bytes[1], 0xAB);
                if (sent.kind == SentFrame::Kind::Measurement) {
                    const MeasurementValues& m = sent.measurement;
                    EXPECT_EQ(d.kind(), device::DeviceFrame::Kind::Measurement);
                    EXPECT_EQ(d.kindByte(), m.kind);
                    // Compared with the end byte recorded for this frame, not with a constant, so
                    // the check also holds when line faults are on.
                    EXPECT_EQ(d.endByte(), m.end);
                    EXPECT_EQ(d.ticks(), m.ticks);
                    // A tick is 10 ms, so 4660 ticks read as 46.6 s.
                    EXPECT_EQ(d.runTime().value(), m.ticks / 100.0);
                    EXPECT_EQ(d.voltage(), scaled(m.centivolts, 2));
                    EXPECT_EQ(d.current(), scaled(m.deciamps, 1));
                    // Speed travels in whole hundreds: 45 means 4500 RPM.
                    EXPECT_EQ(d.rpm(), scaled(std::int64_t{m.rpmHundreds} * 100, 0));
                } else {
                    const sim::SettingsValues& s = sent.settings;
                    EXPECT_EQ(d.kind(), device::DeviceFrame::Kind::Settings);
                    EXPECT_EQ(d.endByte(), s.end);
                    EXPECT_EQ(d.radius().value(), s.radiusTenthsMm / 10.0);
                    EXPECT_EQ(d.weight().value(), s.weightTenthsG / 10.0);
                    // Neutral and full timing count in steps of 50, the interval in steps of 10:
                    // 30 steps give 1500, 2 give 20.
                    EXPECT_EQ(d.neutralTiming().value(), 50.0 * s.neutralSteps);
                    EXPECT_EQ(d.fullTiming().value(), 50.0 * s.fullSteps);
                    EXPECT_EQ(d.interval().value(), 10.0 * s.intervalSteps);
                }
            }
        }
    }
}

} // namespace
