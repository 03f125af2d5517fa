#pragma once
// What `tx9 analyse` prints and the curves window exports, in one place so both say the same:
// the peak table as aligned text, the smoothed curves as CSV, the peaks as JSON. Plain C++.

#include "analysis/analysis.h"
#include "output/units.h"

#include <ostream>
#include <span>
#include <string>

namespace output {

struct AnalysedRun {
    std::string run;   // the run as the user gave it (a folder, a save.csv, a Temp.dat)
    std::string label; // the run's label (run.json's, else the folder or file name)
    const analysis::Analysis* analysis = nullptr;
};

// The method line, then one aligned row a run with the table's peak columns (peak_columns.h: the
// main pull's peak torque and power with their 95 % intervals, both efficiency bounds, the motor's
// constants, which estimate the figures come from, the correction; "-" where a figure is
// missing), then, for two runs or more with a main pull, the spread of peak output power, and each
// run's warnings ("warning: text [code]") and notes. Torque and power in `units`.
std::string peakTable(std::span<const AnalysedRun> runs, const output::Units& units = {});

// One header line, then one row per sample of every run in order: the run's label, the window,
// "pull", "coast" or "" for the sample's segment, 1 where the value is less certain, then the
// curves of curve_columns.h (the measured and smoothed values; torque and power in `units`, the
// columns named for them: torque_mNm, output_power_hp); numbers in their shortest exact text with a point, an empty item where a
// sample has no value (NaN: no fit between two gaps; an efficiency above 100 %, which is the error
// of a small torque). efficiency_pct is the one with the rundown losses added (the air-gap bound)
// where the run was corrected, uncorrected_efficiency_pct the one at the flywheel. The corrected columns
// equal the uncorrected ones for a run the correction was not applied to. CR LF line ends.
void writeCurvesCsv(std::ostream& out, std::span<const AnalysedRun> runs,
                    const output::Units& units = {});
// The same file in pieces, for a writer that holds one run's curves at a time: the header line,
// then each run's rows in turn.
void writeCurvesCsvHeader(std::ostream& out, const output::Units& units = {});
void writeCurvesCsvRows(std::ostream& out, const AnalysedRun& run, const output::Units& units = {});

// A JSON list with one object a run: run, label, method, window_ms, order, corrected,
// correction_note, then the JSON's peak columns (peak_columns.h; each null where missing: the
// top-level peak_* describe the main pull and are null when there is none) — peak_torque_mNm and
// _u95, peak_torque_rpm, peak_power_W and _u95, peak_power_rpm, peak_flywheel_efficiency_pct and
// _rpm, peak_airgap_efficiency_pct and _rpm, peak_efficiency_pct and _rpm (the highest of the
// efficiency curve: with the rundown losses where corrected, at the flywheel where not),
// no_load_rpm, volts_at_peak_power, uncorrected_peak_*, motor {kv_rpm_per_V, kv_u95,
// resistance_ohm, resistance_u95, no_load_current_A, no_load_current_u95; null where not
// identifiable}, sheet_comparison {kv_rpm_per_V, resistance_ohm, no_load_current_A: each null
// where the run's sheet claims nothing or the motor was not fitted, else {measured, measured_u95,
// claimed, difference_pct, difference_u95_pct, tolerance_pct, verdict: "within" | "outside" |
// "undecided" | "not_identifiable"}}, peak_power_source, peak_torque_source — then sheet (the
// run's sheet as given, or null), loss (a, b, c or null), samples,
// pulls [{start_s, end_s, full_throttle, peak_power_W, peak_power_rpm, peak_torque_mNm,
// peak_torque_rpm}] in time order, flywheel_check {inertia_ratio, inertia_ratio_u95, mismatch}
// or null, warnings [{code, text}], notes [text]. No efficiency above 100 %. Two-space indent.
std::string peaksJson(std::span<const AnalysedRun> runs);

} // namespace output
