/*
 * Writes analysed runs out in three forms: a text table of the peaks for a person, the curves
 * sample by sample as CSV, and the peaks as JSON. Each form reads the analysis a run points to
 * without checking the pointer, so it must be set before a run is passed in. The table and the CSV
 * format their numbers with std::to_chars, which ignores the locale, and each has its own mark for
 * a value that is not finite: "-" in the table, an empty item in the CSV. Nothing is computed here
 * except the spread of peak power, which the analysis module works out from the collected peaks.
 */
#include "plot/analysis_output.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace plot {
namespace {

// Shortest text that reads back to the same double, with a point whatever the locale; nothing
// for a sample without a value (no fit between two gaps).
void appendNumber(std::string& out, double value) {
    if (!std::isfinite(value))
        return;
    // The longest shortest form of a double, such as -2.2250738585072014e-308, has 24 characters,
    // so the conversion cannot run out of room.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    out.append(buffer.data(), result.ptr);
}

// A number with a set count of decimals, 456.72 with one giving "456.7"; "-" stands for a value
// that is not finite, so that its table cell is not left blank.
std::string fixed(double value, int decimals) {
    if (!std::isfinite(value))
        return "-";
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    return std::string(buffer.data(), result.ptr);
}

// Both ranges include `begin` and leave out `end`, so an empty range matches no sample. A sample
// outside both gets an empty item.
const char* segmentOf(const analysis::Analysis& a, std::size_t i) {
    if (i >= a.pull.begin && i < a.pull.end)
        return "pull";
    if (i >= a.coast.begin && i < a.coast.end)
        return "coast";
    return "";
}

// A CSV text item: quoted when it holds a separator, a quote or a line end.
void appendText(std::string& out, const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        // A quote inside a quoted item is doubled: 6" prop, test becomes "6"" prop, test".
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A column shorter than the time column reads as NaN past its end, which appendNumber() leaves
// empty, so the row keeps its number of items.
double at(const std::vector<double>& v, std::size_t i) {
    return i < v.size() ? v[i] : std::nan("");
}

} // namespace

// The text starts with the smoothing methods, followed by the table, the spread over several runs
// and the notes of each run.
std::string peakTable(std::span<const AnalysedRun> runs) {
    const std::vector<std::string> head = {"run",          "torque mNm", "at RPM", "power W",
                                           "at RPM",       "efficiency %", "at RPM",
                                           "no-load RPM",  "V at peak power", "correction"};
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> methods;
    for (const AnalysedRun& run : runs) {
        const analysis::Analysis& a = *run.analysis;
        const analysis::Peaks& p = a.peaks;
        const std::string method = analysis::methodText(a.options);
        // Each distinct method is listed once, in the order first met, so runs analysed alike
        // share one line above the table.
        if (std::find(methods.begin(), methods.end(), method) == methods.end())
            methods.push_back(method);
        // Three cases: the correction was applied, it was asked for but not applied (with the
        // reason, or a stock one when the note is empty), or it was switched off.
        std::string correction = a.corrected ? "rundown losses added"
                                 : a.options.correction
                                     ? "none: " + (a.loss.note.empty() ? std::string("no usable coast-down")
                                                                       : a.loss.note)
                                     : "off";
        rows.push_back({run.label, fixed(p.torqueMNm, 1), fixed(p.torqueRpm, 0), fixed(p.powerW, 1),
                        fixed(p.powerRpm, 0), fixed(p.efficiencyPct, 1), fixed(p.efficiencyRpm, 0),
                        fixed(p.noLoadRpm, 0), fixed(p.voltsAtPeakPower, 2), correction});
    }
    // A column is as wide as its longest cell, heading included. Both must be measured before the
    // first line is written.
    std::vector<std::size_t> width(head.size());
    for (std::size_t c = 0; c < head.size(); ++c) {
        width[c] = head[c].size();
        for (const auto& row : rows)
            width[c] = std::max(width[c], row[c].size());
    }
    std::string out;
    for (const std::string& m : methods)
        out += m + "\n";
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // No cell is longer than its column's width, so this unsigned subtraction cannot wrap.
            // "8000" under "at RPM" gets two spaces in front.
            const std::string pad(width[c] - cells[c].size(), ' ');
            // Text columns to the left, numbers to the right.
            const bool left = c == 0 || c + 1 == cells.size();
            if (c > 0)
                text += "  ";
            text += left ? cells[c] + (c + 1 == cells.size() ? "" : pad) : pad + cells[c];
        }
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + "\n";
    };
    line(head);
    for (const auto& row : rows)
        line(row);
    // A spread says nothing about a single run, so the line needs at least two.
    if (runs.size() >= 2) {
        std::vector<analysis::Peaks> peaks;
        peaks.reserve(runs.size());
        for (const AnalysedRun& run : runs)
            peaks.push_back(run.analysis->peaks);
        const analysis::Spread s = analysis::peakPowerSpread(peaks);
        out += "peak output power over " + std::to_string(s.runs) + " runs: mean " +
               fixed(s.meanW, 1) + " W, from " + fixed(s.minW, 1) + " to " + fixed(s.maxW, 1) +
               " W, coefficient of variation " + fixed(s.cvPct, 1) + " %\n";
    }
    for (const AnalysedRun& run : runs)
        for (const std::string& w : run.analysis->notes)
            out += run.label + ": " + w + "\n";
    return out;
}

// The names in kCurvesCsvColumns must keep the order in which writeCurvesCsvRows() writes the
// items: label, window, segment, uncertain flag, then the twelve curves.
void writeCurvesCsvHeader(std::ostream& out) {
    std::string text;
    for (const char* name : kCurvesCsvColumns) {
        if (!text.empty())
            text += ',';
        text += name;
    }
    text += "\r\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeCurvesCsvRows(std::ostream& out, const AnalysedRun& run) {
    std::string text;
    const analysis::Analysis& a = *run.analysis;
    const analysis::Curves& c = a.curves;
    // The label and the window are the same on every row of a run, so they are formatted once and
    // copied.
    std::string prefix;
    appendText(prefix, run.label);
    prefix += ',';
    appendNumber(prefix, a.options.windowMs);
    prefix += ',';
    for (std::size_t i = 0; i < c.timeS.size(); ++i) {
        text += prefix;
        text += segmentOf(a, i);
        text += ',';
        // A sample beyond the end of the flags counts as not uncertain.
        text += i < c.uncertain.size() && c.uncertain[i] != 0 ? '1' : '0';
        // The order of this list is the order of the CSV columns; a change here needs the same
        // change in the header's names.
        for (const std::vector<double>* column :
             {&c.timeS, &c.rpm, &c.smoothRpm, &c.volts, &c.amps, &c.torqueMNm, &c.outputPowerW,
              &c.inputPowerW, &c.efficiencyPct, &c.accelTorqueMNm, &c.uncorrectedPowerW,
              &c.uncorrectedEfficiencyPct}) {
            text += ',';
            appendNumber(text, at(*column, i));
        }
        text += "\r\n";
        // Rows are gathered and handed to the stream about every 1 MiB (1 << 20 bytes), so a long
        // run needs neither a write for each row nor its whole text in memory.
        if (text.size() > (1u << 20)) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The header is written once, ahead of all runs. A caller that has its runs one at a time can do
// the same with the two functions above, without keeping them all.
void writeCurvesCsv(std::ostream& out, std::span<const AnalysedRun> runs) {
    writeCurvesCsvHeader(out);
    for (const AnalysedRun& run : runs)
        writeCurvesCsvRows(out, run);
}

std::string peaksJson(std::span<const AnalysedRun> runs) {
    // ordered_json keeps the keys in the order they are set below; the plain json type would sort
    // them by name. No runs give an empty array.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AnalysedRun& run : runs) {
        const analysis::Analysis& a = *run.analysis;
        const analysis::Peaks& p = a.peaks;
        const analysis::Peaks& u = a.uncorrectedPeaks;
        nlohmann::ordered_json o;
        o["run"] = run.run;
        o["label"] = run.label;
        o["method"] = analysis::methodText(a.options);
        o["window_ms"] = a.options.windowMs;
        o["order"] = a.options.order;
        o["corrected"] = a.corrected;
        // Empty when the correction was applied and "off" when it was not asked for. Otherwise it
        // is the note as it stands, even if empty, where peakTable() puts in a stock reason.
        o["correction_note"] = a.corrected ? "" : a.options.correction ? a.loss.note : "off";
        // The figures go in unrounded. JSON has no NaN, so the library writes a peak without a
        // value as null.
        o["peak_torque_mNm"] = p.torqueMNm;
        o["peak_torque_rpm"] = p.torqueRpm;
        o["peak_power_W"] = p.powerW;
        o["peak_power_rpm"] = p.powerRpm;
        o["peak_efficiency_pct"] = p.efficiencyPct;
        o["peak_efficiency_rpm"] = p.efficiencyRpm;
        o["no_load_rpm"] = p.noLoadRpm;
        o["volts_at_peak_power"] = p.voltsAtPeakPower;
        o["uncorrected_peak_torque_mNm"] = u.torqueMNm;
        o["uncorrected_peak_torque_rpm"] = u.torqueRpm;
        o["uncorrected_peak_power_W"] = u.powerW;
        o["uncorrected_peak_power_rpm"] = u.powerRpm;
        // The key is present either way: null tells a reader that there are no usable loss
        // coefficients, which zeros would not.
        if (a.loss.valid)
            o["loss"] = {{"a", a.loss.a}, {"b", a.loss.b}, {"c", a.loss.c}};
        else
            o["loss"] = nullptr;
        o["samples"] = a.curves.timeS.size();
        o["warnings"] = a.notes;
        list.push_back(std::move(o));
    }
    return list.dump(2) + "\n";
}

} // namespace plot
