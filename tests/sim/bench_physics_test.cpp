// What the simulated bench does beyond the plain trapezoid on an ideal motor: the throttle
// profiles as the run shows them, the energy it accounts for, the winding's heating, the speed
// count a controller makes and the truth and its summary.
#include "collected_run.h"
#include "sim/dyno_model.h"
#include "sim/simulator.h"
#include "sim/throttle_profile.h"
#include "sim/truth.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;

// The planned throttle of profiles at chosen times.
TEST(ThrottleProfile, PlansPartialLevelsAndSeveralPulls) {
    struct Case {
        const char* name;
        sim::ThrottleProfile profile;
        std::vector<std::pair<double, double>> throttleAt; // time, throttle
        double poweredDuration;
    };
    sim::ThrottleProfile partial;
    partial.level = 0.6;
    sim::ThrottleProfile twoPulls;
    twoPulls.pulls = 2;
    twoPulls.gap = 2.0;
    sim::ThrottleProfile noRamps{0.5, 0.0, 2.0, 0.0};
    const std::vector<Case> cases = {
        {"partial", partial, {{0.5, 0.0}, {1.5, 0.3}, {4.0, 0.6}, {7.5, 0.3}, {9.0, 0.0}}, 8.0},
        // Pull 1 from 1 s to 8 s, the gap to 10 s, pull 2 from 10 s to 17 s.
        {"two pulls",
         twoPulls,
         {{1.5, 0.5}, {5.0, 1.0}, {7.5, 0.5}, {9.0, 0.0}, {10.5, 0.5}, {14.0, 1.0}, {18.0, 0.0}},
         17.0},
        {"steps without ramps", noRamps, {{0.49, 0.0}, {0.5, 1.0}, {2.49, 1.0}, {2.5, 0.0}}, 2.5},
    };
    for (const Case& c : cases) {
        for (const auto& [t, expected] : c.throttleAt)
            EXPECT_NEAR(c.profile.throttleAt(t), expected, 1e-12) << c.name << " at " << t << " s";
        EXPECT_DOUBLE_EQ(c.profile.poweredDuration(), c.poweredDuration) << c.name;
    }
}

// What the pilot does on the speed: the cut closes the throttle over the ramp down for good
// (only in the first pull), the stutter dips it once for its time.
TEST(ThrottlePilot, CutsAndStuttersWhereTheSpeedSays) {
    sim::ThrottleProfile cut;
    cut.cutAtRpm = 5000;
    cut.pulls = 2;
    sim::ThrottlePilot cutPilot(cut);
    EXPECT_EQ(cutPilot.throttle(2.5, 4000), 1.0);
    EXPECT_EQ(cutPilot.throttle(3.0, 5000), 1.0); // reached: the ramp down starts here
    EXPECT_DOUBLE_EQ(cutPilot.throttle(3.5, 5100), 0.5);
    EXPECT_FALSE(cutPilot.closedForGood(3.5));
    EXPECT_EQ(cutPilot.throttle(4.0, 5000), 0.0);
    EXPECT_TRUE(cutPilot.closedForGood(4.0));
    EXPECT_EQ(cutPilot.throttle(12.5, 100), 0.0) << "the second pull came after the cut";
    EXPECT_DOUBLE_EQ(cutPilot.cutTime(), 3.0);

    sim::ThrottleProfile secondOnly;
    secondOnly.pulls = 2;
    secondOnly.cutAtRpm = 5000;
    sim::ThrottlePilot late(secondOnly);
    EXPECT_EQ(late.throttle(2.5, 4000), 1.0);
    EXPECT_EQ(late.throttle(13.0, 6000), 1.0) << "a cut only in the first pull";
    EXPECT_LT(late.cutTime(), 0.0);

    sim::ThrottleProfile stutter;
    stutter.stutterAtRpm = 3000;
    sim::ThrottlePilot stutterPilot(stutter);
    EXPECT_EQ(stutterPilot.throttle(2.5, 2000), 1.0);
    EXPECT_EQ(stutterPilot.throttle(3.0, 3000), stutter.stutterLevel);
    EXPECT_EQ(stutterPilot.throttle(3.1, 2900), stutter.stutterLevel);
    EXPECT_EQ(stutterPilot.throttle(3.2, 3100), 1.0);
    EXPECT_EQ(stutterPilot.throttle(4.0, 3500), 1.0) << "one stutter only";
    EXPECT_FALSE(stutterPilot.closedForGood(5.0));
    EXPECT_TRUE(stutterPilot.closedForGood(8.0));
}

struct RunShape {
    double topRpm = 0, firstRpm = 0, lastRpm = 0, lastTime = 0;
    double mostThrottle = 0;
    int rises = 0; // times the speed turned from falling (or rest) to rising by 500 RPM
};

// The run's states after each 10 ms step, seen as a speed that rises and falls.

RunShape shapeOf(const simtest::CollectedRun& run) {
    RunShape s;
    s.firstRpm = run.states.front().rpm;
    double extreme = run.states.front().rpm; // the last peak while rising, trough while falling
    bool rising = false;
    for (const sim::DynoState& st : run.states) {
        s.topRpm = std::max(s.topRpm, st.rpm);
        s.mostThrottle = std::max(s.mostThrottle, st.throttle);
        extreme = rising ? std::max(extreme, st.rpm) : std::min(extreme, st.rpm);
        if (rising ? st.rpm < extreme - 500 : st.rpm > extreme + 500) {
            rising = !rising;
            s.rises += rising ? 1 : 0;
            extreme = st.rpm;
        }
    }
    s.lastRpm = run.states.back().rpm;
    s.lastTime = run.states.back().time;
    return s;
}

// Each profile as the whole run shows it, against the default run's full-throttle top speed.
TEST(SimulatedRun, EachThrottleProfileShapesTheRun) {
    const RunShape plain = shapeOf(simtest::collectRun({}));
    ASSERT_EQ(plain.rises, 1);
    ASSERT_EQ(plain.lastRpm, 0.0);
    struct Case {
        const char* name;
        std::function<void(sim::SimulatorParams&)> set;
        std::function<void(const RunShape&)> check;
    };
    const std::vector<Case> cases = {
        {"partial throttle", [](sim::SimulatorParams& p) { p.dyno.throttle.level = 0.5; },
         [&](const RunShape& s) {
             EXPECT_NEAR(s.mostThrottle, 0.5, 1e-9);
             EXPECT_LT(s.topRpm, 0.55 * plain.topRpm); // the averaging switch halves the voltage
             EXPECT_GT(s.topRpm, 0.4 * plain.topRpm);
         }},
        {"two pulls",
         [](sim::SimulatorParams& p) {
             p.dyno.throttle.pulls = 2;
             p.dyno.throttle.gap = 4.0;
         },
         [&](const RunShape& s) {
             EXPECT_EQ(s.rises, 2);
             EXPECT_NEAR(s.topRpm, plain.topRpm, 0.01 * plain.topRpm);
         }},
        {"cut before the top", [](sim::SimulatorParams& p) { p.dyno.throttle.cutAtRpm = 6000; },
         [&](const RunShape& s) {
             EXPECT_GT(s.topRpm, 6000);
             EXPECT_LT(s.topRpm, 0.8 * plain.topRpm);
             EXPECT_EQ(s.rises, 1);
         }},
        {"start already spinning", [](sim::SimulatorParams& p) { p.dyno.startRpm = 5000; },
         [&](const RunShape& s) {
             EXPECT_LT(s.firstRpm, 5000); // coasting while the throttle idles
             EXPECT_GT(s.firstRpm, 4980);
             EXPECT_EQ(s.rises, 1);
             EXPECT_NEAR(s.topRpm, plain.topRpm, 0.01 * plain.topRpm);
         }},
        {"no coast", [](sim::SimulatorParams& p) { p.noCoast = true; },
         [&](const RunShape& s) {
             EXPECT_NEAR(s.lastTime, sim::ThrottleProfile{}.poweredDuration(), 0.011);
             EXPECT_GT(s.lastRpm, 0.9 * plain.topRpm);
         }},
        {"coast to half", [](sim::SimulatorParams& p) { p.coastTo = 0.5; },
         [&](const RunShape& s) {
             EXPECT_LE(s.lastRpm, 0.5 * s.topRpm);
             EXPECT_GT(s.lastRpm, 0.49 * s.topRpm);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::SimulatorParams params;
        c.set(params);
        c.check(shapeOf(simtest::collectRun(params)));
    }
}

// A stutter shows in the throttle and the current: once the speed reaches it, both dip for
// the stutter's time, then the pull goes on.
TEST(SimulatedRun, AStutterDipsTheThrottleOnce) {
    sim::SimulatorParams params;
    params.dyno.throttle.rampUp = 0.1;
    params.dyno.throttle.stutterAtRpm = 6000;
    const simtest::CollectedRun run = simtest::collectRun(params);
    int dipped = 0;
    double dipStart = -1;
    for (const sim::DynoState& s : run.states)
        if (s.time > 1.1 && s.time < 6.0 && s.throttle < 0.5) {
            ++dipped;
            if (dipStart < 0)
                dipStart = s.time;
        }
    EXPECT_NEAR(dipped, 15, 1) << "10 ms steps in the 0.15 s dip";
    auto at = std::find_if(run.states.begin(), run.states.end(),
                           [&](const sim::DynoState& s) { return s.time >= dipStart - 1e-9; });
    ASSERT_NE(at, run.states.end());
    EXPECT_NEAR(at->rpm, 6000, 150);
    EXPECT_EQ(shapeOf(run).rises, 1);
}

// Energy: what the battery gives at the controller's input is the flywheel's kinetic energy,
// the copper losses of the winding and the controller and the rundown losses, over the whole
// run; and at no moment does the air-gap power exceed the input power.
TEST(SimulatedRun, AccountsForTheEnergyTheBatteryGives) {
    sim::SimulatorParams params;
    params.dyno.noLoadCurrentPerKrpm = 0.1;
    params.dyno.windingHeatCapacity = 20;
    const simtest::CollectedRun run = simtest::collectRun(params);
    const sim::DynoModel model(params.dyno);
    double input = 0, copper = 0, rundown = 0;
    for (std::size_t i = 1; i < run.states.size(); ++i) {
        const sim::DynoState& a = run.states[i - 1];
        const sim::DynoState& b = run.states[i];
        const double dt = b.time - a.time;
        auto trapezoid = [&](auto f) { return 0.5 * (f(a) + f(b)) * dt; };
        input += trapezoid([](const sim::DynoState& s) { return s.busVoltage * s.batteryCurrent; });
        copper += trapezoid([&](const sim::DynoState& s) {
            return s.motorCurrent * s.motorCurrent *
                   (s.windingResistance + params.dyno.controllerResistance);
        });
        rundown += trapezoid([&](const sim::DynoState& s) {
            const double omega = s.rpm * kRadPerRpm;
            return model.rundownLossTorque(omega) * omega;
        });
        const double airgap = model.torqueConstant() * b.motorCurrent * b.rpm * kRadPerRpm;
        EXPECT_LE(airgap, b.busVoltage * b.batteryCurrent + 1e-9) << "at " << b.time << " s";
    }
    const double kinetic = 0.5 * model.inertia() * std::pow(run.states.back().rpm * kRadPerRpm, 2);
    EXPECT_GT(input, 1000.0);
    EXPECT_NEAR(input, kinetic + copper + rundown, 0.01 * input)
        << "input " << input << " J, kinetic " << kinetic << " J, copper " << copper
        << " J, rundown " << rundown << " J";
}

// The winding heats under the pull's current and its resistance follows its temperature by
// +0.39 % a degree; at rest it cools back towards the ambient.
TEST(SimulatedRun, TheWindingHeatsAndItsResistanceFollows) {
    sim::SimulatorParams params;
    params.dyno.windingHeatCapacity = 20;
    const simtest::CollectedRun run = simtest::collectRun(params);
    const sim::DynoState* hottest = &run.states.front();
    for (const sim::DynoState& s : run.states) {
        EXPECT_NEAR(s.windingResistance,
                    params.dyno.windingResistance * (1 + 0.0039 * (s.windingC - params.dyno.ambientC)),
                    1e-12);
        EXPECT_GE(s.windingC, params.dyno.ambientC - 1e-9);
        if (s.windingC > hottest->windingC)
            hottest = &s;
    }
    EXPECT_GT(hottest->windingC, params.dyno.ambientC + 5.0);
    EXPECT_LT(hottest->time, params.dyno.throttle.poweredDuration());
    EXPECT_LT(run.states.back().windingC, hottest->windingC);
}

// The steady full-throttle speed the model solves for is where the hold levels off, and the
// no-load current that grows with speed draws more there.
TEST(DynoModel, NoLoadPointIsWhereTheHoldLevelsOff) {
    for (double slope : {0.0, 0.2}) {
        sim::DynoParams p;
        p.noLoadCurrentPerKrpm = slope;
        p.throttle.hold = 20.0;
        sim::DynoModel model(p);
        model.advance(p.throttle.idle + p.throttle.rampUp + p.throttle.hold - 0.01);
        const sim::DynoModel::NoLoadPoint point = model.noLoadPoint(model.state().windingC);
        EXPECT_NEAR(model.state().rpm, point.rpm, 0.001 * point.rpm) << "slope " << slope;
        EXPECT_NEAR(model.state().motorCurrent, point.motorCurrent, 0.01 * point.motorCurrent)
            << "slope " << slope;
        const double atRest = p.noLoadCurrent + slope * point.rpm / 1000.0;
        EXPECT_GT(point.motorCurrent, atRest) << "the flywheel's drag draws current too";
    }
}

// A coasting flywheel slowed by a constant loss torque falls linearly, so the mean speed over
// the 20 ms before a frame is the exact speed 10 ms before it; the frame carries that floored
// to a whole 100 RPM (not rounded, not the speed at the frame).
TEST(Simulator, SendsTheSpeedAsTheControllerCountsIt) {
    sim::SimulatorParams params;
    params.dyno.startRpm = 10'000;
    params.dyno.noLoadCurrent = 17.0; // about 2,500 RPM a second on the default flywheel
    params.dyno.noLoadCurrentPerKrpm = 0;
    params.dyno.flywheelDrag = 0;
    params.dyno.flywheelWindage = 0;
    params.dyno.throttle.idle = 1e6;
    sim::Simulator simulator(params);
    const double decel = simulator.model().torqueConstant() * 17.0 / simulator.model().inertia() /
                         kRadPerRpm; // RPM per second
    auto exact = [&](double t) { return 10'000 - decel * t; };
    int differsFromInstant = 0;
    for (int k = 0; k < 150; ++k) {
        sim::SimStep step = simulator.step();
        const sim::SentFrame& frame = step.frames.back();
        ASSERT_EQ(frame.kind, sim::SentFrame::Kind::Measurement);
        const double t = k * sim::Simulator::kStepSeconds;
        const double mean = k == 0 ? exact(0) : exact(k == 1 ? 0.005 : t - 0.01);
        if (std::abs(mean / 100 - std::round(mean / 100)) < 1e-6)
            continue; // on a step's edge: either side is right
        EXPECT_EQ(frame.measurement.rpmHundreds, static_cast<int>(std::floor(mean / 100)))
            << "frame " << k << ": mean " << mean << " RPM";
        differsFromInstant += frame.measurement.rpmHundreds != std::lround(exact(t) / 100);
    }
    EXPECT_GT(differsFromInstant, 30);
}

// The settings frames can say another flywheel than the one on the bench; the bench runs on
// its real one.
TEST(Simulator, SettingsFramesCarryTheFlywheelSetWhereItDiffers) {
    sim::SimulatorParams wrong;
    wrong.dyno.settingsWeightG = 600;
    const simtest::CollectedRun a = simtest::collectRun(wrong);
    const simtest::CollectedRun b = simtest::collectRun({});
    EXPECT_EQ(a.frames.front().settings.weightTenthsG, 6000);
    EXPECT_EQ(a.frames.front().settings.radiusTenthsMm, 500);
    ASSERT_EQ(a.states.size(), b.states.size());
    EXPECT_EQ(a.states[300].rpm, b.states[300].rpm);
}

// The truth's summary: the true peaks are those of its rows (air-gap power over the
// full-throttle rows with the speed rising), the motor's constants as the log sees them.
TEST(TruthSummary, SummarisesTheRowsAndTheBench) {
    sim::SimulatorParams params;
    params.dyno.throttle.rampUp = 0.2;
    sim::Simulator simulator(params);
    sim::TruthSummary summary;
    std::vector<sim::TruthRow> rows;
    while (!simulator.runOver()) {
        sim::SimStep step = simulator.step();
        rows.push_back(*step.truth);
        summary.add(*step.truth);
    }
    double peak = 0, peakRpm = 0, fullRows = 0;
    for (const sim::TruthRow& r : rows)
        if (r.throttle >= 0.999 && r.accelTorqueMNm > 0) {
            ++fullRows;
            const double power = r.airgapTorqueMNm / 1000 * r.rpm * kRadPerRpm;
            if (power > peak) {
                peak = power;
                peakRpm = r.rpm;
            }
        }
    ASSERT_GT(fullRows, 50);
    std::ostringstream text;
    summary.write(text, simulator.model());
    const nlohmann::json j = nlohmann::json::parse(text.str());
    EXPECT_NEAR(j["peak_power_W"].get<double>(), peak, 1e-9 * peak);
    EXPECT_NEAR(j["peak_power_rpm"].get<double>(), peakRpm, 1e-6);
    EXPECT_LT(peakRpm, 0.7 * j["no_load_rpm"].get<double>()) << "the peak lies inside the pull";
    EXPECT_EQ(j["kv_rpm_per_V"].get<double>(), 1000.0);
    const double cold = params.dyno.windingResistance + params.dyno.controllerResistance;
    EXPECT_EQ(j["resistance_cold_ohm"].get<double>(), cold);
    EXPECT_GT(j["resistance_ohm"].get<double>(), cold);
    EXPECT_LT(j["resistance_ohm"].get<double>(), 1.2 * cold);
    const double kt = 60 / (2 * std::numbers::pi * 1000.0);
    const double inertia = 0.5 * 0.5 * 0.05 * 0.05;
    EXPECT_NEAR(j["mechanical_time_constant_s"].get<double>(),
                inertia * (cold + params.dyno.internalResistance) / (kt * kt), 1e-12);
    EXPECT_GT(j["peak_flywheel_efficiency_pct"].get<double>(), 30.0);
    EXPECT_LT(j["peak_flywheel_efficiency_pct"].get<double>(),
              j["peak_airgap_efficiency_pct"].get<double>());
    EXPECT_LE(j["peak_airgap_efficiency_pct"].get<double>(), 100.0);
    ASSERT_EQ(j["pulls"].size(), 1u);
    EXPECT_NEAR(j["pulls"][0]["start_s"].get<double>(), 1.2, 0.011);

    sim::SimulatorParams partial;
    partial.dyno.throttle.level = 0.7;
    sim::Simulator partialRun(partial);
    sim::TruthSummary none;
    while (!partialRun.runOver())
        none.add(*partialRun.step().truth);
    std::ostringstream noneText;
    none.write(noneText, partialRun.model());
    const nlohmann::json n = nlohmann::json::parse(noneText.str());
    EXPECT_TRUE(n["peak_power_W"].is_null());
    EXPECT_TRUE(n["pulls"].empty());
    EXPECT_GT(n["no_load_current_A"].get<double>(), partial.dyno.noLoadCurrent);
}

} // namespace
