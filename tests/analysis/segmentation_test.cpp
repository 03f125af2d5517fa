// The run cut into pulls and a coast, the motor's constants and the flywheel check, on runs of a
// small bench model of the test's own: a DC motor behind a switching speed controller (at duty d
// the motor sees d times the bus voltage and the battery gives d times the motor current), a
// battery that sags, a no-load current that grows with the speed, a flywheel with drag, and the
// controller's counts as it sends them (the speed the mean over the interval floored to 100 RPM,
// the current in 0.1 A, the voltage in 0.01 V). The throttle is a list of corners the pilot
// moves between in straight lines, so partial throttle, two pulls and a cut before the top are
// one row each.
#include "analysis/segmentation.h"

#include "analysis/no_load_current.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

namespace {

using analysis::Sample;

constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;

struct Bench {
    double kv = 1000, ohms = 0.05, noLoadA = 1.5, lossPerKrpm = 0.02; // A more per 1000 RPM
    double volts = 12.6, batteryOhms = 0.02;
    double radiusMm = 50, weightG = 500;
    double dragNms = 1e-5; // flywheel drag, N m per rad/s
    double windageNms2 = 0; // flywheel windage, N m per (rad/s)^2
    // The winding's heat capacity, J/K (0: it stays cold); copper +0.39 % a degree, no cooling.
    double heatCapacity = 0;

    double kt() const { return 60.0 / (2 * std::numbers::pi * kv); }
    double inertia() const { return 0.5 * weightG / 1000 * std::pow(radiusMm / 1000, 2); }
    // The loss current at a speed: the motor's own and the flywheel drag's, A.
    double lossAmps(double omega) const {
        return noLoadA + lossPerKrpm * omega / kRadPerRpm / 1000 +
               (dragNms * omega + windageNms2 * omega * omega) / kt();
    }
    // The no-load speed at full throttle and the current there, by fixed point.
    std::pair<double, double> noLoad() const {
        double omega = kv * volts * kRadPerRpm;
        double amps = 0;
        for (int k = 0; k < 200; ++k) {
            amps = lossAmps(omega);
            omega = kv * kRadPerRpm * (volts - amps * (ohms + batteryOhms));
        }
        return {omega / kRadPerRpm, amps};
    }
};

// The throttle's corners: (time s, level 0..1); straight lines between, 0 before and after.
using Throttle = std::vector<std::pair<double, double>>;

double throttleAt(const Throttle& th, double t) {
    if (th.empty() || t <= th.front().first || t >= th.back().first)
        return 0.0;
    for (std::size_t k = 1; k < th.size(); ++k)
        if (t <= th[k].first) {
            const auto [t0, d0] = th[k - 1];
            const auto [t1, d1] = th[k];
            return t1 > t0 ? d0 + (d1 - d0) * (t - t0) / (t1 - t0) : d1;
        }
    return 0.0;
}

struct Simulated {
    analysis::RunData run;
    double noLoadRpm = 0, noLoadAmps = 0;
    double resistanceAtPeakOhm = 0; // the winding's at the highest full-throttle power
};

// Records every 20 ms for `seconds`; the flywheel set as `setWeightG` (the bench's when 0).
Simulated simulate(const Bench& b, const Throttle& th, double seconds, double startRpm = 0,
                   double setWeightG = 0) {
    Simulated out;
    out.run.label = "bench model";
    out.run.flywheel = {b.radiusMm, setWeightG > 0 ? setWeightG : b.weightG};
    const double h = 0.0005, interval = 0.02;
    double omega = startRpm * kRadPerRpm, t = 0, meanSum = 0, warmC = 0, peakW = 0;
    out.resistanceAtPeakOhm = b.ohms;
    int inInterval = 0;
    while (t < seconds) {
        const double d = std::clamp(throttleAt(th, t), 0.0, 1.0);
        const double back = omega / (b.kv * kRadPerRpm);
        const double ohms = b.ohms * (1 + 0.0039 * warmC);
        double motorAmps = 0;
        if (d > 0)
            motorAmps = std::max(0.0, (d * b.volts - back) / (ohms + d * d * b.batteryOhms));
        if (b.heatCapacity > 0)
            warmC += motorAmps * motorAmps * ohms / b.heatCapacity * h;
        if (d >= 1 && motorAmps * omega > peakW) {
            peakW = motorAmps * omega;
            out.resistanceAtPeakOhm = ohms;
        }
        const double batteryAmps = d * motorAmps;
        const double torque = b.kt() * (motorAmps - (omega > 0 ? b.lossAmps(omega) : 0.0));
        omega = std::max(0.0, omega + torque / b.inertia() * h);
        t += h;
        meanSum += omega / kRadPerRpm;
        ++inInterval;
        if (std::abs(std::remainder(t, interval)) < h / 2) {
            const double busVolts = b.volts - b.batteryOhms * batteryAmps;
            Sample s;
            s.timeS = std::round(t * 100) / 100;
            s.volts = std::round(busVolts * 100) / 100;
            s.amps = std::round(batteryAmps * 10) / 10;
            s.rpm = std::floor(meanSum / inInterval / 100) * 100;
            out.run.samples.push_back(s);
            meanSum = 0;
            inInterval = 0;
        }
    }
    std::tie(out.noLoadRpm, out.noLoadAmps) = b.noLoad();
    return out;
}

bool hasCode(const analysis::Segmentation& seg, const std::string& code) {
    return std::any_of(seg.warnings.begin(), seg.warnings.end(),
                       [&](const analysis::Warning& w) { return w.code == code; });
}

std::string codes(const analysis::Segmentation& seg) {
    std::string out;
    for (const analysis::Warning& w : seg.warnings)
        out += w.code + " (" + w.text + ")\n";
    return out.empty() ? "none" : out;
}

// J R / Kt^2 about 0.3 s, and losses that bring it to rest in about 20 s.
Bench heavy() {
    Bench b;
    b.radiusMm = 50;
    b.weightG = 300;
    b.noLoadA = 2.5;
    b.dragNms = 4e-5;
    return b;
}

// J R / Kt^2 about 0.015 s: the current falls to the no-load current within a few samples.
Bench light() {
    Bench b = heavy();
    b.radiusMm = 20;
    b.weightG = 100;
    return b;
}

// J R / Kt^2 about 0.03 s, a throttle ramp of 0.1 s: the pull is mostly the ramp's, with a few
// records at full throttle before the top; the coast takes a little over a second.
Bench featherweight() {
    Bench b = heavy();
    b.radiusMm = 25;
    b.weightG = 130;
    b.dragNms = 1e-5;
    return b;
}

struct Scenario {
    const char* name;
    Bench bench;
    Throttle throttle;
    double seconds;
    double startRpm;
    std::size_t pulls;                 // acceleration stretches expected
    std::size_t fullThrottlePulls;     // of them at full throttle
    std::vector<std::string> expected; // codes that must be there
    std::vector<std::string> absent;   // codes that must not
    bool constantsChecked;             // Kv and the no-load current within their targets
    bool resistanceUnknown;            // the resistance must be not identifiable
    double pauseFromS = 0, pauseToS = 0; // the line silent in between: no records
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class Scenarios : public ::testing::TestWithParam<Scenario> {};

TEST_P(Scenarios, PullsCoastConstantsAndWarnings) {
    const Scenario& sc = GetParam();
    Simulated sim = simulate(sc.bench, sc.throttle, sc.seconds, sc.startRpm);
    std::erase_if(sim.run.samples, [&](const Sample& x) {
        return x.timeS > sc.pauseFromS && x.timeS < sc.pauseToS;
    });
    const analysis::Segmentation seg = analysis::segmentRun(sim.run);
    SCOPED_TRACE(std::string(sc.name) + ": warnings " + codes(seg));

    ASSERT_EQ(seg.pulls.size(), sc.pulls);
    const auto full = std::count_if(seg.pulls.begin(), seg.pulls.end(),
                                    [](const analysis::Pull& p) { return p.fullThrottle; });
    EXPECT_EQ(static_cast<std::size_t>(full), sc.fullThrottlePulls);
    for (std::size_t k = 1; k < seg.pulls.size(); ++k)
        EXPECT_LE(seg.pulls[k - 1].samples.end, seg.pulls[k].samples.begin);
    for (const std::string& code : sc.expected)
        EXPECT_TRUE(hasCode(seg, code)) << "missing " << code;
    for (const std::string& code : sc.absent)
        EXPECT_FALSE(hasCode(seg, code)) << "unexpected " << code;
    for (const analysis::Warning& w : seg.warnings)
        EXPECT_FALSE(w.text.empty()) << w.code;

    const analysis::MotorConstants& m = seg.motor;
    if (sc.constantsChecked) {
        ASSERT_TRUE(m.fitted) << m.note;
        ASSERT_TRUE(m.kvRpmPerV.identifiable);
        EXPECT_NEAR(m.kvRpmPerV.value, sc.bench.kv, 0.01 * sc.bench.kv);
        EXPECT_LT(m.kvRpmPerV.u95, 0.02 * sc.bench.kv);
        ASSERT_TRUE(m.noLoadCurrentA.identifiable) << m.note;
        EXPECT_NEAR(m.noLoadCurrentA.value, sim.noLoadAmps, 0.05 * sim.noLoadAmps);
    }
    if (m.resistanceOhm.identifiable) {
        EXPECT_NEAR(m.resistanceOhm.value, sim.resistanceAtPeakOhm, 0.1 * sim.resistanceAtPeakOhm);
        EXPECT_FALSE(sc.resistanceUnknown);
    } else {
        EXPECT_TRUE(std::isnan(m.resistanceOhm.value));
    }
}

// A ramp to full throttle in `ramp` s after 0.5 s at rest, held `hold` s, back to neutral in 0.2 s.
Throttle pull(double ramp, double hold, double level = 1.0, double at = 0.5) {
    return {{at, 0.0}, {at + ramp, level}, {at + ramp + hold, level}, {at + ramp + hold + 0.2, 0.0}};
}

const Scenario kScenarios[] = {
    {"Plain", heavy(), pull(0.3, 3), 20, 0, 1, 1, {}, {"no_pull", "no_full_throttle_pull", "partial_throttle", "pull_cut_short", "several_pulls", "no_coast", "coast_too_short", "throttle_limited"}, true, false},
    {"PartialThenFull", heavy(), [] { Throttle t = pull(0.3, 3, 0.7); Throttle u = pull(0.3, 3, 1.0, 12.0); t.insert(t.end(), u.begin(), u.end()); return t; }(), 30, 0, 2, 1, {"partial_throttle", "several_pulls"}, {"no_pull", "no_full_throttle_pull", "pull_cut_short"}, true, false},
    {"TwoPulls", heavy(), [] { Throttle t = pull(0.3, 3); Throttle u = pull(0.3, 3, 1.0, 12.0); t.insert(t.end(), u.begin(), u.end()); return t; }(), 30, 0, 2, 2, {"several_pulls"}, {"no_pull", "no_full_throttle_pull"}, true, false},
    {"CutBeforeTheTop", heavy(), pull(0.3, 0.3), 12, 0, 1, 1, {"pull_cut_short"}, {"no_pull", "no_full_throttle_pull", "several_pulls"}, false, false},
    // Full throttle for 0.15 s, then closed over a second: the speed climbs on at part
    // throttle until the current is gone, and the top is never held.
    {"CutClosingSlowly", heavy(), {{0.5, 0.0}, {0.6, 1.0}, {0.75, 1.0}, {1.75, 0.0}}, 12, 0, 1, 1, {"pull_cut_short"}, {"no_pull", "several_pulls"}, false, false},
    {"NoCoast", heavy(), pull(0.3, 20), 6, 0, 1, 1, {"no_coast"}, {"no_pull", "pull_cut_short", "coast_too_short"}, true, false},
    {"LightFlywheel", light(), pull(0.3, 2), 6, 0, 1, 1, {"not_identifiable"}, {"no_pull", "no_full_throttle_pull"}, false, true},
    {"SpinningStart", heavy(), pull(0.3, 3, 1.0, 0.0), 20, 4000, 1, 1, {}, {"no_pull", "no_full_throttle_pull", "pull_cut_short"}, true, false},
    {"AtRest", heavy(), {}, 4, 0, 0, 0, {"no_pull"}, {"no_coast"}, false, false},
    // A winding of 1 J/K heats fast over the pull, and its resistance with it: fitted as constant
    // it takes Kv 1.6 % low; as it warms, within 1 %.
    {"HotWinding", [] { Bench b = heavy(); b.heatCapacity = 1; return b; }(), pull(0.3, 3), 20, 0, 1, 1, {}, {"no_pull", "no_full_throttle_pull", "pull_cut_short"}, true, false},
    // The recording stops during the steepest climb: the last samples' speed, moved on by half
    // an interval's climb, lies beyond the run's top speed.
    {"EndsMidClimb", heavy(), pull(0.05, 20), 0.9, 0, 1, 1, {"no_coast"}, {"no_pull", "no_full_throttle_pull"}, false, false},
    // The throttle dropped to 70 % for 0.1 s mid-climb and opened again (a stutter of the hand):
    // a few samples in a row off full throttle, far fewer than a tenth of the pull's.
    {"Stutter", heavy(), {{0.5, 0.0}, {0.8, 1.0}, {1.2, 1.0}, {1.22, 0.7}, {1.32, 0.7}, {1.34, 1.0}, {4.4, 1.0}, {4.6, 0.0}}, 20, 0, 1, 1, {"partial_throttle"}, {"no_pull", "no_full_throttle_pull", "pull_cut_short"}, true, false},
    // The line silent for 0.8 s (longer than two time constants) in the climb: the record after
    // the pause is no later in its interval than any other.
    {"PauseInTheClimb", heavy(), pull(0.3, 3), 20, 0, 1, 1, {}, {"no_pull", "no_full_throttle_pull", "pull_cut_short"}, true, false, 0.9, 1.7},
};

INSTANTIATE_TEST_SUITE_P(BenchModel, Scenarios, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

// A pull cut with the throttle closed slowly, the speed climbing on at part throttle: those
// samples can hold a line as straight as full throttle's with Kv 20 to 30 % low. Kv is given
// right or not at all, and the cut is warned.
TEST(MotorConstants, KvOfAPullCutWithTheThrottleClosedSlowly) {
    const Bench b = heavy();
    for (const double fullS : {0.1, 0.15, 0.3}) {
        SCOPED_TRACE("full throttle for " + std::to_string(fullS) + " s");
        const Simulated sim =
            simulate(b, {{0.5, 0.0}, {0.6, 1.0}, {0.6 + fullS, 1.0}, {1.6 + fullS, 0.0}}, 12);
        const analysis::Segmentation seg = analysis::segmentRun(sim.run);
        const analysis::Estimate& kv = seg.motor.kvRpmPerV;
        if (kv.identifiable)
            EXPECT_NEAR(kv.value, b.kv, 0.01 * b.kv);
        else
            EXPECT_TRUE(hasCode(seg, "not_identifiable"));
        EXPECT_TRUE(hasCode(seg, "pull_cut_short")) << codes(seg);
    }
}

// A run of the simulated bench (Kv 1467, 11S, 0.155 ohm as the log sees it hot, flywheel
// 125.2 mm and 55.5 g, J R / Kt^2 2 s) recorded up to the end of its 11.6 s hold: most samples
// lie on the slow approach to the top. A start of the envelope at a resistance that left only
// the lowest currents a back EMF once fixed its band at 18 RPM, a fifth of a speed step, and
// the approach was told part throttle (partial_throttle, no resistance, no no-load current).
TEST(MotorConstants, ASlowApproachToTheTopIsFullThrottle) {
    const analysis::RunData run = analysis::readRunLog(
        std::filesystem::path(TX9_TEST_DATA) / "slow_approach" / "Temp.dat", {125.2, 55.5});
    const analysis::Segmentation seg = analysis::segmentRun(run);
    EXPECT_FALSE(hasCode(seg, "partial_throttle")) << codes(seg);
    const analysis::MotorConstants& m = seg.motor;
    ASSERT_TRUE(m.kvRpmPerV.identifiable && m.resistanceOhm.identifiable &&
                m.noLoadCurrentA.identifiable)
        << m.note;
    EXPECT_NEAR(m.kvRpmPerV.value, 1467.0, 0.01 * 1467.0);
    EXPECT_NEAR(m.resistanceOhm.value, 0.1551, 0.1 * 0.1551);
    EXPECT_NEAR(m.noLoadCurrentA.value, 8.614, 0.05 * 8.614);
}

// 1S and Kv 400 (a top speed of 15 speed steps) on a 5.3 kg flywheel: J R / Kt^2 about 2 s, the
// coast so slow that the recording stops half-way down it, a minute on, with seven crossings of
// a step in it.
Bench slowCoast() {
    Bench b;
    b.kv = 400;
    b.volts = 4.2;
    b.ohms = 0.018;
    b.noLoadA = 2.4;
    b.lossPerKrpm = 0.1;
    b.radiusMm = 114;
    b.weightG = 5300;
    b.dragNms = 1e-4;
    return b;
}

// The no-load current where the losses grow steeply with the speed (drag and windage as large
// as the motor's own), the line drops records or pauses, the recording stops half-way down the
// coast, or the throttle is held at the top for long (the current then sits on one logged 0.1 A
// step): within 2 % of the bench's, the bench's inside its interval.
TEST(NoLoadCurrent, FromTheCoastAndTheClimb) {
    Bench steep = heavy();
    steep.lossPerKrpm = 0.2;
    steep.dragNms = 1e-4;
    steep.windageNms2 = 2e-8;
    Bench lighter = heavy();
    lighter.radiusMm = 35;
    const struct {
        const char* name;
        Bench bench;
        Throttle throttle;
        double seconds;
        std::vector<std::pair<double, double>> silent; // (from, to) s without records
        std::size_t dropEvery;                         // every n-th record lost (0: none)
    } cases[] = {
        {"steep losses", steep, pull(0.3, 3), 20, {}, 0},
        {"plain losses", heavy(), pull(0.3, 3), 20, {}, 0},
        {"pauses and lost records", steep, pull(0.3, 3), 20, {{1.2, 1.7}, {6.0, 7.0}}, 7},
        {"recording stopped half-way down", steep, pull(0.3, 3), 6.5, {}, 0},
        {"a long hold at the top", heavy(), pull(0.3, 15), 32, {}, 0},
        {"a light flywheel", lighter, pull(0.1, 2), 10, {}, 0},
        {"a slow coast of a few speed steps", slowCoast(), pull(0.3, 12), 58, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Simulated sim = simulate(c.bench, c.throttle, c.seconds);
        std::vector<Sample>& rec = sim.run.samples;
        std::size_t index = 0;
        std::erase_if(rec, [&](const Sample& x) {
            const bool lost = c.dropEvery > 0 && ++index % c.dropEvery == 0;
            return lost || std::any_of(c.silent.begin(), c.silent.end(), [&](const auto& p) {
                       return x.timeS > p.first && x.timeS < p.second;
                   });
        });
        const analysis::Segmentation seg = analysis::segmentRun(sim.run);
        ASSERT_FALSE(seg.coast.empty()) << codes(seg);
        const analysis::Estimate& i0 = seg.motor.noLoadCurrentA;
        ASSERT_TRUE(i0.identifiable) << seg.motor.note;
        EXPECT_NEAR(i0.value, sim.noLoadAmps, 0.02 * sim.noLoadAmps);
        EXPECT_LE(std::abs(i0.value - sim.noLoadAmps), i0.u95) << "u95 " << i0.u95;
    }
}

// The flywheel's response to the current, beta = Kt / J, from the hold at the top alone: on a
// light flywheel (the climb a few records long), a middling one and a heavy one held long at the
// top, the bench's inside its interval, and the interval narrow where the hold is long against
// the flywheel's time constant. The hold begins where the speed crosses into the top's count: a
// start where the count first shows it would make the rise half a step short and beta low.
TEST(NoLoadCurrent, ResponseFromTheHoldAtTheTop) {
    Bench middling = heavy();
    middling.radiusMm = 30;
    const struct {
        const char* name;
        Bench bench;
        Throttle throttle;
        double seconds;
        double widest; // the interval's most, a share of beta
    } cases[] = {
        {"a featherweight flywheel", featherweight(), pull(0.1, 2), 6, 0.05},
        {"a middling flywheel", middling, pull(0.2, 3), 12, 0.1},
        {"a heavy flywheel held long", heavy(), pull(0.3, 15), 32, 0.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Simulated sim = simulate(c.bench, c.throttle, c.seconds);
        const analysis::Segmentation seg = analysis::segmentRun(sim.run);
        ASSERT_TRUE(std::isfinite(seg.holdRpmPerAs)) << codes(seg);
        const double beta = c.bench.kt() / c.bench.inertia() / kRadPerRpm;
        EXPECT_LE(std::abs(seg.holdRpmPerAs - beta), seg.holdRpmPerAsU95)
            << "beta " << beta << ", from the hold " << seg.holdRpmPerAs << " +- "
            << seg.holdRpmPerAsU95;
        EXPECT_LT(seg.holdRpmPerAsU95, c.widest * beta);
    }
}

// The hold's beta holds no bias where the speed still creeps up within the top's count while
// the throttle is held (a flywheel heavier than the hold is long): over flywheels of 30 to 60 mm
// held 1 to 3 s, its errors in units of its standard uncertainty average near zero (started
// where the count first shows the top, they average +1.3).
TEST(NoLoadCurrent, ResponseFromTheHoldIsUnbiased) {
    double sum = 0;
    int n = 0;
    for (const double radius : {30.0, 40.0, 50.0, 60.0})
        for (const double hold : {1.0, 2.0, 3.0}) {
            Bench b = heavy();
            b.radiusMm = radius;
            const Simulated sim = simulate(b, pull(0.3, hold), 8 + hold + radius / 5);
            const analysis::Segmentation seg = analysis::segmentRun(sim.run);
            if (!std::isfinite(seg.holdRpmPerAs))
                continue;
            const double beta = b.kt() / b.inertia() / kRadPerRpm;
            const double z = (seg.holdRpmPerAs - beta) / (seg.holdRpmPerAsU95 / 2);
            EXPECT_LT(std::abs(z), 2.0) << radius << " mm held " << hold << " s";
            sum += z;
            ++n;
        }
    ASSERT_GE(n, 8);
    EXPECT_LT(std::abs(sum / n), 0.75) << "mean of " << n;
}

// A flywheel that would coast faster than the throttle closes: the motor drives on as the speed
// follows the throttle down with a current small against the peak, and the coast proper begins
// far below the top. The losses at the top are then no measurement, and neither response is
// given for the flywheel check; set right, the analysis claims no mismatch.
TEST(NoLoadCurrent, NoResponseWhereTheSpeedFollowsTheThrottleDown) {
    const Simulated sim =
        simulate(featherweight(), {{0.5, 0.0}, {0.6, 1.0}, {2.6, 1.0}, {4.6, 0.0}}, 8);
    const analysis::Segmentation seg = analysis::segmentRun(sim.run);
    ASSERT_FALSE(seg.coast.empty()) << codes(seg);
    ASSERT_TRUE(seg.motor.fitted) << seg.motor.note;
    EXPECT_TRUE(std::isnan(seg.holdRpmPerAs));
    EXPECT_TRUE(std::isnan(seg.rpmPerAs));
    const analysis::Analysis a = analysis::analyse(sim.run);
    EXPECT_FALSE(a.check.mismatch) << a.check.inertiaRatio << " +- " << a.check.inertiaRatioU95;
}

// Without a coast-down, a no-load speed or a flag for every record there is nothing to fit.
TEST(NoLoadCurrent, NotFittedWithoutACoastOrANoLoadSpeed) {
    const Simulated sim = simulate(heavy(), pull(0.3, 3), 20);
    const analysis::Segmentation seg = analysis::segmentRun(sim.run);
    ASSERT_FALSE(seg.coast.empty());
    const analysis::NoLoadInput good{sim.run.samples, seg.fullThrottle, seg.coast, seg.noLoadRpm};
    ASSERT_TRUE(analysis::noLoadFromCoast(good).fitted);
    analysis::NoLoadInput noCoast = good, noSpeed = good, noFlags = good, tooShort = good;
    noCoast.coast = {};
    noSpeed.noLoadRpm = std::numeric_limits<double>::quiet_NaN();
    noFlags.fullThrottle = {};
    tooShort.coast.end = tooShort.coast.begin + 8;
    for (const analysis::NoLoadInput& in : {noCoast, noSpeed, noFlags, tooShort}) {
        const analysis::NoLoadFromCoast fit = analysis::noLoadFromCoast(in);
        EXPECT_FALSE(fit.fitted);
        EXPECT_TRUE(std::isnan(fit.amps));
    }
}

// The flywheel check with the electrical torque Kt I against a mechanical torque that follows
// the set inertia: right settings agree, a weight set 20 % high or low is caught and named.
TEST(FlywheelCheck, CatchesAWeightSetWrongAndNamesTheInertia) {
    const Bench b = heavy();
    const Simulated sim = simulate(b, pull(0.3, 4), 8);
    const analysis::Segmentation seg = analysis::segmentRun(sim.run);
    ASSERT_FALSE(seg.pulls.empty());
    ASSERT_LT(seg.mainPull, seg.pulls.size());
    const analysis::Segment p = seg.pulls[seg.mainPull].samples;
    // The mechanical torque a perfect estimator gives with the set inertia: J_set dw/dt plus
    // the losses measured with it, i.e. Kt I_motor scaled by J_set / J_true.
    for (const double share : {1.0, 1.2, 0.8}) {
        const double setWeight = b.weightG * share;
        std::vector<double> torque(sim.run.samples.size(), 0.0);
        for (std::size_t i = p.begin; i < p.end; ++i)
            torque[i] = b.kt() * sim.run.samples[i].amps * 1000 * share;
        const analysis::CrossCheck check =
            analysis::checkFlywheel(seg.motor, sim.run, p, torque, seg.fullThrottle);
        ASSERT_TRUE(check.checked);
        SCOPED_TRACE("weight set " + std::to_string(setWeight));
        EXPECT_NEAR(check.inertiaRatio, 1.0 / share, 0.03);
        EXPECT_EQ(check.mismatch, share != 1.0);
        if (check.mismatch) {
            const analysis::Warning w = analysis::mismatchWarning(check);
            EXPECT_EQ(w.code, "electrical_mechanical_mismatch");
            EXPECT_NE(w.text.find(share > 1 ? "0.83" : "1.25"), std::string::npos) << w.text;
        }
    }
}

// Kv known only loosely (its interval a few % wide, as on a pull cut short) leaves Kt too loose
// for a verdict: the ratio is still given, a 20 % difference is not called a mismatch; with Kv
// known to 2 % it is.
TEST(FlywheelCheck, NoVerdictWhileKvIsLoose) {
    const Bench b = heavy();
    const Simulated sim = simulate(b, pull(0.3, 4), 8);
    const analysis::Segmentation seg = analysis::segmentRun(sim.run);
    ASSERT_LT(seg.mainPull, seg.pulls.size());
    const analysis::Segment p = seg.pulls[seg.mainPull].samples;
    std::vector<double> torque(sim.run.samples.size(), 0.0);
    for (std::size_t i = p.begin; i < p.end; ++i)
        torque[i] = b.kt() * sim.run.samples[i].amps * 1000 * 1.2;
    const struct {
        double kvShare;
        bool mismatch;
    } cases[] = {{0.001, true}, {0.02, true}, {0.021, false}, {0.04, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("Kv's u95 " + std::to_string(c.kvShare) + " of it");
        analysis::MotorConstants motor = seg.motor;
        motor.kvRpmPerV.u95 = c.kvShare * motor.kvRpmPerV.value;
        const analysis::CrossCheck check =
            analysis::checkFlywheel(motor, sim.run, p, torque, seg.fullThrottle);
        ASSERT_TRUE(check.checked);
        EXPECT_NEAR(check.inertiaRatio, 1.0 / 1.2, 0.03);
        EXPECT_EQ(check.mismatch, c.mismatch);
    }
}

// The whole analysis of a run recorded with the flywheel's weight set right, 20 % high and 20 %
// low: the estimator's corrected torque against Kt I says which, and the warning names it.
TEST(FlywheelCheck, TheAnalysisWarnsOfAWeightSetWrong) {
    const Bench b = heavy();
    for (const double share : {1.0, 1.2, 0.8}) {
        const Simulated sim = simulate(b, pull(0.3, 3), 20, 0, b.weightG * share);
        const analysis::Analysis a = analysis::analyse(sim.run);
        SCOPED_TRACE("weight set " + std::to_string(share) + " x the flywheel's");
        ASSERT_TRUE(a.check.checked);
        EXPECT_NEAR(a.check.inertiaRatio, 1.0 / share, 0.05);
        EXPECT_EQ(a.check.mismatch, share != 1.0);
        const bool warned =
            std::any_of(a.warnings.begin(), a.warnings.end(), [](const analysis::Warning& w) {
                return w.code == "electrical_mechanical_mismatch";
            });
        EXPECT_EQ(warned, share != 1.0);
        ASSERT_NE(a.main(), nullptr);
        EXPECT_TRUE(a.main()->fullThrottle);
        EXPECT_TRUE(a.motor.kvRpmPerV.identifiable);
    }
}

// A flywheel so light that the pull is the throttle's ramp and a few records at full throttle:
// the hold at the top gives the check on its own (where the torque and the climb are too short
// for one), and the analysis gives it by whichever way is narrowest. Its weight set right, 20 %
// high and 20 % low: both say which.
TEST(FlywheelCheck, ALightFlywheelIsCheckedAtItsHold) {
    const Bench b = featherweight();
    for (const double share : {1.0, 1.2, 0.8}) {
        const Simulated sim = simulate(b, pull(0.1, 2), 6, 0, b.weightG * share);
        const analysis::Segmentation seg = analysis::segmentRun(sim.run);
        SCOPED_TRACE("weight set " + std::to_string(share) + " x the flywheel's");
        const analysis::CrossCheck hold = analysis::checkFlywheelResponse(
            seg.motor, seg.holdRpmPerAs, seg.holdRpmPerAsU95, sim.run.flywheel.inertia());
        const analysis::Analysis a = analysis::analyse(sim.run);
        for (const analysis::CrossCheck& check : {hold, a.check}) {
            ASSERT_TRUE(check.checked);
            EXPECT_NEAR(check.inertiaRatio, 1.0 / share, 0.05) << "+- " << check.inertiaRatioU95;
            EXPECT_EQ(check.mismatch, share != 1.0);
        }
        EXPECT_LE(a.check.inertiaRatioU95, hold.inertiaRatioU95);
    }
}

// A pause of the line that begins just after the throttle's ramp ends, on a flywheel light
// enough to reach its top inside the pause: the climb after the ramp is not in the log, the
// peak power may lie in the gap, and the pull as the records show it ends where the pause
// begins. The peak is warned as less certain (gap_at_peak).
TEST(GapAtPeak, APauseJustPastTheRampIsWarned) {
    Bench b = heavy();
    b.radiusMm = 30;
    for (const double after : {0.0, 0.04}) {
        Simulated sim = simulate(b, pull(0.1, 3), 12);
        const double from = 0.6 + after, to = from + 0.7;
        std::erase_if(sim.run.samples,
                      [&](const Sample& x) { return x.timeS > from && x.timeS < to; });
        const analysis::Analysis a = analysis::analyse(sim.run);
        SCOPED_TRACE("the pause from " + std::to_string(from) + " s");
        const bool warned =
            std::any_of(a.warnings.begin(), a.warnings.end(),
                        [](const analysis::Warning& w) { return w.code == "gap_at_peak"; });
        EXPECT_TRUE(warned);
    }
}

// Nothing to check without Kv or without a pull: not checked, never a number.
TEST(FlywheelCheck, UncheckedWithoutKvOrPull) {
    const Simulated sim = simulate(heavy(), pull(0.3, 4), 8);
    const analysis::Segmentation seg = analysis::segmentRun(sim.run);
    std::vector<double> torque(sim.run.samples.size(), 100.0);
    EXPECT_FALSE(analysis::checkFlywheel({}, sim.run, seg.pulls.at(0).samples, torque, {}).checked);
    EXPECT_FALSE(analysis::checkFlywheel(seg.motor, sim.run, {}, torque, {}).checked);
    EXPECT_FALSE(analysis::CrossCheck{}.mismatch);
}

} // namespace

// In a run of several pulls the figures given for the run are the main pull's own: the
// full-throttle pull with the highest peak power, whichever of them comes first or reaches the
// highest speed (the second pull here starts spinning, from half-way down the first's coast).
TEST(MainPull, TheRunsFiguresAreTheMainPullsOwn) {
    const auto then = [](Throttle first, const Throttle& second) {
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    const std::vector<std::pair<const char*, Throttle>> runs = {
        {"two full pulls", then(pull(0.3, 3), pull(0.3, 3, 1.0, 6.0))},
        {"a short pull, then a full one", then(pull(0.3, 0.4), pull(0.3, 3, 1.0, 12.0))},
        {"part throttle, then full", then(pull(0.3, 3, 0.7), pull(0.3, 3, 1.0, 12.0))},
    };
    for (const Bench& bench : {heavy(), light()}) {
        for (const auto& [name, throttle] : runs) {
            SCOPED_TRACE(std::string(name) + (bench.weightG == heavy().weightG
                                                  ? ", heavy flywheel"
                                                  : ", light flywheel"));
            const Simulated sim = simulate(bench, throttle, 24);
            const analysis::Analysis a = analysis::analyse(sim.run);
            const analysis::Pull* m = a.main();
            ASSERT_NE(m, nullptr);
            EXPECT_TRUE(m->fullThrottle);
            EXPECT_TRUE(m->samples.begin < a.pull.end && a.pull.begin < m->samples.end);
            EXPECT_EQ(a.peaks.powerW, m->peaks.peaks.powerW);
            EXPECT_EQ(a.peaks.torqueMNm, m->peaks.peaks.torqueMNm);
            for (const analysis::Pull& p : a.pulls) {
                if (p.fullThrottle && &p != m) {
                    EXPECT_LE(p.peaks.peaks.powerW, 1.03 * m->peaks.peaks.powerW);
                }
            }
        }
    }
}

// A peak power taken where the throttle was not full is the throttle's, not the motor's. The run
// log: a simulated bench (Kv 978, 11S, 41.9 mm and 414 g) whose throttle, on its way up, fell to
// 30 % for 0.15 s at 19,400 RPM and then opened fully, just below the speed of the motor's most
// power (7,380 W at 21,165 RPM, two records after it opened); the estimate's peak lies on the
// ramp before, 5,285 W at 12,700 RPM. A plain pull is not warned so.
TEST(MainPull, APeakTakenOffFullThrottleIsWarned) {
    const auto warned = [](const analysis::Analysis& a) {
        return std::any_of(a.warnings.begin(), a.warnings.end(), [](const analysis::Warning& w) {
            return w.code == "throttle_limited";
        });
    };
    EXPECT_FALSE(warned(analysis::analyse(simulate(heavy(), pull(0.3, 3), 20).run)));
    const analysis::RunData run = analysis::readRunLog(
        std::filesystem::path(TX9_TEST_DATA) / "held_back_throttle" / "Temp.dat", {41.9, 414});
    const analysis::Analysis a = analysis::analyse(run);
    EXPECT_LT(a.peaks.powerRpm, 19400.0);
    EXPECT_TRUE(warned(a));
}
