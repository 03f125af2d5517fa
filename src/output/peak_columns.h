#pragma once
// The peak columns: every figure of a run's peaks that a view shows, in one table. `tx9 analyse`'s
// table and JSON, `tx9 runs`, the peak text on a `tx9 plot` picture, the curves window's peak
// table and the printed test report all draw from it, so a figure added here appears in each of
// them with the same caption, unit and decimals. The texts show torque and power in the units
// chosen (units.h); the JSON keeps the units its keys name. Plain C++.

#include "analysis/analysis.h"
#include "output/units.h"

#include <limits>
#include <span>
#include <string>
#include <string_view>

namespace output {

// Where a column is shown; combine as flags.
enum Place : unsigned {
    kInTable = 1u << 0,   // `tx9 analyse`'s table
    kInJson = 1u << 1,    // `tx9 analyse --json`
    kInWindow = 1u << 2,  // the curves window's peak table
    kInRuns = 1u << 3,    // `tx9 runs`
    kOnPicture = 1u << 4, // the peak text of a `tx9 plot` picture
    kInReport = 1u << 5,  // the peak table of a printed test report (`tx9 report`)
};

// One column's content for one run.
struct PeakCell {
    enum class Kind {
        Number,          // value, with its interval where u95 is a number
        Missing,         // nothing to show: no main pull, not measured, not fitted ("-", null)
        NotIdentifiable, // a constant the run cannot identify ("not identifiable", null)
        Text,            // text
        Comparison,      // a constant against its claim on the run's sheet: `check`
    };
    Kind kind = Kind::Missing;
    double value = std::numeric_limits<double>::quiet_NaN(); // in the JSON's units
    double u95 = std::numeric_limits<double>::quiet_NaN();   // NaN: no interval known
    std::string text;
    analysis::ConstantCheck check;
};

struct PeakColumn {
    const char* key;     // the JSON key, inside `group` when that is set
    const char* group;   // nullptr, or the JSON object the key belongs to ("motor")
    const char* u95Key;  // the JSON key of the 95 % interval's half-width, or nullptr
    const char* caption; // "peak power", "at RPM" (the speed of the column before), "Kv"
    const char* unit;    // as the texts show it in the base units ("W", "mΩ"); empty for none
    double textScale;    // the texts show the JSON's value times this (ohm to mΩ)
    int decimals;        // in the texts, in the base units
    Quantity quantity;
    unsigned places;     // Place flags
    bool atRpm;          // the speed at which the column before it peaks
    PeakCell (*cell)(const analysis::Analysis& analysis);
};

// Every column, in the order the views show them.
std::span<const PeakColumn> peakColumns();

// A column of words rather than one number (text, a comparison): aligned to the left, after a
// colon in a line of figures.
bool textual(Quantity quantity);

// The column of a JSON key (the first in order: "kv_rpm_per_V" is the motor's) ("peak_power_W"); throws std::out_of_range for a key no column has.
const PeakColumn& peakColumn(std::string_view key);

// An efficiency that can be shown: NaN for one above 100 % (the error of a small torque, not a
// measurement) or not measured.
double shownEfficiency(double pct);

// A cell as text: "123.4 ± 2.1" (the number with its interval), "123.4", "-",
// "not identifiable", or the cell's text; a point as the decimal mark whatever the locale. The
// value and the interval are shown times `scale` with `decimals` decimals. A comparison reads
// "+2.3 ± 0.8 % of 1000: within ±5 %" (the claim times `scale` with `decimals` decimals; the
// verdict "within", "outside" or "undecided" against the tolerance), or "not identifiable of 1000".
std::string cellText(const PeakCell& cell, double scale, int decimals);
// A column's cell for a run, in `units`: a torque or a power converted, value and interval alike,
// with the decimals the unit needs to keep the figure's resolution (units.h).
std::string cellText(const PeakColumn& column, const analysis::Analysis& analysis,
                     const output::Units& units = {});

// A cell of the column (one kept apart from its analysis, a run catalogue's) in `units`, as above.
std::string cellText(const PeakCell& cell, const PeakColumn& column, const output::Units& units);

// The unit a column's figures are shown in: the chosen one for a torque or a power, else the
// column's own; empty for none.
std::string unitText(const PeakColumn& column, const output::Units& units = {});

// The heading of a column: its caption and, when it has one, its unit ("peak power W").
std::string heading(const PeakColumn& column, const output::Units& units = {});

// The run's peak figures on one line, from the columns placed on the picture: "peak power
// 456.7 ± 5.0 W at 8000 RPM · ... · Kv 1000 ± 5 RPM/V". Missing figures are left out.
std::string peakLine(const analysis::Analysis& analysis, const output::Units& units = {});

// The warnings of a run, each "text [code]".
std::string warningText(const analysis::Warning& warning);

// Text with a fixed number of decimals and a point; "-" for NaN or an infinity.
std::string fixed(double value, int decimals);

// How many characters a UTF-8 text shows as (for aligning columns of "±" and "Ω").
std::size_t displayWidth(const std::string& text);

} // namespace output
