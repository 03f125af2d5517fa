/*
 * Holds the one table of an analysis's summary figures and turns its entries into text. Each
 * column names its JSON key, caption, scale, decimals and the views it appears in, and has a
 * function that draws a PeakCell from an Analysis. The cell's kind then decides how it is written:
 * a number with its interval, a text, a comparison with the sheet, or one of two forms of no
 * value. Helpers above the table make the cells and settle when a figure is withheld; those below
 * it format them for the table, for headings and for the one-line summary. The table's order
 * matters, both for output and for lookup by key.
 */
#include "output/peak_columns.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace output {
namespace {

using analysis::Analysis;
using Kind = PeakCell::Kind;

// A value that is not finite gives an empty cell, so later code can rely on a Number cell having a
// real value and need test only its interval.
PeakCell number(double value, double u95 = std::numeric_limits<double>::quiet_NaN()) {
    if (!std::isfinite(value))
        return {};
    PeakCell cell;
    cell.kind = Kind::Number;
    cell.value = value;
    // An infinite interval is stored as NaN too, leaving one form for "no interval".
    cell.u95 = std::isfinite(u95) ? u95 : std::numeric_limits<double>::quiet_NaN();
    return cell;
}

PeakCell text(std::string value) {
    PeakCell cell;
    cell.kind = Kind::Text;
    cell.text = std::move(value);
    return cell;
}

// A figure of the main pull: nothing without one.
PeakCell ofPull(const Analysis& a, double value, double u95 = std::numeric_limits<double>::quiet_NaN()) {
    return hasMainPull(a) ? number(value, u95) : PeakCell{};
}

// An efficiency above 100 % comes back from shownEfficiency as NaN, which ofPull turns into an
// empty cell.
PeakCell efficiencyOfPull(const Analysis& a, double pct) {
    return ofPull(a, shownEfficiency(pct));
}

// The speed of an efficiency peak: only where the peak itself is shown.
PeakCell efficiencyRpmOfPull(const Analysis& a, double pct, double rpm) {
    // The efficiency decides, not the speed: a peak of 103 % is withheld, and its RPM would
    // otherwise stand there without a figure.
    return std::isfinite(shownEfficiency(pct)) ? ofPull(a, rpm) : PeakCell{};
}

// Tells two cases apart: no fit at all leaves the cell empty, while a fit that could not settle
// this constant says so. The fit is tested first, since the estimate means nothing without it.
PeakCell constant(const Analysis& a, const analysis::Estimate& e) {
    if (!a.motor.fitted)
        return {};
    if (!e.identifiable) {
        PeakCell cell;
        cell.kind = Kind::NotIdentifiable;
        return cell;
    }
    return number(e.value, e.u95);
}

// The cell's value and interval hold the difference in percent, but the text and the JSON are both
// made from the whole check, which also has the claim, the tolerance and the verdict.
PeakCell comparison(const analysis::ConstantCheck& check) {
    if (!check.compared)
        return {};
    PeakCell cell;
    cell.kind = Kind::Comparison;
    cell.value = check.differencePct;
    cell.u95 = check.differenceU95Pct;
    cell.check = check;
    return cell;
}

// Separates a correction that was switched off from one that was wanted but not applied; the
// latter gives the loss fit's note, or a general reason when that is empty.
std::string correctionText(const Analysis& a) {
    if (a.corrected)
        return "rundown losses added";
    if (!a.options.correction)
        return "off";
    return "none: " + (a.loss.note.empty() ? std::string("no usable coast-down") : a.loss.note);
}

// Power and torque may come from different estimates; one name is enough when they agree,
// otherwise each is named.
std::string sourceText(const Analysis& a) {
    const analysis::PullPeaks& p = a.mainPeaks;
    if (p.powerSource == p.torqueSource)
        return analysis::sourceName(p.powerSource);
    return std::string("power ") + analysis::sourceName(p.powerSource) + ", torque " +
           analysis::sourceName(p.torqueSource);
}

// Bits to be combined and tested with &. kInRuns is in neither set, so a column meant for that
// view has to add it itself, as peak power and its RPM do.
constexpr unsigned kViews = kInTable | kInJson | kInWindow | kInReport;
constexpr unsigned kEverywhere = kViews | kOnPicture;

// clang-format off
const std::array kColumns = {
    PeakColumn{"peak_torque_mNm", nullptr, "peak_torque_mNm_u95", "peak torque", "mNm", 1, 1,
               Quantity::Torque, kEverywhere, false,
               [](const Analysis& a) { return ofPull(a, a.peaks.torqueMNm, a.mainPeaks.torqueU95MNm); }},
    PeakColumn{"peak_torque_rpm", nullptr, nullptr, "at RPM", "", 1, 0, Quantity::Speed,
               kEverywhere, true,
               [](const Analysis& a) { return ofPull(a, a.peaks.torqueRpm); }},
    PeakColumn{"peak_power_W", nullptr, "peak_power_W_u95", "peak power", "W", 1, 1,
               Quantity::Power, kEverywhere | kInRuns, false,
               [](const Analysis& a) { return ofPull(a, a.peaks.powerW, a.mainPeaks.powerU95W); }},
    PeakColumn{"peak_power_rpm", nullptr, nullptr, "at RPM", "", 1, 0, Quantity::Speed,
               kEverywhere | kInRuns, true,
               [](const Analysis& a) { return ofPull(a, a.peaks.powerRpm); }},
    PeakColumn{"peak_flywheel_efficiency_pct", nullptr, nullptr, "efficiency at the flywheel", "%",
               1, 1, Quantity::Efficiency, kEverywhere, false,
               [](const Analysis& a) { return efficiencyOfPull(a, a.mainPeaks.flywheelEfficiencyPct); }},
    PeakColumn{"peak_flywheel_efficiency_rpm", nullptr, nullptr, "at RPM", "", 1, 0,
               Quantity::Speed, kEverywhere, true,
               [](const Analysis& a) {
                   // The efficiency goes along with its speed so that both are shown or withheld
                   // together.
                   return efficiencyRpmOfPull(a, a.mainPeaks.flywheelEfficiencyPct,
                                              a.mainPeaks.flywheelEfficiencyRpm);
               }},
    PeakColumn{"peak_airgap_efficiency_pct", nullptr, nullptr, "efficiency with rundown losses",
               "%", 1, 1, Quantity::Efficiency, kEverywhere, false,
               [](const Analysis& a) { return efficiencyOfPull(a, a.mainPeaks.airgapEfficiencyPct); }},
    PeakColumn{"peak_airgap_efficiency_rpm", nullptr, nullptr, "at RPM", "", 1, 0, Quantity::Speed,
               kEverywhere, true,
               [](const Analysis& a) {
                   return efficiencyRpmOfPull(a, a.mainPeaks.airgapEfficiencyPct,
                                              a.mainPeaks.airgapEfficiencyRpm);
               }},
    // The highest of the efficiency curve as drawn: with the rundown losses where the run was
    // corrected, at the flywheel where not.
    PeakColumn{"peak_efficiency_pct", nullptr, nullptr, "peak efficiency", "%", 1, 1,
               Quantity::Efficiency, kInJson, false,
               [](const Analysis& a) { return efficiencyOfPull(a, a.peaks.efficiencyPct); }},
    PeakColumn{"peak_efficiency_rpm", nullptr, nullptr, "at RPM", "", 1, 0, Quantity::Speed,
               kInJson, true,
               [](const Analysis& a) {
                   return efficiencyRpmOfPull(a, a.peaks.efficiencyPct, a.peaks.efficiencyRpm);
               }},
    PeakColumn{"no_load_rpm", nullptr, nullptr, "no-load RPM", "", 1, 0, Quantity::Speed, kViews,
               false, [](const Analysis& a) { return number(a.peaks.noLoadRpm); }},
    PeakColumn{"volts_at_peak_power", nullptr, nullptr, "V at peak power", "", 1, 2,
               Quantity::Voltage, kViews, false,
               [](const Analysis& a) { return ofPull(a, a.peaks.voltsAtPeakPower); }},
    PeakColumn{"uncorrected_peak_torque_mNm", nullptr, nullptr, "uncorrected peak torque", "mNm", 1,
               1, Quantity::Torque, kInJson, false,
               [](const Analysis& a) { return ofPull(a, a.uncorrectedPeaks.torqueMNm); }},
    PeakColumn{"uncorrected_peak_torque_rpm", nullptr, nullptr, "at RPM", "", 1, 0, Quantity::Speed,
               kInJson, true,
               [](const Analysis& a) { return ofPull(a, a.uncorrectedPeaks.torqueRpm); }},
    PeakColumn{"uncorrected_peak_power_W", nullptr, nullptr, "uncorrected peak power", "W", 1, 1,
               Quantity::Power, kInJson, false,
               [](const Analysis& a) { return ofPull(a, a.uncorrectedPeaks.powerW); }},
    PeakColumn{"uncorrected_peak_power_rpm", nullptr, nullptr, "at RPM", "", 1, 0, Quantity::Speed,
               kInJson, true,
               [](const Analysis& a) { return ofPull(a, a.uncorrectedPeaks.powerRpm); }},
    PeakColumn{"kv_rpm_per_V", "motor", "kv_u95", "Kv", "RPM/V", 1, 0, Quantity::Kv, kEverywhere,
               false, [](const Analysis& a) { return constant(a, a.motor.kvRpmPerV); }},
    PeakColumn{"resistance_ohm", "motor", "resistance_u95", "R", "m\u03a9", 1000, 1,
               Quantity::Resistance, kEverywhere, false,
               [](const Analysis& a) { return constant(a, a.motor.resistanceOhm); }},
    PeakColumn{"no_load_current_A", "motor", "no_load_current_u95", "I0", "A", 1, 2,
               Quantity::Current, kEverywhere, false,
               [](const Analysis& a) { return constant(a, a.motor.noLoadCurrentA); }},
    // The constants against the run's sheet, under "sheet_comparison" in the JSON: measured,
    // claimed, the difference in % with its interval, the tolerance and the verdict.
    PeakColumn{"kv_rpm_per_V", "sheet_comparison", nullptr, "Kv vs sheet", "", 1, 0,
               Quantity::Comparison, kEverywhere, false,
               [](const Analysis& a) { return comparison(a.sheetComparison.kv); }},
    PeakColumn{"resistance_ohm", "sheet_comparison", nullptr, "R vs sheet", "", 1000, 1,
               Quantity::Comparison, kEverywhere, false,
               [](const Analysis& a) { return comparison(a.sheetComparison.resistance); }},
    PeakColumn{"no_load_current_A", "sheet_comparison", nullptr, "I0 vs sheet", "", 1, 2,
               Quantity::Comparison, kEverywhere, false,
               [](const Analysis& a) { return comparison(a.sheetComparison.noLoadCurrent); }},
    PeakColumn{"peak_power_source", nullptr, nullptr, "power from", "", 1, 0, Quantity::Text,
               kInJson, false,
               [](const Analysis& a) {
                   // The JSON gives the sources of power and torque under separate keys; the text
                   // views use the "source" column, which joins them.
                   return hasMainPull(a) ? text(analysis::sourceName(a.mainPeaks.powerSource))
                                         : PeakCell{};
               }},
    PeakColumn{"peak_torque_source", nullptr, nullptr, "torque from", "", 1, 0, Quantity::Text,
               kInJson, false,
               [](const Analysis& a) {
                   return hasMainPull(a) ? text(analysis::sourceName(a.mainPeaks.torqueSource))
                                         : PeakCell{};
               }},
    PeakColumn{"source", nullptr, nullptr, "estimate", "", 1, 0, Quantity::Text,
               kInTable | kInWindow | kOnPicture | kInReport, false,
               [](const Analysis& a) { return hasMainPull(a) ? text(sourceText(a)) : PeakCell{}; }},
    PeakColumn{"correction", nullptr, nullptr, "correction", "", 1, 0, Quantity::Text,
               kInTable | kInReport, false, [](const Analysis& a) { return text(correctionText(a)); }},
};
// clang-format on

} // namespace

// A comparison counts as text although it contains numbers: its cell is a phrase, so it is aligned
// to the left and follows a colon in peakLine.
bool textual(Quantity quantity) {
    return quantity == Quantity::Text || quantity == Quantity::Comparison;
}

std::span<const PeakColumn> peakColumns() {
    return kColumns;
}

// Returns the first column with this key. kv_rpm_per_V, resistance_ohm and no_load_current_A each
// occur twice, under "motor" and under "sheet_comparison"; the motor's come first in the table and
// are the ones found, so that order must be kept.
const PeakColumn& peakColumn(std::string_view key) {
    for (const PeakColumn& column : kColumns)
        if (key == column.key)
            return column;
    // An unknown key is a mistake in the program, not a missing figure, so it throws instead of
    // returning an empty column.
    throw std::out_of_range("no peak column " + std::string(key));
}

// Exactly 100 is still shown; 100.1 gives NaN, which the callers turn into an empty cell or CSV
// item.
double shownEfficiency(double pct) {
    return std::isfinite(pct) && pct <= 100.0 ? pct : std::numeric_limits<double>::quiet_NaN();
}

std::string fixed(double value, int decimals) {
    if (!std::isfinite(value))
        return "-";
    std::array<char, 64> buffer{};
    // to_chars ignores the locale, so the decimal mark is a point everywhere.
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, decimals);
    std::string out(buffer.data(), result.ptr);
    // If the text has nothing but zeros, a point and a sign, the sign goes: -0.04 with one decimal
    // becomes "-0.0" and then "0.0", while "-0.5" keeps its sign.
    if (out.find_first_not_of("-0.") == std::string::npos && out.front() == '-')
        out.erase(0, 1); // no "-0.0"
    return out;
}

namespace {

// "+2.3 ± 0.8 % of 1000: within ±5 %".
std::string comparisonText(const analysis::ConstantCheck& c, double scale, int decimals) {
    // Only the claimed value takes the scale, since the other numbers are percentages: a claim of
    // 0.012 ohm with scale 1000 and one decimal reads "of 12.0".
    const std::string claim = " of " + fixed(c.claimed * scale, decimals);
    if (c.verdict == analysis::SheetVerdict::NotIdentifiable)
        return "not identifiable" + claim;
    // The sign is chosen from the unrounded value, so 0.04 first reads "+0.0"; the next step takes
    // that plus away.
    std::string out = (c.differencePct > 0 ? "+" : "") + fixed(c.differencePct, 1);
    if (out == "+0.0")
        out = "0.0";
    if (std::isfinite(c.differenceU95Pct))
        out += " \u00b1 " + fixed(c.differenceU95Pct, 1);
    // A whole tolerance is written without decimals and any other with one: 5 gives "±5 %", 7.5
    // gives "±7.5 %".
    return out + " %" + claim + ": " + analysis::sheetVerdictName(c.verdict) + " \u00b1" +
           fixed(c.tolerancePct, c.tolerancePct == std::round(c.tolerancePct) ? 0 : 1) + " %";
}

} // namespace

// The scale and decimals apply to numbers and to the claim within a comparison; the other kinds
// are fixed words or text and ignore them.
std::string cellText(const PeakCell& cell, double scale, int decimals) {
    switch (cell.kind) {
    case Kind::Missing: return "-";
    case Kind::NotIdentifiable: return "not identifiable";
    case Kind::Text: return cell.text;
    case Kind::Comparison: return comparisonText(cell.check, scale, decimals);
    case Kind::Number: break;
    }
    // Value and interval share scale and decimals: 0.0123 with an interval of 0.0004, scale 1000
    // and one decimal gives "12.3 ± 0.4".
    std::string out = fixed(cell.value * scale, decimals);
    if (std::isfinite(cell.u95))
        out += " \u00b1 " + fixed(cell.u95 * scale, decimals);
    return out;
}

namespace {

// The scale and the decimals of a column's texts in `units`.
std::pair<double, int> textForm(const PeakColumn& column, const output::Units& units) {
    // Passing the column's textScale through the unit conversion gives the product of both
    // factors, so one multiplication later does the whole conversion. The decimals follow the unit
    // too, starting from the column's own.
    return {output::in(units, column.quantity, column.textScale),
            output::decimalsIn(units, column.quantity, column.decimals)};
}

} // namespace

std::string cellText(const PeakColumn& column, const Analysis& analysis, const output::Units& units) {
    const auto [scale, decimals] = textForm(column, units);
    return cellText(column.cell(analysis), scale, decimals);
}

// For a caller that already has the cell and need not draw it from the analysis again.
std::string cellText(const PeakCell& cell, const PeakColumn& column, const output::Units& units) {
    const auto [scale, decimals] = textForm(column, units);
    return cellText(cell, scale, decimals);
}

// The chosen unit comes first; the column's own text stands in for quantities that have no unit to
// choose, such as "%".
std::string unitText(const PeakColumn& column, const output::Units& units) {
    const output::Unit* unit = output::unitOf(units, column.quantity);
    return unit ? unit->text : column.unit;
}

// Without a unit the caption stands alone, with no space after it.
std::string heading(const PeakColumn& column, const output::Units& units) {
    std::string out = column.caption;
    if (const std::string unit = unitText(column, units); !unit.empty())
        out += " " + unit;
    return out;
}

// Builds one line such as "peak torque 12.3 ± 0.4 mNm at 9800 RPM", with dots between the figures
// and the missing ones left out.
std::string peakLine(const Analysis& analysis, const output::Units& units) {
    std::string out;
    bool shown = false; // the column before (the one an "at RPM" column belongs to) was shown
    for (const PeakColumn& column : kColumns) {
        if ((column.places & kOnPicture) == 0)
            continue;
        const PeakCell cell = column.cell(analysis);
        const auto [scale, decimals] = textForm(column, units);
        // A speed is attached to the figure just before it, so in the table each "at RPM" column
        // must directly follow its peak. It leaves shown unchanged and never starts an item of its
        // own.
        if (column.atRpm) {
            if (shown && cell.kind == Kind::Number)
                out += " at " + cellText(cell, scale, decimals) + " RPM";
            continue;
        }
        // A constant that is not identifiable does count as shown: the line then says so in words,
        // and no unit follows.
        shown = cell.kind != Kind::Missing;
        if (!shown)
            continue;
        // The dot goes in only once something has been written, so a missing first figure leaves
        // no dot at the start.
        if (!out.empty())
            out += " \u00b7 ";
        out += std::string(column.caption) + (textual(column.quantity) ? ": " : " ") +
               cellText(cell, scale, decimals);
        // The percent sign follows the number directly and other units after a space: "81.5%" but
        // "95.0 W". The test for an empty unit also guards the look at its first character.
        if (const std::string unit = unitText(column, units); cell.kind == Kind::Number && !unit.empty())
            out += (unit[0] == '%' ? "" : " ") + unit;
    }
    return out;
}

std::string warningText(const analysis::Warning& warning) {
    return warning.text + " [" + warning.code + "]";
}

// Counts the bytes that start a character in UTF-8 and skips continuation bytes, whose top two
// bits are 10: "±" is C2 B1 and counts once. Each code point is taken as one column, so wide or
// combining characters would be measured wrongly.
std::size_t displayWidth(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0u) != 0x80u;
    }));
}

} // namespace output
