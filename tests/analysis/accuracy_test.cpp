// The analysis against the simulator's truth: three bench set-ups with different flywheels and
// motors, each run recorded through the program's receiving side (Temp.dat, save.csv) and
// analysed with the default smoothing. The report's own rule on the same runs is printed beside
// it for comparison.
#include "run/run_keeper.h"
#include "support/simulated_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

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

    std::printf("%s, %s: torque RMS %.2f %% of peak (uncorrected %.2f %%), peak power %+.2f %% "
                "(uncorrected %+.2f %%), top speed %+.0f RPM, loss at half speed %.1f mNm "
                "(true %.1f), peak efficiency %.1f %% (true %.1f %%); the report's rule: torque "
                "RMS %.1f %%, peak power %+.1f %%\n",
                GetParam().name, analysis::methodText(a.options).c_str(), acc.torqueRmsPct,
                acc.uncorrectedTorqueRmsPct, acc.peakPowerPct, acc.uncorrectedPeakPowerPct,
                acc.peakRpmError, acc.fittedLossAtHalfSpeedMNm, acc.trueLossAtHalfSpeedMNm,
                acc.peakEfficiencyPct, acc.truePeakEfficiencyPct,
                acc.reportTorqueRmsPct, acc.reportPeakPowerPct);
    EXPECT_LE(acc.torqueRmsPct, 2.5);
    EXPECT_LE(std::abs(acc.peakPowerPct), 3.0);
    EXPECT_LE(std::abs(acc.peakRpmError), 200.0);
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

INSTANTIATE_TEST_SUITE_P(BenchSetUps, SimulatorTruth, ::testing::ValuesIn(tx9test::benchSetUps()),
                         setUpName);

} // namespace
