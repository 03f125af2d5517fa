/*
 * Judges measured motor constants against a sheet's claims and computes the operating curves those
 * claims imply. Each constant goes through one shared check that turns a difference and its
 * interval into a verdict. For the curves, a straight line fitted to the pull's logged volts and
 * amps gives the supply's open voltage and resistance, which the motor model then combines with
 * the sheet's constants at each requested speed. NaN marks whatever cannot be computed, so callers
 * must test for it.
 */
#include "analysis/motor_sheet.h"

#include "analysis/analysis.h"

#include <algorithm>

#include <cmath>
#include <numbers>

namespace analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A claimed constant of a fitted motor counts as compared even when its measurement is unusable:
// the claim and tolerance are filled in and the verdict stays NotIdentifiable.
ConstantCheck check(const MotorConstants& motor, const Estimate& measured,
                    const std::optional<double>& claimed, double tolerancePct) {
    ConstantCheck c;
    if (!claimed || !motor.fitted)
        return c;
    c.compared = true;
    c.claimed = *claimed;
    c.tolerancePct = tolerancePct;
    if (!measured.identifiable || !std::isfinite(measured.value))
        return c;
    c.measured = measured.value;
    c.measuredU95 = std::isfinite(measured.u95) ? measured.u95 : kNaN;
    c.differencePct = (measured.value - *claimed) / *claimed * 100.0;
    c.differenceU95Pct = c.measuredU95 / *claimed * 100.0;
    // Without a finite interval the verdict rests on the difference alone, while differenceU95Pct
    // stays NaN. With a claim of 1000, a measurement of 1040 and a u95 of 20, the interval is 2 to
    // 6 %, which straddles a 5 % tolerance: Undecided.
    const double u = std::isfinite(c.differenceU95Pct) ? c.differenceU95Pct : 0.0;
    const double low = c.differencePct - u;
    const double high = c.differencePct + u;
    if (low >= -tolerancePct && high <= tolerancePct)
        c.verdict = SheetVerdict::Within;
    else if (high < -tolerancePct || low > tolerancePct)
        c.verdict = SheetVerdict::Outside;
    else
        c.verdict = SheetVerdict::Undecided;
    return c;
}

} // namespace

const char* sheetVerdictName(SheetVerdict verdict) {
    switch (verdict) {
    case SheetVerdict::Within:
        return "within";
    case SheetVerdict::Outside:
        return "outside";
    case SheetVerdict::Undecided:
        return "undecided";
    case SheetVerdict::NotIdentifiable:
        return "not_identifiable";
    }
    return "";
}

SheetComparison compareSheet(const MotorConstants& motor, const run::MotorSheet& sheet,
                             const SheetTolerances& t) {
    return {check(motor, motor.kvRpmPerV, sheet.kvRpmPerV, t.kvPct),
            check(motor, motor.resistanceOhm, sheet.resistanceOhm, t.resistancePct),
            check(motor, motor.noLoadCurrentA, sheet.noLoadCurrentA, t.noLoadCurrentPct)};
}

bool predictsCurves(const run::MotorSheet& sheet) {
    return sheet.kvRpmPerV.has_value() && sheet.resistanceOhm.has_value();
}

Supply supplyOf(const Analysis& a) {
    const Curves& c = a.curves;
    // The pull's samples among the curves, whose index 0 is the run's sample c.first.
    if (a.pull.empty() || a.pull.end <= c.first)
        return {};
    // Indices are unsigned, so a pull that starts before the curves is clamped to 0 rather than
    // wrapping. A pull of 120 to 200 with c.first at 100 becomes 20 to 100.
    const std::size_t begin = a.pull.begin > c.first ? a.pull.begin - c.first : 0;
    const std::size_t end = std::min({a.pull.end - c.first, c.amps.size(), c.volts.size()});
    if (begin >= end)
        return {};
    std::size_t top = begin;
    // The strict comparison keeps the earliest of equal peaks, and so the longest stretch to fit.
    for (std::size_t i = begin; i < end; ++i)
        if (c.amps[i] > c.amps[top])
            top = i;
    double sumI = 0, sumV = 0;
    const auto n = static_cast<double>(end - top);
    for (std::size_t i = top; i < end; ++i) {
        sumI += c.amps[i];
        sumV += c.volts[i];
    }
    const double meanI = sumI / n;
    const double meanV = sumV / n;
    double sii = 0, siv = 0;
    for (std::size_t i = top; i < end; ++i) {
        sii += (c.amps[i] - meanI) * (c.amps[i] - meanI);
        siv += (c.amps[i] - meanI) * (c.volts[i] - meanV);
    }
    // A current spread under a tenth of an ampere (the log's resolution) tells no slope.
    if (end - top < 3 || sii < 0.01 * n || siv >= 0)
        return {meanV, 0};
    // siv is negative here, so ohms is positive. A mean of 22 V at 40 A with 0.05 ohm extends to
    // 24 V at zero current.
    const double ohms = -siv / sii;
    return {meanV + ohms * meanI, ohms};
}

SheetCurves sheetCurves(const run::MotorSheet& sheet, const Supply& supply,
                        std::span<const double> rpm) {
    const std::size_t n = rpm.size();
    SheetCurves c;
    // Sized before the early return, so every curve matches rpm in length even when nothing is
    // predicted.
    for (auto* v :
         {&c.amps, &c.volts, &c.torqueMNm, &c.outputPowerW, &c.inputPowerW, &c.efficiencyPct})
        v->assign(n, kNaN);
    if (!predictsCurves(sheet) || !std::isfinite(supply.openVolts))
        return c;
    const double kv = *sheet.kvRpmPerV;
    const double r = *sheet.resistanceOhm + supply.ohms;
    const double i0 = sheet.noLoadCurrentA.value_or(0.0);
    const double kt = 60.0 / (2.0 * std::numbers::pi * kv);
    for (std::size_t k = 0; k < n; ++k) {
        // r includes the supply's resistance, so the sag is solved together with the current. With
        // 24 V open, Kv 1000, 12000 RPM and 0.1 + 0.05 ohm, this gives 80 A, and volts below
        // becomes 20.
        const double amps = (supply.openVolts - rpm[k] / kv) / r;
        const double torqueNm = kt * (amps - i0);
        // NaN would pass the torque comparison, hence the finiteness test. Skipped speeds keep
        // their NaN in all six curves.
        if (!std::isfinite(torqueNm) || torqueNm <= 0 ||
            (sheet.maxCurrentA && amps > *sheet.maxCurrentA))
            continue;
        const double volts = supply.openVolts - supply.ohms * amps;
        const double omega = rpm[k] * 2.0 * std::numbers::pi / 60.0;
        c.amps[k] = amps;
        c.volts[k] = volts;
        c.torqueMNm[k] = torqueNm * 1000.0;
        c.outputPowerW[k] = torqueNm * omega;
        c.inputPowerW[k] = volts * amps;
        c.efficiencyPct[k] = c.outputPowerW[k] / c.inputPowerW[k] * 100.0;
    }
    return c;
}

// The motor constants and tolerances must already be in the analysis, as the comparison reads
// both.
void applySheet(Analysis& analysis, const run::MotorSheet& sheet) {
    analysis.sheet = sheet;
    analysis.sheetComparison =
        compareSheet(analysis.motor, sheet, analysis.options.sheetTolerances);
}

} // namespace analysis
