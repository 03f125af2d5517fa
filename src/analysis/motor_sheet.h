#pragma once
// The motor on the bench against its maker's sheet: each constant the run measured (Kv, the
// resistance, the no-load current, with their 95 % intervals) set against what the sheet claims,
// with a verdict against a tolerance; and the curves the sheet predicts, from the DC motor model
// with the sheet's constants, at the voltage the run logged. Plain C++.

#include "run/motor_sheet.h"

#include <limits>
#include <span>
#include <vector>

namespace analysis {

struct Analysis;
struct MotorConstants;

// How far a measured constant may lie from its claim and still be what the sheet says, in % of
// the claim. Makers round Kv to the nearest 50 or 100 and give the winding's resistance alone
// (the run measures everything between the logged voltage and the back EMF), so the resistance
// and the no-load current get more room than Kv.
struct SheetTolerances {
    double kvPct = 5.0;
    double resistancePct = 15.0;
    double noLoadCurrentPct = 20.0;
};

// How a measured constant stands against its claim: the whole 95 % interval of the difference
// within the tolerance, wholly outside it, or across its edge (the run cannot tell).
enum class SheetVerdict { Within, Outside, Undecided, NotIdentifiable };
// "within", "outside", "undecided", "not_identifiable": the JSON's words.
const char* sheetVerdictName(SheetVerdict verdict);

// One constant against its claim. `compared` is false when there is nothing to compare: the
// sheet does not claim it or the run has no motor fit; then every number is NaN.
struct ConstantCheck {
    bool compared = false;
    double measured = std::numeric_limits<double>::quiet_NaN(); // NaN: not identifiable
    double measuredU95 = std::numeric_limits<double>::quiet_NaN();
    double claimed = std::numeric_limits<double>::quiet_NaN();
    // (measured - claimed) / claimed * 100, and the half-width of its 95 % interval (the
    // measurement's u95 over the claim; the claim is taken as exact).
    double differencePct = std::numeric_limits<double>::quiet_NaN();
    double differenceU95Pct = std::numeric_limits<double>::quiet_NaN();
    double tolerancePct = std::numeric_limits<double>::quiet_NaN();
    SheetVerdict verdict = SheetVerdict::NotIdentifiable;
};

struct SheetComparison {
    ConstantCheck kv;
    ConstantCheck resistance;
    ConstantCheck noLoadCurrent;
    bool any() const { return kv.compared || resistance.compared || noLoadCurrent.compared; }
};

// The run's motor constants against the sheet with the tolerances of `tolerances`.
SheetComparison compareSheet(const MotorConstants& motor, const run::MotorSheet& sheet,
                             const SheetTolerances& tolerances);

// The sheet predicts curves when it gives Kv and the resistance.
bool predictsCurves(const run::MotorSheet& sheet);

// The run's supply as the motor's current pulls it down: V = openVolts - ohms I, the logged voltage
// against the current over the main pull's full-throttle part (from its highest current on),
// fitted by least squares. With no such part, or a current that hardly varies, ohms is 0 and
// openVolts the part's mean voltage (NaN with no pull at all).
struct Supply {
    double openVolts = std::numeric_limits<double>::quiet_NaN();
    double ohms = 0;
};
Supply supplyOf(const Analysis& analysis);

// The DC motor model on the run's supply at a speed n (RPM): back EMF n / Kv, current
// I = (V0 - n / Kv) / (R + Rs) (so the voltage sags as on the bench: V = V0 - Rs I), shaft torque
// Kt (I - I0) with Kt = 60 / (2 pi Kv) N m/A and I0 the sheet's no-load current (0 when it gives
// none; taken as constant with speed), output power torque times speed, input power V I, the
// efficiency output over input in %. Per speed, NaN where the model predicts no driving torque
// (at or above the no-load speed), beyond the sheet's max current where it gives one, or where
// the sheet predicts no curves at all (predictsCurves) or the supply is unknown.
struct SheetCurves {
    std::vector<double> amps, volts, torqueMNm, outputPowerW, inputPowerW, efficiencyPct;
};
SheetCurves sheetCurves(const run::MotorSheet& sheet, const Supply& supply,
                        std::span<const double> rpm);

// Sets the analysis's sheet and its comparison (with the analysis's own tolerances): how
// analyse() does it, and how a caller that holds an analysis gives it a new sheet without
// analysing the run again.
void applySheet(Analysis& analysis, const run::MotorSheet& sheet);

} // namespace analysis
