// The analysis of run logs with what real ones hold: gaps, repeated run times, the run time
// going back, a single record, no coast-down. The speed is a parabola in time, which the order-2
// fit reproduces exactly, so the acceleration torque must be exact wherever the smoothing did
// its work and no sample may pull it off.
#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <tuple>
#include <vector>

namespace {

using analysis::Sample;

constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;
const analysis::Flywheel kFlywheel{50, 500};

double rpmAt(double t) {
    return 1000.0 + 3000.0 * t - 200.0 * t * t;
}
double rpmSlopeAt(double t) {
    return 3000.0 - 400.0 * t;
}

// Records every 20 ms from 0.02 s to `seconds`, the speed on the parabola (not in steps).
std::vector<Sample> parabola(double seconds) {
    std::vector<Sample> s;
    for (int tick = 2; tick <= static_cast<int>(std::lround(seconds * 100)); tick += 2) {
        double t = tick / 100.0;
        s.push_back({t, 12.0, 20.0, rpmAt(t)});
    }
    return s;
}

struct RunLogCase {
    const char* name;
    std::function<std::vector<Sample>()> samples;
    const char* warning; // a warning that must be given, or nullptr for none
    // Samples, by run time, that must be marked less certain (the window ran off an end).
    std::vector<double> uncertainAt;
};
void PrintTo(const RunLogCase& c, std::ostream* os) {
    *os << c.name;
}

class RunLogCases : public ::testing::TestWithParam<RunLogCase> {};

TEST_P(RunLogCases, TorqueStaysExactAndTheOddityIsSaid) {
    const RunLogCase& c = GetParam();
    analysis::RunData run;
    run.label = c.name;
    run.flywheel = kFlywheel;
    run.samples = c.samples();
    const analysis::Analysis a = analysis::analyse(run);
    ASSERT_EQ(a.curves.accelTorqueMNm.size(), run.samples.size());
    for (std::size_t i = 0; i < run.samples.size(); ++i) {
        const double t = run.samples[i].timeS;
        const double expected = kFlywheel.inertia() * rpmSlopeAt(t) * kRadPerRpm * 1000.0;
        // The centreline takes a stretch's first and last record as they stand and every other
        // through the mean with its neighbours (a parabola shifted by a constant, which leaves
        // its slope exact): windows that reach a stretch's end are off by a few parts in 10^5,
        // the shifted windows at the very ends by up to a part in 10^4.
        const double tolerance = a.curves.uncertain[i] ? 1e-3 : 1e-4;
        EXPECT_NEAR(a.curves.accelTorqueMNm[i], expected, tolerance * std::abs(expected))
            << "record " << i << " at " << t << " s";
    }
    std::string all;
    for (const std::string& w : a.notes)
        all += w + "\n";
    if (c.warning)
        EXPECT_NE(all.find(c.warning), std::string::npos) << all;
    else
        EXPECT_EQ(all.find("gap"), std::string::npos) << all;
    for (double t : c.uncertainAt) {
        bool found = false;
        for (std::size_t i = 0; i < run.samples.size(); ++i) {
            if (std::abs(run.samples[i].timeS - t) < 1e-9) {
                found = true;
                EXPECT_TRUE(a.curves.uncertain[i]) << "record at " << t << " s";
            }
        }
        EXPECT_TRUE(found) << t;
    }
    // Well inside a stretch the values are certain.
    EXPECT_FALSE(a.curves.uncertain[run.samples.size() / 2 + 1]);
}

std::vector<Sample> withGap(double from, double to) {
    std::vector<Sample> s;
    for (const Sample& x : parabola(4.0))
        if (x.timeS <= from + 1e-9 || x.timeS >= to - 1e-9)
            s.push_back(x);
    return s;
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunLogCases,
    ::testing::Values(
        RunLogCase{"Even", [] { return parabola(2.0); }, nullptr, {0.02, 0.04, 2.0}},
        RunLogCase{"OneMissingSample", [] { return withGap(1.0, 1.04); },
                   "1 sample(s) missing", {0.02, 4.0}},
        RunLogCase{"LongGap", [] { return withGap(1.0, 2.0); }, "1 gap(s)", {1.0, 0.98, 2.0, 2.02}},
        RunLogCase{"RepeatedRunTime",
                   [] {
                       auto s = parabola(2.0);
                       // A repeat at 1 s with a speed off the curve: it must not enter a fit.
                       Sample repeat = s[49];
                       repeat.rpm += 900;
                       s.insert(s.begin() + 50, repeat);
                       return s;
                   },
                   "repeat the run time", {}},
        RunLogCase{"RunTimeGoesBack",
                   [] {
                       auto s = parabola(2.0);
                       auto again = parabola(1.0);
                       s.insert(s.end(), again.begin(), again.end());
                       return s;
                   },
                   "goes back", {2.0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Analysis, ASingleRecordIsTooFewToAnalyse) {
    analysis::RunData run;
    run.label = "one";
    run.flywheel = kFlywheel;
    run.samples = {{0.02, 12, 3, 100}};
    try {
        analysis::analyse(run);
        FAIL() << "no error";
    } catch (const analysis::AnalysisError& e) {
        EXPECT_NE(std::string(e.what()).find("too few to analyse"), std::string::npos) << e.what();
    }
    run.samples.clear();
    EXPECT_THROW(analysis::analyse(run), analysis::AnalysisError);
}

// A pull that ends at full speed with the recording: no coast-down to fit the losses on, so the
// curves stay uncorrected and the analysis says so.
TEST(Analysis, NoCoastDownGivesTheUncorrectedCurvesAndSaysSo) {
    analysis::RunData run;
    run.flywheel = kFlywheel;
    run.samples = parabola(7.0); // rises to its top at 7.5 s, never falls
    const analysis::Analysis a = analysis::analyse(run);
    EXPECT_FALSE(a.corrected);
    EXPECT_FALSE(a.loss.valid);
    EXPECT_EQ(a.loss.note, "no usable coast-down");
    EXPECT_EQ(a.curves.torqueMNm, a.curves.accelTorqueMNm);
    EXPECT_EQ(a.peaks.powerW, a.uncorrectedPeaks.powerW);
    bool said = false;
    for (const std::string& w : a.notes)
        said = said || w.find("no usable coast-down") != std::string::npos;
    EXPECT_TRUE(said);
    EXPECT_FALSE(a.pull.empty());
}

// A synthetic run with a known loss: a pull, then the motor cut (no current) and the flywheel
// slowed by 20 mNm + 2e-5 N m s w. The fit finds the loss and the correction adds it back.
TEST(Analysis, RundownLossesAreFittedOnTheCoastAndAddedToThePull) {
    const double inertia = kFlywheel.inertia();
    auto loss = [](double w) { return 0.020 + 2e-5 * w; };
    analysis::RunData run;
    run.flywheel = kFlywheel;
    double w = 0;
    const double h = 0.0005;
    for (int step = 1; step <= 60000; ++step) {
        const double t = step * h;
        double drive = t > 0.5 && t < 3.0 ? 0.6 * (1.0 - w / 1300.0) : 0.0;
        double net = drive - (w > 0 ? loss(w) : 0.0);
        w = std::max(0.0, w + net / inertia * h);
        if (step % 40 == 0)
            run.samples.push_back({t, 12.0, drive > 0 ? drive * 10.0 : 0.0,
                                   std::round(w / kRadPerRpm / 100.0) * 100.0});
    }
    const analysis::Analysis a = analysis::analyse(run);
    ASSERT_TRUE(a.corrected) << a.loss.note;
    for (double speed : {200.0, 600.0, 1000.0})
        EXPECT_NEAR(a.loss.torqueNm(speed), loss(speed), 0.1 * loss(speed)) << speed;
    // Corrected torque is the drive: 0.6 (1 - w/1300) N m during the pull.
    for (std::size_t i = a.pull.begin; i < a.pull.end; ++i) {
        if (a.curves.uncertain[i] || a.curves.smoothRpm[i] <= 0) // no losses at rest
            continue;
        const double ws = a.curves.smoothRpm[i] * kRadPerRpm;
        const double accel = a.curves.accelTorqueMNm[i];
        const double corrected = a.curves.torqueMNm[i];
        EXPECT_NEAR(corrected - accel, loss(ws) * 1000.0, 0.15 * loss(ws) * 1000.0);
    }
    EXPECT_GT(a.peaks.powerW, a.uncorrectedPeaks.powerW);
    EXPECT_EQ(a.peaks.noLoadRpm, a.uncorrectedPeaks.noLoadRpm);
}

// The window in milliseconds becomes an odd number of samples at the run's spacing, at least 5
// and at most 1001; either bound is said.
TEST(Analysis, WindowsOutsideWhatTheSamplesAllowAreBoundedAndSaid) {
    analysis::RunData run;
    run.flywheel = kFlywheel;
    run.samples = parabola(30.0);
    for (auto [ms, points, said] : {std::tuple{160.0, 9, ""}, std::tuple{250.0, 13, ""},
                                   std::tuple{10.0, 5, "fewer than 5 samples"},
                                   std::tuple{1e9, 1001, "more than 1001 samples"}}) {
        analysis::Options o;
        o.windowMs = ms;
        const analysis::Analysis a = analysis::analyse(run, o);
        EXPECT_EQ(a.windowPoints, points) << ms;
        EXPECT_NEAR(a.sampleSpacingS, 0.02, 1e-9);
        std::string all;
        for (const std::string& w : a.notes)
            all += w + "\n";
        if (*said) {
            EXPECT_NE(all.find(said), std::string::npos) << ms << ": " << all;
        }
        const std::size_t mid = run.samples.size() / 2;
        EXPECT_NEAR(a.curves.accelTorqueMNm[mid],
                    kFlywheel.inertia() * rpmSlopeAt(run.samples[mid].timeS) * kRadPerRpm * 1000.0,
                    1e-6)
            << ms;
    }
    analysis::Options bad;
    bad.windowMs = -1;
    EXPECT_THROW(analysis::analyse(run, bad), analysis::AnalysisError);
    bad.windowMs = 160;
    bad.order = 4;
    EXPECT_THROW(analysis::analyse(run, bad), analysis::AnalysisError);
}

// The method as the pictures and tables name it: before a run chose its window, with the
// window a run chose (Analysis::options), and with one given.
TEST(Analysis, MethodTextNamesOrderAndWindow) {
    EXPECT_EQ(analysis::methodText({}), "step-crossing derivative, order 2, window chosen by each run");
    analysis::RunData run;
    run.flywheel = kFlywheel;
    run.samples = parabola(4.0);
    const analysis::Analysis a = analysis::analyse(run);
    EXPECT_TRUE(a.options.windowChosen);
    EXPECT_NEAR(a.options.windowMs, (a.windowPoints - 1) * 20.0, 1e-6);
    EXPECT_EQ(analysis::methodText(a.options),
              "step-crossing derivative, order 2, " + std::to_string(a.windowPoints * 20 - 20) +
                  " ms window (chosen by the run)");
    analysis::Options o;
    o.windowMs = 250.5;
    o.order = 3;
    EXPECT_EQ(analysis::methodText(o), "step-crossing derivative, order 3, 250.5 ms window");
}

TEST(Analysis, SpreadOfPeakPowerAcrossRuns) {
    std::vector<analysis::Analysis> runs(3);
    runs[0].peaks.powerW = 100;
    runs[1].peaks.powerW = 110;
    runs[2].peaks.powerW = 90;
    const analysis::Spread s = analysis::peakPowerSpread(runs);
    EXPECT_EQ(s.runs, 3u);
    EXPECT_DOUBLE_EQ(s.meanW, 100);
    EXPECT_EQ(s.minW, 90);
    EXPECT_EQ(s.maxW, 110);
    EXPECT_NEAR(s.sdW, 10.0, 1e-9); // the sample standard deviation
    EXPECT_NEAR(s.cvPct, 10.0, 1e-9);
    EXPECT_EQ(analysis::peakPowerSpread(std::span<const analysis::Analysis>()).runs, 0u);
    const analysis::Peaks peaks[] = {runs[0].peaks, runs[2].peaks};
    EXPECT_NEAR(analysis::peakPowerSpread(peaks).cvPct, 100.0 * std::sqrt(50.0) / 95.0, 1e-9);
}

} // namespace
