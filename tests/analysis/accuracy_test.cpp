// The analysis against the simulator's truth: three bench set-ups with different flywheels and
// motors, each run recorded through the program's receiving side (Temp.dat, save.csv) and
// analysed with the default smoothing. The report's own rule on the same runs is printed beside
// it for comparison.
#include "analysis/segmentation.h"
#include "run/run_keeper.h"
#include "support/simulated_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

class SimulatorTruth : public ::testing::TestWithParam<tx9test::BenchSetUp> {};

std::string setUpName(const ::testing::TestParamInfo<tx9test::BenchSetUp>& info) {
    return info.param.name;
}

TEST_P(SimulatorTruth, TorquePowerAndTopSpeedMatchTheModel) {
    tx9test::TempFolder folder;
    sim::SimulatorParams params;
    params.dyno = GetParam().dyno;
    tx9test::RecordedRun recorded = tx9test::recordSimulatedRun(params, folder.path());
    ASSERT_EQ(recorded.status, "Now Ready");

    const analysis::RunData run = analysis::readReport(recorded.report);
    const analysis::Analysis a = analysis::analyse(run);
    ASSERT_TRUE(a.corrected) << a.loss.note;
    const tx9test::Accuracy acc =
        tx9test::measureAccuracy(a, recorded.truth, tx9test::reportColumns(recorded.report));

    // The curves drawn against RPM are the pull's: they end before the top speed's plateau,
    // where the speed's steps make the torque pulses. The efficiency is given only where it is
    // measured, so nowhere in the run (the hold at top speed included) does it pass 100 %.
    double highestEfficiency = 0;
    for (double e : a.curves.efficiencyPct)
        if (!std::isnan(e))
            highestEfficiency = std::max(highestEfficiency, e);
    // Against RPM the pull reads as one curve: from its steepest climb on the smoothed speed
    // never falls back or stands still (at the plateau it wobbles by a step, and the curves
    // sorted by speed zigzag).
    std::size_t steepest = a.pull.begin;
    for (std::size_t i = a.pull.begin; i < a.pull.end; ++i)
        if (a.curves.accelTorqueMNm[i] > a.curves.accelTorqueMNm[steepest])
            steepest = i;
    std::size_t wobbles = 0;
    for (std::size_t i = steepest + 1; i < a.pull.end; ++i)
        wobbles += a.curves.smoothRpm[i] <= a.curves.smoothRpm[i - 1] ? 1 : 0;
    std::printf("%s: the pull up to %.0f RPM of the top speed's %.0f, %zu sample(s) where the "
                "smoothed speed does not rise, highest efficiency %.1f %%\n",
                GetParam().name, a.curves.smoothRpm[a.pull.end - 1], a.peaks.noLoadRpm, wobbles,
                highestEfficiency);
    std::printf("%s, %s: torque RMS %.2f %% of peak (uncorrected %.2f %%), peak power %+.2f %% "
                "(uncorrected %+.2f %%), top speed %+.0f RPM, loss at half speed %.1f mNm "
                "(true %.1f), peak efficiency %.1f %% (true %.1f %%); the report's rule: torque "
                "RMS %.1f %%, peak power %+.1f %%\n",
                GetParam().name, analysis::methodText(a.options).c_str(), acc.torqueRmsPct,
                acc.uncorrectedTorqueRmsPct, acc.peakPowerPct, acc.uncorrectedPeakPowerPct,
                acc.peakRpmError, acc.fittedLossAtHalfSpeedMNm, acc.trueLossAtHalfSpeedMNm,
                acc.peakEfficiencyPct, acc.truePeakEfficiencyPct,
                acc.reportTorqueRmsPct, acc.reportPeakPowerPct);
    // The speed a frame carries is the controller's count over the 20 ms before it, so the
    // recorded speed trails the bench's by half an interval; the torque against the truth at
    // the same moment carries that lag where the torque changes fast (the ramp's end).
    EXPECT_LE(acc.torqueRmsPct, 3.0);
    EXPECT_LE(std::abs(acc.peakPowerPct), 3.0);
    EXPECT_LE(std::abs(acc.peakRpmError), 200.0);
    EXPECT_LE(highestEfficiency, 100.0);
    // The peak power's 95 % interval holds the truth and is narrow; the two efficiency bounds
    // are measured, in order and at most 100 %.
    const analysis::PullPeaks& main = a.mainPeaks;
    EXPECT_LE(std::abs(main.peaks.powerW - acc.truePeakPowerW), main.powerU95W)
        << "u95 " << main.powerU95W << " W";
    EXPECT_LE(main.powerU95W, 0.03 * acc.truePeakPowerW);
    EXPECT_LE(main.flywheelEfficiencyPct, main.airgapEfficiencyPct);
    EXPECT_LE(main.airgapEfficiencyPct, 100.0);
    EXPECT_GT(main.flywheelEfficiencyPct, 0.0);
    // Without the per-sample curves the figures are the same.
    analysis::Options figuresOnly;
    figuresOnly.curves = false;
    const analysis::Analysis lean = analysis::analyse(run, figuresOnly);
    EXPECT_TRUE(lean.curves.timeS.empty());
    EXPECT_EQ(lean.mainPeaks.peaks.powerW, main.peaks.powerW);
    EXPECT_EQ(lean.mainPeaks.powerU95W, main.powerU95W);
    EXPECT_EQ(wobbles, 0u);
    EXPECT_GT(a.curves.smoothRpm[a.pull.end - 1], 0.9 * a.peaks.noLoadRpm);
    // The fitted losses are the model's: drag and the motor's own loss torque, at half the top
    // speed.
    EXPECT_NEAR(acc.fittedLossAtHalfSpeedMNm, acc.trueLossAtHalfSpeedMNm,
                0.1 * acc.trueLossAtHalfSpeedMNm);
}

// A run the program kept in its archive is read from its folder with the flywheel of run.json,
// and analyses as its save.csv does.
TEST(KeptRun, FolderReadsWithItsSettingsAndAnalysesAsItsReport) {
    tx9test::TempFolder folder;
    std::ostringstream errors;
    run::RunKeeper keeper(folder.str(), true, "test", errors);
    sim::SimulatorParams params;
    params.dyno = tx9test::benchSetUps()[2].dyno;
    tx9test::RecordedRun recorded = tx9test::recordSimulatedRun(params, folder.path(), &keeper);
    ASSERT_EQ(recorded.status, "Now Ready");
    ASSERT_FALSE(keeper.lastKept().empty()) << errors.str();

    const analysis::RunData kept = analysis::readRun(keeper.lastKept());
    const analysis::RunData report = analysis::readReport(recorded.report);
    EXPECT_EQ(kept.flywheel.radiusMm, 30);
    EXPECT_EQ(kept.flywheel.weightG, 200);
    EXPECT_FALSE(kept.startTime.empty());
    EXPECT_EQ(kept.label, keeper.lastKept().filename().string());
    ASSERT_EQ(kept.samples.size(), report.samples.size());
    const analysis::Analysis a = analysis::analyse(kept);
    const analysis::Analysis b = analysis::analyse(report);
    EXPECT_TRUE(a.corrected);
    EXPECT_EQ(a.peaks.powerW, b.peaks.powerW);
    EXPECT_EQ(a.peaks.noLoadRpm, b.peaks.noLoadRpm);
}

// A light flywheel on a slow 6S motor climbs a few thousand RPM a tenth of a second, and a pause
// of the line cuts into its short pull: the speeds read back at the samples' moments (the climb
// added over an interval, a long one across the pause) lie above every logged speed. The run
// is analysed all the same, its pulls inside its samples (the motor fit once wrote past its
// speed bands here).
TEST(SweptBench, AFastClimbAcrossAPauseIsAnalysed) {
    tx9test::TempFolder folder;
    sim::SimulatorParams params;
    params.seed = 140789684;
    params.faults.strayChance = sim::FaultParams::kStrayChance;
    params.faults.pauseChance = sim::FaultParams::kPauseChance;
    sim::DynoParams& d = params.dyno;
    d = tx9test::dyno(357, 0.0108, 2.78, 22.74, 0.0145, 59.7, 181.2);
    d.controllerResistance = 0.002;
    d.noLoadCurrentPerKrpm = 0.01148;
    d.flywheelDrag = 0.047049 / sim::kOmegaAt10kRpm;
    d.flywheelWindage = 0.054609 / (sim::kOmegaAt10kRpm * sim::kOmegaAt10kRpm);
    d.windingHeatCapacity = 11.6;
    d.windingThermalResistance = 3.6;
    d.throttle.rampUp = 0.1;
    d.throttle.hold = 1.16;
    tx9test::RecordedRun recorded = tx9test::recordSimulatedRun(params, folder.path());
    ASSERT_EQ(recorded.status, "Now Ready");
    const analysis::RunData run = analysis::readRunLog(recorded.runLog, {59.7, 181.2});
    const analysis::Analysis a = analysis::analyse(run);
    EXPECT_TRUE(a.motor.fitted) << a.motor.note;
    EXPECT_FALSE(a.pulls.empty());
    for (const analysis::Pull& p : a.pulls)
        EXPECT_LE(p.samples.end, run.samples.size());
}

// A pull of a few speed steps: a 1S or 2S motor of low Kv tops out at 20 to 30 steps of 100 RPM
// and, on a flywheel of J R / Kt^2 0.1-0.2 s, crosses a step every sample or two at its power
// peak. The smoothed derivative's scale of the current-carried torque came out 2-6 % high on
// such pulls (here +2.0 % and -1.1 % at the peak power); the climb's response to the current,
// fitted on the crossings' integrals, carries it within 1.5 % (+0.5 %, -1.3 %).
TEST(SweptBench, APullOfAFewSpeedStepsIsMeasuredByTheClimbsResponse) {
    const struct {
        const char* name;
        sim::DynoParams dyno;
        double ramp;
    } cases[] = {
        {"1S 542 Kv, 139 mm 439 g", tx9test::dyno(542, 0.0038, 3.58, 4.1, 0.008, 138.8, 439), 0.12},
        {"2S 624 Kv, 48 mm 807 g", tx9test::dyno(624, 0.0148, 3.46, 7.4, 0.01, 47.7, 807), 0.1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tx9test::TempFolder folder;
        sim::SimulatorParams params;
        params.dyno = c.dyno;
        params.dyno.controllerResistance = 0.003;
        params.dyno.throttle.rampUp = c.ramp;
        tx9test::RecordedRun recorded = tx9test::recordSimulatedRun(params, folder.path());
        ASSERT_EQ(recorded.status, "Now Ready");
        const analysis::Analysis a = analysis::analyse(analysis::readReport(recorded.report));
        ASSERT_TRUE(a.corrected) << a.loss.note;
        const tx9test::Accuracy acc =
            tx9test::measureAccuracy(a, recorded.truth, tx9test::reportColumns(recorded.report));
        std::printf("%s: peak power %+.2f %%, u95 %.2f %%\n", c.name, acc.peakPowerPct,
                    a.main() ? a.main()->peaks.powerU95W / a.peaks.powerW * 100 : 0.0);
        EXPECT_LE(std::abs(acc.peakPowerPct), 1.5);
    }
}

// Pulls of a few speed steps on a 1S motor of low Kv, their intervals against the truth. On a
// light flywheel (J R / Kt^2 under 0.1 s) the climb's response is fitted on five or six crossings
// above half the no-load speed, which can lie closer to a line than the count's step allows: its
// interval once held the response to a few tenths of a % while it was 4-5 % off. On a heavy one
// (1-2 s) the peak's speed was given as uncertain by a whole step, uniform (5 % of a peak at
// 1,000 RPM) while the crossings place it to a few RPM. The peak power's interval holds the
// truth on all, and is no wider than 3 % on the slow ones.
TEST(SweptBench, APullOfAFewSpeedStepsIsAsSureAsItsCrossings) {
    const struct {
        const char* name;
        sim::DynoParams dyno;
        std::uint64_t seed;
        double controllerOhms, noLoadPerKrpm, dragMNm, windageMNm, heatCapacity, thermal, ramp,
            hold, coastTo;
        double maxU95Pct; // the widest the peak power's interval may be (0: not judged)
    } cases[] = {
        {"light: 1S 396 Kv, 139 mm 406 g",
         tx9test::dyno(395.8, 0.01, 4.14, 3.8, 0.0023, 138.6, 405.7), 554610678, 0.0021, 0.32319,
         345.95, 577.341, 6.8, 5.8, 0.1, 1.58, 0.0, 0.0},
        {"light: 1S 309 Kv, 69 mm 579 g",
         tx9test::dyno(308.8, 0.0487, 1.84, 3.82, 0.0037, 69.2, 578.5), 666080627, 0.0014,
         0.29083, 18.881, 393.76, 1.0, 3.67, 0.1, 1.49, 0.0, 0.0},
        {"heavy: 1S 607 Kv, 114 mm 430 g",
         tx9test::dyno(606.7, 0.1464, 2.42, 3.93, 0.0039, 114.2, 429.9), 1112094011, 0.0036,
         0.36489, 59.486, 69.447, 4.5, 1.13, 0.64, 10.35, 0.0, 3.0},
        {"heavy: 1S 524 Kv, 87 mm 5977 g",
         tx9test::dyno(523.7, 0.0168, 0.88, 3.71, 0.0055, 86.8, 5977.2), 2034384166, 0.0018,
         0.03342, 10.151, 177.733, 11.9, 1.59, 0.11, 9.27, 0.5, 3.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tx9test::TempFolder folder;
        sim::SimulatorParams params;
        params.seed = c.seed;
        params.dyno = c.dyno;
        if (c.coastTo > 0)
            params.coastTo = c.coastTo;
        sim::DynoParams& d = params.dyno;
        d.controllerResistance = c.controllerOhms;
        d.noLoadCurrentPerKrpm = c.noLoadPerKrpm;
        d.flywheelDrag = c.dragMNm / 1000.0 / sim::kOmegaAt10kRpm;
        d.flywheelWindage = c.windageMNm / 1000.0 / (sim::kOmegaAt10kRpm * sim::kOmegaAt10kRpm);
        d.windingHeatCapacity = c.heatCapacity;
        d.windingThermalResistance = c.thermal;
        d.throttle.rampUp = c.ramp;
        d.throttle.hold = c.hold;
        tx9test::RecordedRun recorded = tx9test::recordSimulatedRun(params, folder.path());
        ASSERT_EQ(recorded.status, "Now Ready");
        const analysis::RunData run = analysis::readReport(recorded.report);
        const analysis::Analysis a = analysis::analyse(run);
        ASSERT_TRUE(a.corrected) << a.loss.note;
        ASSERT_NE(a.main(), nullptr);
        const tx9test::Accuracy acc =
            tx9test::measureAccuracy(a, recorded.truth, tx9test::reportColumns(recorded.report));
        const double u95Pct = a.main()->peaks.powerU95W / a.peaks.powerW * 100.0;
        // The flywheel's response to the current, Kt / J, in RPM per ampere-second.
        const double kt = 60.0 / (2.0 * std::numbers::pi * c.dyno.kv);
        const double inertia = 0.5 * c.dyno.flywheelWeightG / 1000.0 *
                               std::pow(c.dyno.flywheelRadiusMm / 1000.0, 2);
        const double trueResponse = kt / inertia * 60.0 / (2.0 * std::numbers::pi);
        const analysis::Segmentation seg = analysis::segmentRun(run);
        std::printf("%s: peak power %+.2f %% (u95 %.2f %%), response %+.2f %% (u95 %.2f %%)\n",
                    c.name, acc.peakPowerPct, u95Pct, (seg.rpmPerAs / trueResponse - 1) * 100.0,
                    seg.rpmPerAsU95 / seg.rpmPerAs * 100.0);
        EXPECT_LE(std::abs(acc.peakPowerPct), u95Pct);
        EXPECT_LE(std::abs(seg.rpmPerAs - trueResponse), seg.rpmPerAsU95);
        if (c.maxU95Pct > 0) {
            EXPECT_LE(u95Pct, c.maxU95Pct);
        }
    }
}

// The sheet of the bench's own motor (its Kv, the resistance the logged voltage sees: winding and
// controller, its no-load current at rest) is what the run measures: its constants within their
// tolerances, and the torque its DC motor model predicts at the logged voltage close to the
// torque measured over the pull. A sheet that overstates Kv by 10 % is found out.
TEST_P(SimulatorTruth, TheSheetOfTheBenchsOwnMotorIsWhatTheRunMeasures) {
    tx9test::TempFolder folder;
    sim::SimulatorParams params;
    params.dyno = GetParam().dyno;
    const tx9test::RecordedRun recorded = tx9test::recordSimulatedRun(params, folder.path());
    ASSERT_EQ(recorded.status, "Now Ready");
    analysis::RunData run = analysis::readReport(recorded.report);
    const sim::DynoParams& d = params.dyno;
    run.sheet.kvRpmPerV = d.kv;
    run.sheet.resistanceOhm = d.windingResistance + d.controllerResistance;
    run.sheet.noLoadCurrentA = d.noLoadCurrent;
    const analysis::Analysis a = analysis::analyse(run);
    ASSERT_TRUE(a.motor.fitted) << a.motor.note;
    EXPECT_EQ(a.sheetComparison.kv.verdict, analysis::SheetVerdict::Within)
        << a.sheetComparison.kv.differencePct << " % of " << d.kv;

    // Over the pull's full-throttle part: from its highest current on.
    const analysis::Curves& c = a.curves;
    std::size_t top = a.pull.begin;
    for (std::size_t i = a.pull.begin; i < a.pull.end; ++i)
        if (c.amps[i] > c.amps[top])
            top = i;
    const std::vector<double> rpm(c.smoothRpm.begin() + static_cast<std::ptrdiff_t>(top),
                                  c.smoothRpm.begin() + static_cast<std::ptrdiff_t>(a.pull.end));
    const analysis::SheetCurves predicted =
        analysis::sheetCurves(a.sheet, analysis::supplyOf(a), rpm);
    double squares = 0;
    std::size_t compared = 0;
    for (std::size_t k = 0; k < rpm.size(); ++k) {
        const double measured = c.torqueMNm[top + k];
        if (measured < 0.5 * a.peaks.torqueMNm || std::isnan(predicted.torqueMNm[k]))
            continue;
        const double error = (predicted.torqueMNm[k] - measured) / a.peaks.torqueMNm;
        squares += error * error;
        ++compared;
    }
    ASSERT_GT(compared, 10u);
    const double rmsPct = std::sqrt(squares / static_cast<double>(compared)) * 100;
    std::printf("%s: the sheet's torque against the measured over %zu samples: RMS %.2f %% of "
                "peak; Kv %+.2f %%, R %+.2f %%\n",
                GetParam().name, compared, rmsPct, a.sheetComparison.kv.differencePct,
                a.sheetComparison.resistance.differencePct);
    EXPECT_LE(rmsPct, 5.0);

    run.sheet.kvRpmPerV = d.kv * 1.1;
    EXPECT_EQ(analysis::analyse(run).sheetComparison.kv.verdict, analysis::SheetVerdict::Outside);
}

INSTANTIATE_TEST_SUITE_P(BenchSetUps, SimulatorTruth, ::testing::ValuesIn(tx9test::benchSetUps()),
                         setUpName);

// Every result of an analysis but its curves, as text with every digit of every number.
std::string figures(const analysis::Analysis& a) {
    std::ostringstream out;
    out.precision(17);
    const auto segment = [&](analysis::Segment s) { out << '[' << s.begin << ',' << s.end << ')'; };
    const auto peaks = [&](const analysis::Peaks& p) {
        out << " torque " << p.torqueMNm << '@' << p.torqueRpm << " power " << p.powerW << '@'
            << p.powerRpm << " efficiency " << p.efficiencyPct << '@' << p.efficiencyRpm
            << " top " << p.noLoadRpm << " volts " << p.voltsAtPeakPower;
    };
    const auto pullPeaks = [&](const analysis::PullPeaks& p) {
        peaks(p.peaks);
        out << " u95 " << p.powerU95W << ' ' << p.torqueU95MNm << " sources "
            << analysis::sourceName(p.powerSource) << ' ' << analysis::sourceName(p.torqueSource)
            << " bounds " << p.flywheelEfficiencyPct << '@' << p.flywheelEfficiencyRpm << ' '
            << p.airgapEfficiencyPct << '@' << p.airgapEfficiencyRpm;
    };
    const auto estimate = [&](const analysis::Estimate& e) {
        out << ' ' << e.value << "+-" << e.u95 << (e.identifiable ? "" : " ni");
    };
    out << analysis::methodText(a.options) << " samples " << a.samples << " pull ";
    segment(a.pull);
    out << " coast ";
    segment(a.coast);
    out << " loss " << a.loss.valid << ' ' << a.loss.a << ' ' << a.loss.b << ' ' << a.loss.c
        << ' ' << a.loss.u95Nm << " corrected " << a.corrected << "\npeaks";
    peaks(a.peaks);
    out << "\nuncorrected";
    peaks(a.uncorrectedPeaks);
    out << "\nmain " << a.mainPull;
    pullPeaks(a.mainPeaks);
    for (const analysis::Pull& p : a.pulls) {
        out << "\npull ";
        segment(p.samples);
        out << ' ' << p.startS << ' ' << p.endS << " full " << p.fullThrottle;
        pullPeaks(p.peaks);
    }
    out << "\nmotor " << a.motor.fitted << ' ' << a.motor.samples;
    estimate(a.motor.kvRpmPerV);
    estimate(a.motor.resistanceOhm);
    estimate(a.motor.noLoadCurrentA);
    out << "\ncheck " << a.check.checked << ' ' << a.check.inertiaRatio << "+-"
        << a.check.inertiaRatioU95 << " mismatch " << a.check.mismatch;
    out << "\nwindow " << a.sampleSpacingS << ' ' << a.windowPoints << ' ' << a.timeConstantS
        << ' ' << a.climbRpmPerS;
    for (const analysis::Warning& w : a.warnings)
        out << "\nwarning " << w.code << ": " << w.text;
    for (const std::string& note : a.notes)
        out << "\nnote " << note;
    return out.str();
}

// The same run analysed with the curves of every sample, with the pull's curves alone and with
// none gives the same figures, and the pull's curves are the whole run's over the pull. Runs
// with more than one pull (each pull's peaks) and with the flywheel's weight set wrong (the
// flywheel check over the main pull) among them.
struct CurvesCase {
    const char* name;
    std::size_t setUp;  // into tx9test::benchSetUps()
    int pulls;          // of the throttle profile
    double weightShare; // the weight the run is analysed with, as a share of the flywheel's
};
void PrintTo(const CurvesCase& c, std::ostream* os) {
    *os << c.name;
}

class CurvesKept : public ::testing::TestWithParam<CurvesCase> {};

TEST_P(CurvesKept, TheFiguresDoNotDependOnWhichCurvesAreKept) {
    const CurvesCase& c = GetParam();
    tx9test::TempFolder folder;
    sim::SimulatorParams params;
    params.dyno = tx9test::benchSetUps().at(c.setUp).dyno;
    params.dyno.throttle.pulls = c.pulls;
    tx9test::RecordedRun recorded = tx9test::recordSimulatedRun(params, folder.path());
    ASSERT_EQ(recorded.status, "Now Ready");
    analysis::RunData run = analysis::readReport(recorded.report);
    run.flywheel.weightG *= c.weightShare;

    const analysis::Analysis whole = analysis::analyse(run);
    analysis::Options none;
    none.curves = false;
    const analysis::Analysis lean = analysis::analyse(run, none);
    analysis::Options overPull;
    overPull.curvesOverPull = true;
    const analysis::Analysis pull = analysis::analyse(run, overPull);

    ASSERT_EQ(whole.curves.torqueMNm.size(), run.samples.size());
    EXPECT_EQ(whole.samples, run.samples.size());
    EXPECT_TRUE(lean.curves.timeS.empty());
    EXPECT_EQ(figures(lean), figures(whole));
    EXPECT_EQ(figures(pull), figures(whole));
    ASSERT_GE(whole.pulls.size(), static_cast<std::size_t>(c.pulls));
    EXPECT_EQ(whole.check.mismatch, c.weightShare != 1.0);

    const analysis::Segment p = whole.pull;
    ASSERT_FALSE(p.empty());
    ASSERT_EQ(pull.curves.timeS.size(), p.size());
    EXPECT_EQ(pull.curves.first, p.begin);
    EXPECT_EQ(whole.curves.first, 0u);
    const auto slice = [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        return V(v.begin() + static_cast<std::ptrdiff_t>(p.begin),
                 v.begin() + static_cast<std::ptrdiff_t>(p.end));
    };
    const analysis::Curves& w = whole.curves;
    const analysis::Curves& o = pull.curves;
    EXPECT_EQ(o.timeS, slice(w.timeS));
    EXPECT_EQ(o.smoothRpm, slice(w.smoothRpm));
    EXPECT_EQ(o.amps, slice(w.amps));
    EXPECT_EQ(o.uncertain, slice(w.uncertain));
    // Bit for bit, NaN where the whole run's curves hold NaN.
    const auto same = [&](const std::vector<double>& part, const std::vector<double>& all,
                          const char* what) {
        const std::vector<double> expected = slice(all);
        for (std::size_t k = 0; k < part.size(); ++k)
            if (!(part[k] == expected[k] || (std::isnan(part[k]) && std::isnan(expected[k]))))
                ADD_FAILURE() << what << " at sample " << p.begin + k << ": " << part[k]
                              << " against " << expected[k];
    };
    same(o.torqueMNm, w.torqueMNm, "torque");
    same(o.accelTorqueMNm, w.accelTorqueMNm, "flywheel torque");
    same(o.outputPowerW, w.outputPowerW, "power");
    same(o.efficiencyPct, w.efficiencyPct, "air-gap efficiency");
    same(o.uncorrectedEfficiencyPct, w.uncorrectedEfficiencyPct, "flywheel efficiency");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CurvesKept,
    ::testing::Values(CurvesCase{"OnePull", 0, 1, 1.0}, CurvesCase{"TwoPulls", 1, 2, 1.0},
                      CurvesCase{"WeightSetHigh", 1, 1, 1.2},
                      CurvesCase{"TwoPullsLightFlywheel", 2, 2, 1.0}),
    [](const ::testing::TestParamInfo<CurvesCase>& info) { return std::string(info.param.name); });

} // namespace
