// The motor's constants against its maker's sheet, and the curves the sheet predicts from the DC
// motor model.
#include "analysis/analysis.h"
#include "analysis/motor_sheet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

analysis::MotorConstants fitted(analysis::Estimate kv) {
    analysis::MotorConstants motor;
    motor.fitted = true;
    motor.kvRpmPerV = kv;
    motor.resistanceOhm = {0.056, 0.004, true};
    motor.noLoadCurrentA = {kNaN, kNaN, false};
    return motor;
}

TEST(SheetComparison, TheVerdictIsWhereTheWholeIntervalLiesAgainstTheTolerance) {
    struct Case {
        analysis::Estimate kv;
        double claimed;
        analysis::SheetVerdict verdict;
        double differencePct;
    };
    using V = analysis::SheetVerdict;
    const std::vector<Case> cases = {
        {{1020, 10, true}, 1000, V::Within, 2.0},    // 1 % to 3 %: inside ±5 %
        {{1050, 0, true}, 1000, V::Within, 5.0},     // on the edge, no spread: inside
        {{1040, 20, true}, 1000, V::Undecided, 4.0}, // 2 % to 6 %: across the edge
        {{960, 20, true}, 1000, V::Undecided, -4.0}, // -6 % to -2 %
        {{1100, 20, true}, 1000, V::Outside, 10.0},  // 8 % to 12 %
        {{880, 20, true}, 1000, V::Outside, -12.0},  // a motor sold as 1000 that is 880
        {{1000, 80, true}, 1000, V::Undecided, 0.0}, // a spread wider than the tolerance
        {{1000, kNaN, true}, 1000, V::Within, 0.0},  // no interval known: the value alone
        {{kNaN, kNaN, false}, 1000, V::NotIdentifiable, kNaN},
    };
    for (const Case& c : cases) {
        run::MotorSheet sheet;
        sheet.kvRpmPerV = c.claimed;
        const analysis::ConstantCheck check =
            analysis::compareSheet(fitted(c.kv), sheet, analysis::SheetTolerances{}).kv;
        SCOPED_TRACE(testing::Message() << c.kv.value << " ± " << c.kv.u95 << " vs " << c.claimed);
        EXPECT_TRUE(check.compared);
        EXPECT_EQ(check.verdict, c.verdict) << analysis::sheetVerdictName(check.verdict);
        if (std::isnan(c.differencePct)) {
            EXPECT_TRUE(std::isnan(check.differencePct));
        } else {
            EXPECT_NEAR(check.differencePct, c.differencePct, 1e-9);
        }
        EXPECT_EQ(check.tolerancePct, 5.0);
        if (std::isfinite(c.kv.u95)) {
            EXPECT_NEAR(check.differenceU95Pct, c.kv.u95 / c.claimed * 100, 1e-9);
        }
    }
}

TEST(SheetComparison, EachConstantHasItsOwnToleranceAndOnlyClaimsAreCompared) {
    run::MotorSheet sheet;
    sheet.resistanceOhm = 0.05; // measured 0.056 ± 0.004: 4 % to 20 %
    analysis::SheetTolerances tolerances;
    analysis::SheetComparison c =
        analysis::compareSheet(fitted({1000, 5, true}), sheet, tolerances);
    EXPECT_FALSE(c.kv.compared);
    EXPECT_TRUE(std::isnan(c.kv.differencePct));
    EXPECT_EQ(c.resistance.verdict, analysis::SheetVerdict::Undecided);
    EXPECT_FALSE(c.noLoadCurrent.compared);
    tolerances.resistancePct = 25;
    c = analysis::compareSheet(fitted({1000, 5, true}), sheet, tolerances);
    EXPECT_EQ(c.resistance.verdict, analysis::SheetVerdict::Within);
    EXPECT_EQ(c.resistance.tolerancePct, 25);
    // A run with no motor fit compares nothing, whatever the sheet claims.
    sheet.kvRpmPerV = 1000;
    EXPECT_FALSE(analysis::compareSheet({}, sheet, tolerances).any());
}

TEST(SheetCurves, TheDcMotorModelAtEachSpeedAndVoltage) {
    run::MotorSheet sheet;
    sheet.kvRpmPerV = 1000;
    sheet.resistanceOhm = 0.05;
    sheet.noLoadCurrentA = 2;
    sheet.maxCurrentA = 100;
    // At 11 V: 6000 RPM leaves 5 V over 0.05 ohm, 100 A; 10,000 RPM 20 A; 10,900 RPM 2 A (no
    // torque left: at the no-load speed); 5000 RPM 120 A (beyond the rating).
    const std::vector<double> rpm = {6000, 10000, 10900, 5000, 12000};
    const analysis::SheetCurves c = analysis::sheetCurves(sheet, {11.0, 0}, rpm);
    const double kt = 60 / (2 * std::numbers::pi * 1000);
    EXPECT_NEAR(c.amps[0], 100, 1e-9);
    EXPECT_NEAR(c.torqueMNm[0], kt * 98 * 1000, 1e-9);
    EXPECT_NEAR(c.outputPowerW[0], kt * 98 * 6000 * 2 * std::numbers::pi / 60, 1e-9);
    EXPECT_NEAR(c.inputPowerW[0], 1100, 1e-9);
    EXPECT_NEAR(c.efficiencyPct[0], c.outputPowerW[0] / 1100 * 100, 1e-9);
    EXPECT_NEAR(c.torqueMNm[1], kt * 18 * 1000, 1e-9);
    for (std::size_t i : {2u, 3u, 4u}) {
        EXPECT_TRUE(std::isnan(c.torqueMNm[i])) << rpm[i];
        EXPECT_TRUE(std::isnan(c.efficiencyPct[i])) << rpm[i];
    }
    // Kv alone predicts no curve.
    run::MotorSheet kvOnly;
    kvOnly.kvRpmPerV = 1000;
    EXPECT_FALSE(analysis::predictsCurves(kvOnly));
    EXPECT_TRUE(std::isnan(analysis::sheetCurves(kvOnly, {11.0, 0}, rpm).torqueMNm[1]));
    // On a supply that sags by 0.02 ohm: 6000 RPM leaves 11.6 V - 6 V over 0.07 ohm, 80 A, at
    // 11.6 V - 1.6 V = 10 V.
    const analysis::SheetCurves sagging = analysis::sheetCurves(sheet, {11.6, 0.02}, rpm);
    EXPECT_NEAR(sagging.amps[0], 80, 1e-9);
    EXPECT_NEAR(sagging.volts[0], 10, 1e-9);
    EXPECT_NEAR(sagging.inputPowerW[0], 800, 1e-9);
}

TEST(SheetCurves, TheSupplyIsTheLoggedVoltageAgainstTheCurrentFromTheHighestCurrentOn) {
    // A ramp to 60 A at part throttle (its voltages say nothing of the supply), then full
    // throttle on 12.6 V behind 0.02 ohm as the current falls.
    analysis::Analysis a;
    for (double amps : {10.0, 30.0, 50.0, 60.0, 55.0, 40.0, 25.0, 10.0}) {
        const bool ramp = a.curves.amps.size() < 3;
        a.curves.amps.push_back(amps);
        a.curves.volts.push_back(ramp ? 12.0 : 12.6 - 0.02 * amps);
    }
    a.pull = {0, a.curves.amps.size()};
    const analysis::Supply supply = analysis::supplyOf(a);
    EXPECT_NEAR(supply.openVolts, 12.6, 1e-9);
    EXPECT_NEAR(supply.ohms, 0.02, 1e-9);
    // The same pull as samples 100 on of a run whose curves hold the pull alone.
    a.curves.first = 100;
    a.pull = {100, 100 + a.curves.amps.size()};
    EXPECT_NEAR(analysis::supplyOf(a).openVolts, 12.6, 1e-9);
    EXPECT_NEAR(analysis::supplyOf(a).ohms, 0.02, 1e-9);
    a.pull = {};
    EXPECT_TRUE(std::isnan(analysis::supplyOf(a).openVolts));
}

} // namespace
