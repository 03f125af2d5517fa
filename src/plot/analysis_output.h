#pragma once
// What `tx9 analyse` prints and the curves window exports, in one place so both say the same:
// the peak table as aligned text, the smoothed curves as CSV, the peaks as JSON. Plain C++.

#include "analysis/analysis.h"

#include <ostream>
#include <span>
#include <string>

namespace plot {

struct AnalysedRun {
    std::string run;   // the run as the user gave it (a folder, a save.csv, a Temp.dat)
    std::string label; // the run's label (run.json's, else the folder or file name)
    const analysis::Analysis* analysis = nullptr;
};

// The method line, then one aligned row a run (peak torque, output power and efficiency with
// their RPM, no-load speed, voltage at peak power, whether the rundown correction was applied),
// then, for two runs or more, the spread of peak output power, and each run's warnings.
std::string peakTable(std::span<const AnalysedRun> runs);

// The column names of the curves CSV, in order.
inline constexpr const char* kCurvesCsvColumns[] = {
    "run", "window_ms", "segment", "uncertain", "time_s", "rpm", "smooth_rpm", "volts", "amps",
    "torque_mNm", "output_power_W", "input_power_W", "efficiency_pct",
    "uncorrected_torque_mNm", "uncorrected_output_power_W", "uncorrected_efficiency_pct"};

// One header line, then one row per sample of every run in order: the run's label, the window,
// "pull", "coast" or "" for the sample's segment, 1 where the value is less certain, the measured
// and smoothed values; numbers in their shortest exact text with a point, an empty item where a
// sample has no value (NaN: no fit between two gaps). The corrected columns
// equal the uncorrected ones for a run the correction was not applied to. CR LF line ends.
void writeCurvesCsv(std::ostream& out, std::span<const AnalysedRun> runs);
// The same file in pieces, for a writer that holds one run's curves at a time: the header line,
// then each run's rows in turn.
void writeCurvesCsvHeader(std::ostream& out);
void writeCurvesCsvRows(std::ostream& out, const AnalysedRun& run);

// A JSON list with one object a run: run, label, start, method, window_ms, order, corrected,
// correction_note, peak_torque_mNm, peak_torque_rpm, peak_power_W, peak_power_rpm,
// peak_efficiency_pct, peak_efficiency_rpm, no_load_rpm, volts_at_peak_power,
// uncorrected_peak_torque_mNm, uncorrected_peak_torque_rpm, uncorrected_peak_power_W,
// uncorrected_peak_power_rpm, loss (a, b, c or null), samples, warnings. Two-space indent.
std::string peaksJson(std::span<const AnalysedRun> runs);

} // namespace plot
