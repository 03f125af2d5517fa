/*
 * Checks the throttle curve and the bench physics against rules that follow from the parameters,
 * not against recorded numbers. The plain tests build a profile or a model and ask it directly.
 * The fixture's tests share one simulated run, made before the first of them and read by the rest,
 * so they must leave it unchanged. They look up moments in it by time, or walk its states in
 * order, and compare speed, voltage and current with limits taken from the default parameters.
 */
#include "collected_run.h"
#include "sim/dyno_model.h"
#include "sim/throttle_profile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using sim::DynoState;

TEST(ThrottleProfile, RampsFromNeutralToFullAndBack) {
    sim::ThrottleProfile p{1.0, 2.0, 3.0, 4.0};
    EXPECT_EQ(p.throttleAt(-1.0), 0.0);
    EXPECT_EQ(p.throttleAt(0.5), 0.0);
    EXPECT_DOUBLE_EQ(p.throttleAt(2.0), 0.5);
    EXPECT_EQ(p.throttleAt(3.0), 1.0);
    EXPECT_EQ(p.throttleAt(5.9), 1.0);
    EXPECT_DOUBLE_EQ(p.throttleAt(8.0), 0.5);
    EXPECT_EQ(p.throttleAt(10.0), 0.0);
    EXPECT_EQ(p.throttleAt(100.0), 0.0);
    EXPECT_EQ(p.poweredDuration(), 10.0);
}

// A disc's inertia is half its mass times its radius squared, in kg and m: 500 g and 50 mm give
// 0.5 * 0.5 * 0.0025 = 0.000625 kg m². A missed unit conversion would show here.
TEST(DynoModel, FlywheelIsASolidDisc) {
    sim::DynoParams p;
    p.flywheelRadiusMm = 50.0;
    p.flywheelWeightG = 500.0;
    EXPECT_DOUBLE_EQ(sim::DynoModel(p).inertia(), 0.5 * 0.5 * 0.05 * 0.05);
}

// The default run, sampled every 10 ms, as the bench goes through it.
class DefaultRun : public ::testing::Test {
protected:
    // Simulating a whole run is done once for the suite, not once per test.
    static void SetUpTestSuite() { s_run = new simtest::CollectedRun(simtest::collectRun({})); }
    static void TearDownTestSuite() { delete s_run; }
    // Gives the first state at or after t. The 1e-9 lets a sample whose time was rounded slightly
    // below t still count; without it the lookup could slip to the next 10 ms step. Past the end
    // it records a failure and hands back the last state, so the calling test can go on.
    static const DynoState& at(double t) {
        auto it = std::find_if(s_run->states.begin(), s_run->states.end(),
                               [t](const DynoState& s) { return s.time >= t - 1e-9; });
        EXPECT_NE(it, s_run->states.end()) << "no state at " << t << " s";
        return it == s_run->states.end() ? s_run->states.back() : *it;
    }
    // Limits are read from the default parameters the run was made with, so they move along when a
    // default changes.
    static const sim::DynoParams& params() { return kParams; }
    static simtest::CollectedRun* s_run;
    static inline const sim::DynoParams kParams{};
};
simtest::CollectedRun* DefaultRun::s_run = nullptr;

TEST_F(DefaultRun, StandsStillUntilTheThrottleOpens) {
    const DynoState& s = at(params().throttle.idle - 0.01);
    EXPECT_EQ(s.rpm, 0.0);
    EXPECT_EQ(s.batteryCurrent, 0.0);
    EXPECT_EQ(s.busVoltage, params().openCircuitVoltage);
}

TEST_F(DefaultRun, SpeedRisesUnderThrottleAndLevelsOffBelowNoLoadSpeed) {
    const sim::ThrottleProfile& p = params().throttle;
    double fullStart = p.idle + p.rampUp;
    double fullEnd = fullStart + p.hold;
    double previous = 0.0;
    // Stops 1 s into full throttle, because each sample must be strictly faster than the one
    // before, which no longer holds once the speed levels off.
    for (double t = p.idle + 0.1; t <= fullStart + 1.0; t += 0.1) {
        EXPECT_GT(at(t).rpm, previous) << "at " << t << " s";
        previous = at(t).rpm;
    }
    double late = at(fullEnd - 0.01).rpm;
    EXPECT_NEAR(at(fullEnd - 1.0).rpm, late, late * 0.002) << "speed still changing at full";
    // kv times the open-circuit voltage is the no-load speed; load and voltage sag must keep the
    // motor below it.
    EXPECT_LT(late, params().kv * params().openCircuitVoltage);
    EXPECT_GT(late, 0.8 * params().kv * params().openCircuitVoltage);
}

TEST_F(DefaultRun, CoastsDownToRestAfterTheThrottleCloses) {
    double neutral = params().throttle.poweredDuration();
    double previous = at(neutral - params().throttle.rampDown).rpm;
    bool stopped = false;
    for (const DynoState& s : s_run->states) {
        if (s.time <= neutral - params().throttle.rampDown)
            continue;
        // Equal speeds pass, since the flywheel stays at 0 once it has stopped.
        ASSERT_LE(s.rpm, previous) << "speed rose after full throttle at " << s.time << " s";
        if (s.time >= neutral) {
            EXPECT_EQ(s.batteryCurrent, 0.0) << "current while coasting at " << s.time << " s";
        }
        previous = s.rpm;
        stopped = stopped || s.rpm == 0.0;
    }
    EXPECT_TRUE(stopped);
    double duration = s_run->states.back().time;
    EXPECT_GT(duration, 20.0);
    EXPECT_LT(duration, 90.0);
}

TEST_F(DefaultRun, VoltageSagsWithCurrent) {
    double peakCurrent = 0.0;
    for (const DynoState& s : s_run->states) {
        EXPECT_NEAR(s.busVoltage,
                    params().openCircuitVoltage - params().internalResistance * s.batteryCurrent,
                    1e-9);
        peakCurrent = std::max(peakCurrent, s.batteryCurrent);
    }
    EXPECT_GT(peakCurrent, 10.0);
    auto lowest = std::min_element(
        s_run->states.begin(), s_run->states.end(),
        [](const DynoState& a, const DynoState& b) { return a.busVoltage < b.busVoltage; });
    // With the voltage falling linearly as current rises, the lowest voltage must belong to the
    // state with the highest current.
    EXPECT_EQ(lowest->batteryCurrent, peakCurrent);
    EXPECT_LT(lowest->busVoltage, params().openCircuitVoltage - 0.5);
}

// The battery delivers at least what the flywheel gains: input power never falls below the
// rate of change of the flywheel's kinetic energy.
TEST_F(DefaultRun, FlywheelNeverGainsMoreEnergyThanTheBatteryGives) {
    const double inertia = sim::DynoModel(params()).inertia();
    const double radPerRpm = 2.0 * 3.141592653589793 / 60.0;
    // Each pair of neighbouring states is judged alone: kinetic energy gained against the mean of
    // the two input powers times the step. The 0.05 J allowance therefore applies per step, which
    // over 10 ms amounts to 5 W.
    for (std::size_t i = 1; i < s_run->states.size(); ++i) {
        const DynoState& a = s_run->states[i - 1];
        const DynoState& b = s_run->states[i];
        double gained =
            0.5 * inertia * (std::pow(b.rpm * radPerRpm, 2) - std::pow(a.rpm * radPerRpm, 2));
        double given = 0.5 * (a.busVoltage * a.batteryCurrent + b.busVoltage * b.batteryCurrent) *
                       (b.time - a.time);
        EXPECT_LE(gained, given + 0.05) << "at " << b.time << " s";
    }
}

// Doubling the weight at the same radius doubles the inertia. The 250 steps cover 2.5 s, which
// must reach past the default idle time: were the throttle still closed, both speeds would be 0
// and both checks would fail.
TEST(DynoModel, HeavierFlywheelSpinsUpMoreSlowly) {
    sim::DynoParams light;
    sim::DynoParams heavy;
    heavy.flywheelWeightG = 2 * light.flywheelWeightG;
    sim::DynoModel a(light);
    sim::DynoModel b(heavy);
    for (int i = 0; i < 250; ++i) {
        a.advance(0.01);
        b.advance(0.01);
    }
    EXPECT_GT(a.state().rpm, b.state().rpm);
    EXPECT_GT(b.state().rpm, 0.0);
}

} // namespace
