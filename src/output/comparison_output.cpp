/*
 * Prints a finished comparison of two groups of runs, as text or as JSON; the statistics arrive
 * ready in the Comparison and are only formatted here. The text goes from the runs and the basis
 * of the peaks through a table of the figures to the counted-out runs and the verdicts. Captions,
 * units and decimals come from the peak columns, looked up by the figure's key, so the table
 * agrees with the other views. The JSON takes no units and gives the values as the analysis holds
 * them. The comparison pointer must be set, and the spans must belong to the same groups it was
 * made from.
 */
#include "output/comparison_output.h"
#include "output/peak_columns.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace output {
namespace {

using analysis::Figure;

nlohmann::ordered_json orNull(double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

// The figure's column, for its unit and decimals as every other view shows it; Kv with one
// decimal more, since a group's mean and spread are finer than one run's figure.
struct Shown {
    // The caption already ends in the unit, so the cells carry bare numbers.
    std::string caption;
    int decimals;
    double scale; // the chosen unit's factor from the analysis's
};

// The figure's key must be the key of a peak column, or peakColumn throws. Kv has 0 decimals there
// and gets 1 here, while a column with 1 keeps it. Converting 1.0 yields the unit's factor, which
// serves mean, interval and deviation alike. The column's textScale is not applied, so this fits
// only figures whose textScale is 1; resistance, with 1000, would need it.
Shown shown(Figure figure, const output::Units& units) {
    const PeakColumn& column = peakColumn(analysis::figureKey(figure));
    return {heading(column, units),
            output::decimalsIn(units, column.quantity, std::max(column.decimals, 1)),
            output::in(units, column.quantity, 1.0)};
}

// Puts a plus before a difference that is not negative: 2.34 with one decimal gives "+2.3". A
// small negative one, -0.04, comes back from fixed as "0.0" and stays without a sign. The test for
// "-" keeps an infinite value from reading "+-".
std::string signedPercent(double pct, int decimals) {
    const std::string text = fixed(pct, decimals);
    return pct >= 0 && text != "-" ? "+" + text : text;
}

// One group's cells of a figure: "mean ± u95", sd, n.
std::vector<std::string> groupCells(const analysis::FigureSpread& spread, const Shown& shown) {
    const analysis::SampleSummary& s = spread.summary;
    std::string mean = fixed(s.mean * shown.scale, shown.decimals);
    // Without a known interval the mean stands alone rather than with a "± -" after it.
    if (std::isfinite(s.u95))
        mean += " \u00b1 " + fixed(s.u95 * shown.scale, shown.decimals);
    return {mean, fixed(s.sd * shown.scale, shown.decimals), std::to_string(s.n)};
}

// Pads the cells to the widest in their column, the first column to the left and the rest to the
// right. Widths are in characters, so the two-byte "±" does not upset them.
std::string aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<std::size_t> width;
    for (const auto& row : rows) {
        // The list of widths only grows, so a row may have fewer cells than another.
        width.resize(std::max(width.size(), row.size()));
        for (std::size_t c = 0; c < row.size(); ++c)
            width[c] = std::max(width[c], displayWidth(row[c]));
    }
    std::string out;
    for (const auto& row : rows) {
        std::string text;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(width[c] - displayWidth(row[c]), ' ');
            if (c > 0)
                text += "  ";
            text += c == 0 ? row[c] + pad : pad + row[c];
        }
        // Removes padding left at the end, as after a row whose last cell is empty.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        out += text + "\n";
    }
    return out;
}

// The spans give the names and g the statistics. Each figure gets flat keys made from its own,
// such as peak_power_W_mean, and not a nested object.
nlohmann::ordered_json groupJson(std::span<const analysis::GroupRun> runs,
                                 const analysis::GroupStats& g) {
    nlohmann::ordered_json o;
    o["runs"] = g.runs;
    nlohmann::ordered_json names = nlohmann::ordered_json::array();
    for (const analysis::GroupRun& r : runs)
        names.push_back(r.name);
    o["run_names"] = names;
    o["with_pull"] = g.withPull;
    o["corrected"] = g.corrected;
    o["mixed"] = g.mixed();
    o["correction"] = analysis::correctionText(g);
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const Figure figure : analysis::kFigures) {
        const std::string key = analysis::figureKey(figure);
        const analysis::SampleSummary& s = g[figure].summary;
        o[key + "_mean"] = orNull(s.mean);
        o[key + "_sd"] = orNull(s.sd);
        o[key + "_u95"] = orNull(s.u95);
        o[key + "_runs"] = s.n;
        // Collected over all figures and written last. A run left out of two figures appears
        // twice, each time with its own figure and reason.
        for (const analysis::CountedOut& c : g[figure].countedOut)
            out.push_back({{"run", c.run}, {"figure", key}, {"reason", c.reason}});
    }
    o["counted_out"] = out;
    return o;
}

// Any basis other than Corrected is reported as flywheel.
const char* basisKey(analysis::PeakBasis basis) {
    return basis == analysis::PeakBasis::Corrected ? "corrected" : "flywheel";
}

} // namespace

std::string comparisonTable(const ComparedGroups& groups, const output::Units& units) {
    const analysis::Comparison& c = *groups.comparison;
    std::string out;
    for (const auto& [name, runs] : {std::pair{"A", groups.a}, std::pair{"B", groups.b}}) {
        out += std::string(name) + ": " + std::to_string(runs.size()) +
               (runs.size() == 1 ? " run" : " runs") + "\n";
        for (const analysis::GroupRun& r : runs)
            out += "  " + r.name + "\n";
    }
    // One basis holds for both groups, so that A and B are compared like with like even if their
    // corrections differ; the next lines state each group's own.
    out += c.basis == analysis::PeakBasis::Corrected
               ? "peak power and torque with the rundown losses added (corrected)\n"
               : "peak power and torque at the flywheel (uncorrected), alike for both groups\n";
    out += "A: " + analysis::correctionText(c.a) + "\nB: " + analysis::correctionText(c.b) + "\n\n";

    // Eight headings, matching the rows below: the caption, three cells for A, three for B and the
    // difference.
    std::vector<std::vector<std::string>> rows = {
        {"", "A mean \u00b1 u95", "sd", "n", "B mean \u00b1 u95", "sd", "n", "B - A"}};
    for (const Figure figure : analysis::kFigures) {
        const Shown s = shown(figure, units);
        std::vector<std::string> row = {s.caption};
        for (const analysis::GroupStats* g : {&c.a, &c.b}) {
            const std::vector<std::string> cells = groupCells((*g)[figure], s);
            row.insert(row.end(), cells.begin(), cells.end());
        }
        const analysis::RelativeDifference& d = c[figure].difference;
        // One decimal would show a half-width below 0.095 as 0.1 or even 0.0, so small ones get
        // two: 0.04 prints as "0.04", while 0.095 and above print with one. The difference takes
        // the same decimals so that the two can be read together.
        const int decimals = d.u95Pct < 0.095 ? 2 : 1;
        row.push_back(d.known ? signedPercent(d.pct, decimals) + " % \u00b1 " +
                                    fixed(d.u95Pct, decimals) + " %"
                              : "-");
        rows.push_back(std::move(row));
    }
    out += aligned(rows);

    // The heading waits for the first counted-out run, so it does not appear over an empty list.
    bool anyOut = false;
    for (const auto& [name, g] : {std::pair{"A", &c.a}, std::pair{"B", &c.b}}) {
        for (const Figure figure : analysis::kFigures) {
            for (const analysis::CountedOut& o : (*g)[figure].countedOut) {
                if (!anyOut)
                    out += "\ncounted out:\n";
                anyOut = true;
                out += "  " + std::string(name) + " " + o.run + ", " +
                       analysis::figureName(figure) + ": " + o.reason + "\n";
            }
        }
    }
    out += "\n";
    // The verdicts come worded from the comparison, and the JSON carries the same text.
    for (const analysis::FigureComparison& f : c.figures)
        out += f.text + "\n";
    return out;
}

// Groups first, then the basis, then one object for each compared figure, in the order the
// comparison holds them.
std::string comparisonJson(const ComparedGroups& groups) {
    const analysis::Comparison& c = *groups.comparison;
    nlohmann::ordered_json o;
    o["a"] = groupJson(groups.a, c.a);
    o["b"] = groupJson(groups.b, c.b);
    o["basis"] = basisKey(c.basis);
    nlohmann::ordered_json quantities = nlohmann::ordered_json::array();
    for (const analysis::FigureComparison& f : c.figures) {
        nlohmann::ordered_json q;
        q["name"] = analysis::figureKey(f.figure);
        // A difference that is not known stays in the list with null in place of its numbers.
        q["difference_pct"] = orNull(f.difference.pct);
        q["difference_u95_pct"] = orNull(f.difference.u95Pct);
        q["dof"] = orNull(f.difference.dof);
        q["verdict"] = analysis::verdictKey(f.verdict);
        q["runs_to_tell_1pct"] = f.runsToTell;
        q["text"] = f.text;
        quantities.push_back(q);
    }
    o["quantities"] = quantities;
    return o.dump(2) + "\n";
}

} // namespace output
