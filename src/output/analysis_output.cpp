/*
 * Turns analysed runs into three outputs: an aligned text table, a CSV of every sample and a JSON
 * list. The table and the JSON walk the same list of peak columns and pick theirs by the bits in
 * places, while the CSV header and rows both walk the list of curve columns, so a column added
 * there reaches header and rows together. Text output converts figures to the chosen units; the
 * JSON stays in the units its keys name. A value that is not finite becomes "-" in the table, an
 * empty item in the CSV and null in the JSON. Each run's analysis pointer must be set, since it is
 * followed without a test.
 */
#include "output/analysis_output.h"
#include "output/curve_columns.h"
#include "output/peak_columns.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <sstream>
#include <vector>

namespace output {
namespace {

// Shortest text that reads back to the same double, with a point whatever the locale; nothing
// for a sample without a value (no fit between two gaps).
void appendNumber(std::string& out, double value) {
    // Only the number is left out: the caller has already written the comma, so the row keeps its
    // number of items.
    if (!std::isfinite(value))
        return;
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so 32 always suffice and the error code needs no test.
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    // to_chars writes no terminating zero, so the end of the text comes from result.ptr.
    out.append(buffer.data(), result.ptr);
}

// Both ranges are half-open: with begin 10 and end 20, samples 10 to 19 belong and 20 does not.
// The pull is tested first, so an index in both ranges would count as pull.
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
    // A quote inside the text is doubled, as CSV readers expect: a"b is written as "a""b".
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
}

// A curve may be shorter than the time axis or empty; the samples it lacks read as NaN and so end
// up as empty CSV items instead of a read past the end.
double at(const std::vector<double>& v, std::size_t i) {
    return i < v.size() ? v[i] : std::nan("");
}

// JSON has no NaN or infinity, so such a value is stored as null and its key stays in the object.
nlohmann::ordered_json orNull(double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json jsonOf(const analysis::ConstantCheck& c) {
    return {{"measured", orNull(c.measured)},
            {"measured_u95", orNull(c.measuredU95)},
            {"claimed", orNull(c.claimed)},
            {"difference_pct", orNull(c.differencePct)},
            {"difference_u95_pct", orNull(c.differenceU95Pct)},
            {"tolerance_pct", orNull(c.tolerancePct)},
            {"verdict", analysis::sheetVerdictName(c.verdict)}};
}

// Gives the value in the analysis's own units, without the column's text scale, so a resistance
// stays in ohms here while the table shows milliohms. A missing figure and one that is not
// identifiable both become null; only the text outputs tell them apart.
nlohmann::ordered_json jsonOf(const PeakCell& cell) {
    switch (cell.kind) {
    case PeakCell::Kind::Number: return orNull(cell.value);
    case PeakCell::Kind::Text: return cell.text;
    case PeakCell::Kind::Comparison: return jsonOf(cell.check);
    case PeakCell::Kind::Missing:
    case PeakCell::Kind::NotIdentifiable: break;
    }
    return nullptr;
}

} // namespace

// All cells are made as text first, because a column's width is known only once every row has been
// seen; then the lines are padded and joined.
std::string peakTable(std::span<const AnalysedRun> runs, const output::Units& units) {
    std::vector<const PeakColumn*> columns;
    for (const PeakColumn& column : peakColumns())
        if ((column.places & kInTable) != 0)
            columns.push_back(&column);
    std::vector<std::string> head = {"run"};
    for (const PeakColumn* column : columns)
        head.push_back(heading(*column, units));
    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> methods;
    for (const AnalysedRun& run : runs) {
        const analysis::Analysis& a = *run.analysis;
        // Runs analysed with the same options share one method line; different ones are listed in
        // the order they first appear.
        const std::string method = analysis::methodText(a.options);
        if (std::find(methods.begin(), methods.end(), method) == methods.end())
            methods.push_back(method);
        std::vector<std::string> row = {run.label};
        for (const PeakColumn* column : columns)
            row.push_back(cellText(*column, a, units));
        rows.push_back(std::move(row));
    }
    // Widths count characters, not bytes: "12.0 ± 0.5" is 10 wide but takes 11 bytes in UTF-8, and
    // padding by bytes would shift the columns.
    std::vector<std::size_t> width(head.size());
    for (std::size_t c = 0; c < head.size(); ++c) {
        width[c] = displayWidth(head[c]);
        for (const auto& row : rows)
            width[c] = std::max(width[c], displayWidth(row[c]));
    }
    std::string out;
    for (const std::string& m : methods)
        out += m + "\n";
    const auto line = [&](const std::vector<std::string>& cells) {
        std::string text;
        // Cell 0 is the run's label, so cell c belongs to columns[c - 1]. The test for c == 0 has
        // to come first to keep that index in range.
        for (std::size_t c = 0; c < cells.size(); ++c) {
            // The width is the maximum over the heading and all rows, so this unsigned subtraction
            // cannot wrap.
            const std::string pad(width[c] - displayWidth(cells[c]), ' ');
            // Text columns to the left, numbers to the right.
            const bool left = c == 0 || textual(columns[c - 1]->quantity);
            if (c > 0)
                text += "  ";
            text += left ? cells[c] + pad : pad + cells[c];
        }
        // A left-aligned last column leaves padding at the end of the line; it is cut off.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + "\n";
    };
    line(head);
    for (const auto& row : rows)
        line(row);
    // The spread needs two runs with a main pull, not just two runs: three runs of which one has a
    // pull print no spread line.
    if (runs.size() >= 2) {
        std::vector<analysis::Peaks> peaks;
        peaks.reserve(runs.size());
        for (const AnalysedRun& run : runs)
            if (hasMainPull(*run.analysis))
                peaks.push_back(run.analysis->peaks);
        if (peaks.size() >= 2) {
            const analysis::Spread s = analysis::peakPowerSpread(peaks);
            const int decimals = output::decimalsIn(units, Quantity::Power, 1);
            const auto power = [&](double watts) {
                return fixed(output::powerIn(units.power, watts), decimals);
            };
            const std::string unit = output::unitOf(units.power).text;
            // The mean and the limits are converted to the chosen unit; the coefficient of
            // variation is a ratio and stays as it is.
            out += "peak output power over " + std::to_string(s.runs) + " runs: mean " +
                   power(s.meanW) + " " + unit + ", from " + power(s.minW) + " to " +
                   power(s.maxW) + " " + unit + ", coefficient of variation " + fixed(s.cvPct, 1) +
                   " %\n";
        }
    }
    for (const AnalysedRun& run : runs) {
        for (const analysis::Warning& w : run.analysis->warnings)
            out += run.label + ": warning: " + warningText(w) + "\n";
        for (const std::string& note : run.analysis->notes)
            out += run.label + ": " + note + "\n";
    }
    return out;
}

// The four fixed names must stay in step with the prefix, segment and flag that writeCurvesCsvRows
// puts before the curves. The line end is written out as CR LF, so on Windows the stream has to be
// in binary mode or it would gain a second CR.
void writeCurvesCsvHeader(std::ostream& out, const output::Units& units) {
    std::string text = "run,window_ms,segment,uncertain";
    for (const output::CurveColumn& column : output::curveColumns())
        text += "," + output::csvName(column, units);
    text += "\r\n";
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeCurvesCsvRows(std::ostream& out, const AnalysedRun& run, const output::Units& units) {
    std::string text;
    const analysis::Analysis& a = *run.analysis;
    const analysis::Curves& c = a.curves;
    // Label and window are the same in each row of a run, so they are formatted once, with the
    // label quoted where needed.
    std::string prefix;
    appendText(prefix, run.label);
    prefix += ',';
    appendNumber(prefix, a.options.windowMs);
    prefix += ',';
    // The time curve sets the number of rows; other curves are read through at(), which copes with
    // a shorter one.
    for (std::size_t i = 0; i < c.timeS.size(); ++i) {
        text += prefix;
        text += segmentOf(a, i);
        text += ',';
        // A sample without an entry in the flags counts as certain and gets 0.
        text += i < c.uncertain.size() && c.uncertain[i] != 0 ? '1' : '0';
        for (const output::CurveColumn& column : output::curveColumns()) {
            text += ',';
            const double value = at(c.*column.values, i);
            // An efficiency has no unit to convert but a limit to keep: 104.2 turns into NaN and
            // then into an empty item. Other quantities go through the unit conversion.
            appendNumber(text, column.quantity == Quantity::Efficiency
                                   ? shownEfficiency(value)
                                   : output::in(units, column.quantity, value));
        }
        text += "\r\n";
        // The buffer is handed on once it passes 1 MiB, which bounds the memory for a long run.
        // This happens only after a finished row, so each piece ends at a line end.
        if (text.size() > (1u << 20)) {
            out.write(text.data(), static_cast<std::streamsize>(text.size()));
            text.clear();
        }
    }
    // Writes what is left since the last full buffer; without it the end of the run would be lost.
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void writeCurvesCsv(std::ostream& out, std::span<const AnalysedRun> runs,
                    const output::Units& units) {
    writeCurvesCsvHeader(out, units);
    for (const AnalysedRun& run : runs)
        writeCurvesCsvRows(out, run, units);
}

// ordered_json keeps keys in the order they are first assigned, so the order of the statements
// below is the order in the output.
std::string peaksJson(std::span<const AnalysedRun> runs) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AnalysedRun& run : runs) {
        const analysis::Analysis& a = *run.analysis;
        nlohmann::ordered_json o;
        o["run"] = run.run;
        o["label"] = run.label;
        o["method"] = analysis::methodText(a.options);
        o["window_ms"] = a.options.windowMs;
        o["order"] = a.options.order;
        o["corrected"] = a.corrected;
        // A corrected run needs no explanation. Otherwise the note says why a wanted correction
        // was not applied, or "off" when it was not asked for.
        o["correction_note"] = a.corrected ? "" : a.options.correction ? a.loss.note : "off";
        for (const PeakColumn& column : peakColumns()) {
            if ((column.places & kInJson) == 0)
                continue;
            // A grouped column goes into a nested object that the first use of its name creates,
            // so the group stands where its first column does. The reference is taken anew for
            // each column because ordered_json stores its members in a vector, and a key added to
            // o can move the others.
            nlohmann::ordered_json& into = column.group ? o[column.group] : o;
            const PeakCell cell = column.cell(a);
            into[column.key] = jsonOf(cell);
            // The key is written even when the cell is not a number, so a reader finds it with
            // null.
            if (column.u95Key)
                into[column.u95Key] = cell.kind == PeakCell::Kind::Number ? orNull(cell.u95) : nullptr;
        }
        if (a.sheet.empty()) {
            o["sheet"] = nullptr;
        } else {
            nlohmann::ordered_json sheet = nlohmann::ordered_json::object();
            run::writeSheet(sheet, a.sheet);
            o["sheet"] = std::move(sheet);
        }
        if (a.loss.valid)
            o["loss"] = {{"a", a.loss.a}, {"b", a.loss.b}, {"c", a.loss.c}};
        else
            o["loss"] = nullptr;
        o["samples"] = a.samples;
        nlohmann::ordered_json pulls = nlohmann::ordered_json::array();
        // Lists every pull, whereas the top-level peaks describe the main one.
        for (const analysis::Pull& pull : a.pulls) {
            const analysis::Peaks& p = pull.peaks.peaks;
            nlohmann::ordered_json item;
            item["start_s"] = orNull(pull.startS);
            item["end_s"] = orNull(pull.endS);
            item["full_throttle"] = pull.fullThrottle;
            item["peak_power_W"] = orNull(p.powerW);
            item["peak_power_rpm"] = orNull(p.powerRpm);
            item["peak_torque_mNm"] = orNull(p.torqueMNm);
            item["peak_torque_rpm"] = orNull(p.torqueRpm);
            pulls.push_back(std::move(item));
        }
        o["pulls"] = std::move(pulls);
        if (a.check.checked)
            o["flywheel_check"] = {{"inertia_ratio", orNull(a.check.inertiaRatio)},
                                   {"inertia_ratio_u95", orNull(a.check.inertiaRatioU95)},
                                   {"mismatch", a.check.mismatch}};
        else
            o["flywheel_check"] = nullptr;
        nlohmann::ordered_json warnings = nlohmann::ordered_json::array();
        // The two inner key and value pairs make one object for each warning.
        for (const analysis::Warning& w : a.warnings)
            warnings.push_back({{"code", w.code}, {"text", w.text}});
        o["warnings"] = std::move(warnings);
        o["notes"] = a.notes;
        list.push_back(std::move(o));
    }
    // dump throws on text that is not valid UTF-8, so labels, notes and warnings have to be UTF-8
    // by this point.
    return list.dump(2) + "\n";
}

} // namespace output
