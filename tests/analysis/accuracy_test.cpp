// The analysis against the simulator's truth: three bench set-ups with different flywheels and
// motors, each run recorded through the program's receiving side (Temp.dat, save.csv) and
// analysed with the default smoothing. The report's own rule on the same runs is printed beside
// it for comparison.
#include "support/simulated_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <cstdio>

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
                "(true %.1f); the report's rule: torque RMS %.1f %%, peak power %+.1f %%\n",
                GetParam().name, analysis::methodText(a.options).c_str(), acc.torqueRmsPct,
                acc.uncorrectedTorqueRmsPct, acc.peakPowerPct, acc.uncorrectedPeakPowerPct,
                acc.peakRpmError, acc.fittedLossAtHalfSpeedMNm, acc.trueLossAtHalfSpeedMNm,
                acc.reportTorqueRmsPct, acc.reportPeakPowerPct);
    EXPECT_LE(acc.torqueRmsPct, 2.5);
    EXPECT_LE(std::abs(acc.peakPowerPct), 3.0);
    EXPECT_LE(std::abs(acc.peakRpmError), 200.0);
    // The fitted losses are the model's: drag and the motor's own loss torque, at half the top
    // speed.
    EXPECT_NEAR(acc.fittedLossAtHalfSpeedMNm, acc.trueLossAtHalfSpeedMNm,
                0.1 * acc.trueLossAtHalfSpeedMNm);
}

INSTANTIATE_TEST_SUITE_P(BenchSetUps, SimulatorTruth, ::testing::ValuesIn(tx9test::benchSetUps()),
                         setUpName);

} // namespace
