/*
 * Steps the simulator in memory and checks its frames against the raw bytes, the model's state and
 * the truth rows, without files or devices. Most tests let collectRun gather a whole run; those
 * about dropping, repeating, starting over and the truth call step() themselves. A step stands for
 * 10 ms and yields one measurement frame, with a settings frame once in 100 steps. Tests that
 * compare two runs pair their frames by index, so they first make sure that both have the same
 * number.
 */
#include "collected_run.h"
#include "sim/simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

using sim::SentFrame;
using sim::SimulatorParams;
using simtest::CollectedRun;
using simtest::collectRun;

// The pointers lead into run.frames, so the run must outlive the result and its frames must not be
// changed meanwhile; do not pass a temporary.
std::vector<const SentFrame*> measurements(const CollectedRun& run) {
    std::vector<const SentFrame*> out;
    for (const SentFrame& f : run.frames)
        if (f.kind == SentFrame::Kind::Measurement)
            out.push_back(&f);
    return out;
}

TEST(Simulator, SendsAMeasurementFrameEveryStepWithTicksCountingFromZero) {
    CollectedRun run = collectRun({});
    std::vector<const SentFrame*> m = measurements(run);
    // One frame for each state the run went through. It also keeps a wrong count from being
    // reported as a wrong tick.
    ASSERT_EQ(m.size(), run.states.size());
    for (std::size_t i = 0; i < m.size(); ++i)
        ASSERT_EQ(m[i]->measurement.ticks, static_cast<std::int32_t>(i));
}

TEST(Simulator, SendsSettingsFirstAndThenOnceASecond) {
    CollectedRun run = collectRun({});
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(run.frames.front().kind, SentFrame::Kind::Settings);
    EXPECT_EQ(run.frames.front().offset, 0u);
    // Starting at -1 lets the settings frame before the first measurement pass the same check as
    // the later ones: -1 + 1 is 0, and after T=99 it is 100.
    std::int32_t lastTicks = -1;
    int settingsSeen = 0;
    for (const SentFrame& f : run.frames) {
        if (f.kind == SentFrame::Kind::Measurement) {
            lastTicks = f.measurement.ticks;
            continue;
        }
        EXPECT_EQ((lastTicks + 1) % 100, 0) << "settings frame after T=" << lastTicks;
        EXPECT_EQ(f.settings.radiusTenthsMm, 500);
        EXPECT_EQ(f.settings.weightTenthsG, 5000);
        EXPECT_EQ(f.settings.neutralSteps, 30);
        EXPECT_EQ(f.settings.fullSteps, 40);
        EXPECT_EQ(f.settings.intervalSteps, 2);
        ++settingsSeen;
    }
    // Rounds up, since a second that has only begun already has its settings frame: 250 steps give
    // (250 + 99) / 100 = 3, sent before T=0, 100 and 200.
    EXPECT_EQ(settingsSeen, static_cast<int>((run.states.size() + 99) / 100));
}

TEST(Simulator, MixesBothMeasurementKindsAlsoAmongTheFramesTakenAt20Ms) {
    CollectedRun run = collectRun({});
    std::set<int> all;
    std::set<int> even;
    for (const SentFrame* f : measurements(run)) {
        all.insert(f->measurement.kind);
        // Even ticks are the frames 20 ms apart. If the two kinds simply took turns, these would
        // all be of one kind.
        if (f->measurement.ticks % 2 == 0)
            even.insert(f->measurement.kind);
    }
    EXPECT_EQ(all, (std::set<int>{64, 96}));
    EXPECT_EQ(even, (std::set<int>{64, 96}));
}

TEST(Simulator, SameSeedSameBytesAndTheSeedLeavesThePhysicsAlone) {
    CollectedRun a = collectRun({});
    CollectedRun b = collectRun({});
    EXPECT_EQ(a.bytes, b.bytes);
    SimulatorParams other;
    other.seed = 99;
    CollectedRun c = collectRun(other);
    // The bytes must differ with the seed, while the speeds and voltages below stay equal.
    EXPECT_NE(a.bytes, c.bytes);
    ASSERT_EQ(a.frames.size(), c.frames.size());
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
        EXPECT_EQ(a.frames[i].measurement.rpmHundreds, c.frames[i].measurement.rpmHundreds);
        EXPECT_EQ(a.frames[i].measurement.centivolts, c.frames[i].measurement.centivolts);
    }
}

TEST(Simulator, FaultsDoNotChangeWhatTheFramesSay) {
    CollectedRun clean = collectRun({});
    SimulatorParams noisy = simtest::allLineFaults(1);
    // A pause makes the ticks jump, so with pauses frame i of one run would no longer be the same
    // moment as frame i of the other.
    noisy.faults.pauseChance = 0.0;
    CollectedRun faulty = collectRun(noisy);
    ASSERT_EQ(clean.frames.size(), faulty.frames.size());
    for (std::size_t i = 0; i < clean.frames.size(); ++i) {
        EXPECT_EQ(clean.frames[i].measurement.ticks, faulty.frames[i].measurement.ticks);
        EXPECT_EQ(clean.frames[i].measurement.kind, faulty.frames[i].measurement.kind);
        EXPECT_EQ(clean.frames[i].measurement.rpmHundreds,
                  faulty.frames[i].measurement.rpmHundreds);
    }
    EXPECT_GT(faulty.bytes.size(), clean.bytes.size());
}

TEST(Simulator, NoiseAndStrayBytesNeverFormAHeaderOutsideAFrame) {
    for (std::uint64_t seed = 1; seed <= 5; ++seed) {
        CollectedRun run = collectRun(simtest::allLineFaults(seed));
        // Marks the bytes that belong to frames. Inside a frame the header's two bytes may turn up
        // by chance as values, so only positions between frames are judged.
        std::vector<bool> inFrame(run.bytes.size(), false);
        for (const SentFrame& f : run.frames)
            std::fill_n(inFrame.begin() + static_cast<std::ptrdiff_t>(f.offset), f.length, true);
        std::size_t between = 0;
        for (std::size_t i = 0; i + 1 < run.bytes.size(); ++i) {
            if (inFrame[i])
                continue;
            ++between;
            // The second byte may already be the first of a frame. A stray 0xD9 right before a
            // header is allowed, because 0xD9 and not 0xAB follows it.
            ASSERT_FALSE(run.bytes[i] == 0xD9 && run.bytes[i + 1] == 0xAB)
                << "seed " << seed << ": false header at byte " << i;
        }
        // Without enough noise between the frames the check above would pass without having tested
        // anything.
        EXPECT_GT(between, 1000u) << "seed " << seed;
    }
}

TEST(Simulator, FaultsShowUpAsOrdered) {
    CollectedRun run = collectRun(simtest::allLineFaults(3));
    int badEnds = 0;
    std::int32_t previous = -1;
    int jumps = 0;
    for (const SentFrame& f : run.frames) {
        std::uint8_t end =
            f.kind == SentFrame::Kind::Measurement ? f.measurement.end : f.settings.end;
        // The end byte is the last of the 13, at offset 12, and the record of the frame must agree
        // with what was really sent, also when it is wrong.
        EXPECT_EQ(run.bytes[f.offset + 12], end);
        // The comparison counts as 1 when the end byte is not the regular 250.
        badEnds += end != 250;
        if (f.kind == SentFrame::Kind::Measurement) {
            // Ticks normally rise by one; a step from 41 to 45, for example, counts as a pause.
            // The first measurement has nothing before it and is skipped.
            jumps += previous >= 0 && f.measurement.ticks > previous + 1;
            previous = f.measurement.ticks;
        }
    }
    EXPECT_GT(badEnds, 0);
    EXPECT_GT(jumps, 0) << "no pause in the run";
    bool stray = false;
    // A frame at offset 0 has no byte before it, so the offset is tested first.
    for (const SentFrame& f : run.frames)
        stray = stray || (f.offset > 0 && run.bytes[f.offset - 1] == 0xD9);
    EXPECT_TRUE(stray);
}

TEST(Simulator, StartingOverSendsWhatANewSimulatorSends) {
    sim::SimulatorParams params = simtest::allLineFaults(6);
    params.repeat = true;
    sim::Simulator used(params);
    // 700 steps move the model and use up random numbers, so startOver has to put both back for
    // the bytes to agree.
    for (int i = 0; i < 700; ++i)
        used.step();
    used.startOver();
    sim::Simulator fresh(params);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(used.step().bytes, fresh.step().bytes) << "step " << i << " after starting over";
    EXPECT_EQ(used.model().state().rpm, fresh.model().state().rpm);
}

TEST(Simulator, DroppedConnectionCutsAFrameAndSendsNothingMore) {
    SimulatorParams params;
    params.faults.dropAfterSeconds = 2.5;
    sim::Simulator simulator(params);
    sim::SimStep step;
    int steps = 0;
    // Counts the steps before the drop; the step that reports it is not counted. 2.5 s at 10 ms a
    // step give 250.
    while (!(step = simulator.step()).connectionDropped)
        ++steps;
    EXPECT_EQ(steps, 250);
    // The step of the drop is T=250, which is no full second, so a measurement frame is the only
    // one in it.
    ASSERT_EQ(step.frames.size(), 1u);
    EXPECT_FALSE(step.frames[0].complete());
    // The frame's length counts the bytes that were sent, and its offset counts from the start of
    // this step's bytes; nothing follows the cut.
    EXPECT_EQ(step.bytes.size(), step.frames[0].offset + step.frames[0].length);
    EXPECT_TRUE(simulator.connectionDropped());
    sim::SimStep after = simulator.step();
    EXPECT_TRUE(after.connectionDropped);
    EXPECT_TRUE(after.bytes.empty());
}

TEST(Simulator, RepeatsTheRunWhenAskedAndStaysWithinTheFrameRange) {
    SimulatorParams params;
    params.repeat = true;
    sim::Simulator simulator(params);
    double peak = 0.0;
    int rises = 0;
    double previous = 0.0;
    const int oneRun = static_cast<int>(collectRun({}).states.size());
    // One and a half runs are long enough to see a second start but not a third.
    for (int i = 0; i < oneRun + oneRun / 2; ++i) {
        sim::SimStep step = simulator.step();
        for (const SentFrame& f : step.frames)
            if (f.kind == SentFrame::Kind::Measurement) {
                peak = std::max(peak, f.measurement.rpmHundreds * 100.0);
                // The bound is strict, so that a value at the very top of a 16-bit count fails
                // too.
                EXPECT_LT(f.measurement.rpmHundreds, 65535);
                EXPECT_LT(f.measurement.deciamps, 65535);
            }
        double rpm = simulator.model().state().rpm;
        // Counts the moments the speed leaves exactly zero, so the model has to come to a full
        // rest before the second start can be seen.
        rises += previous == 0.0 && rpm > 0.0;
        previous = rpm;
    }
    EXPECT_EQ(rises, 2) << "the run did not start over";
    EXPECT_GT(peak, 10'000.0);
}

// The truth row of each measurement frame is the bench at the moment the frame sampled it: the
// run time it carries, the speed it rounds, the acceleration torque that moves the speed to the
// next frame's, and, while the motor freewheels, a loss torque that is all of what slows it.
TEST(Simulator, TruthDescribesTheBenchAtEveryMeasurementFrame) {
    sim::Simulator simulator;
    std::vector<sim::TruthRow> rows;
    std::vector<sim::MeasurementValues> sent;
    while (!simulator.runOver()) {
        sim::SimStep step = simulator.step();
        // Checked before the row is read, since reading an empty optional is undefined.
        ASSERT_TRUE(step.truth.has_value());
        rows.push_back(*step.truth);
        for (const SentFrame& f : step.frames)
            if (f.kind == SentFrame::Kind::Measurement)
                sent.push_back(f.measurement);
    }
    ASSERT_EQ(rows.size(), sent.size());
    const double inertia = simulator.model().inertia();
    constexpr double kRadPerRpm = 2.0 * 3.14159265358979323846 / 60.0;
    int freewheeling = 0;
    std::vector<double> exact;
    // All exact speeds are gathered first, because countFits gets the whole list and the index of
    // the frame.
    for (const sim::TruthRow& row : rows)
        exact.push_back(row.rpm);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].timeS, sent[i].ticks / 100.0);
        EXPECT_TRUE(simtest::countFits(exact, i, sent[i].rpmHundreds * 100.0))
            << "at " << rows[i].timeS << " s: " << sent[i].rpmHundreds * 100.0 << " RPM sent, "
            << rows[i].rpm << " RPM exact";
        // The frame rounds its voltage and current. Half a step of current (0.05 A) at 13 V and
        // half a step of voltage (0.005 V) at 200 A allow 0.65 + 1.0 = 1.65 W of difference.
        EXPECT_NEAR(rows[i].inputPowerW, sent[i].centivolts / 100.0 * sent[i].deciamps / 10.0,
                    0.05 * 13.0 + 0.005 * 200.0);
        if (i + 1 < rows.size() && rows[i + 1].rpm > 0) {
            // Over one 10 ms step the torque changes little; the step that comes to rest stops
            // short of it.
            const double stepRate = (rows[i + 1].rpm - rows[i].rpm) * kRadPerRpm / 0.01;
            // The mean of the torques at both ends of the step; dividing by 2000 halves the sum
            // and turns mN·m into N·m.
            const double torque = (rows[i].accelTorqueMNm + rows[i + 1].accelTorqueMNm) / 2000.0;
            // 2 percent of the torque, with a floor of 0.004 N·m for torques near zero.
            EXPECT_NEAR(stepRate * inertia, torque, 0.02 * std::abs(torque) + 0.004)
                << "at " << rows[i].timeS << " s";
        }
        // The simulator runs with default parameters, so a default profile tells when its throttle
        // has closed.
        const bool throttleClosed = rows[i].timeS >= sim::ThrottleProfile{}.poweredDuration();
        if (throttleClosed && rows[i].rpm > 0) {
            ++freewheeling;
            // With no drive left, the losses alone act on the flywheel, so the acceleration torque
            // is their negative.
            EXPECT_NEAR(rows[i].accelTorqueMNm, -rows[i].rundownLossTorqueMNm, 1e-9);
        }
        if (rows[i].rpm == 0) {
            EXPECT_EQ(rows[i].rundownLossTorqueMNm, 0.0);
        }
    }
    // Makes sure that more than a second of freewheeling was really compared.
    EXPECT_GT(freewheeling, 100);
}

} // namespace
