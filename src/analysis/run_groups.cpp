/*
 * Sums up groups of repeat runs and says in words how group B differs from group A. compareGroups
 * first settles one peak basis for both groups, then groupStats takes each run's figures through
 * figureOf and hands the usable values to summarise, noting why the other runs were left out.
 * compareFigure turns each pair of summaries into a verdict and a sentence. Results are stored at
 * the enum value of their Figure, so kFigures and the enum must keep the same order.
 */
#include "analysis/run_groups.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

namespace analysis {

namespace {

// A run's figure, or why it has none.
struct RunFigure {
    std::optional<double> value;
    // Empty when value is set; groupStats copies it into countedOut otherwise.
    std::string reason;
};

// An empty note leaves the head alone, so the reason does not end in a dangling colon.
std::string withNote(const std::string& head, const std::string& note) {
    return note.empty() ? head : head + ": " + note;
}

// The first warning with a matching code supplies the detail of the reason; without one the bare
// reason is given.
RunFigure peakOf(const Analysis& a, Figure figure, PeakBasis basis) {
    if (!hasMainPull(a)) {
        for (const Warning& w : a.warnings) {
            if (w.code == "no_pull" || w.code == "no_full_throttle_pull")
                return {std::nullopt, withNote("no full-throttle pull", w.text)};
        }
        return {std::nullopt, "no full-throttle pull"};
    }
    const Peaks& peaks = basis == PeakBasis::Corrected ? a.peaks : a.uncorrectedPeaks;
    const double value = figure == Figure::PeakPower ? peaks.powerW : peaks.torqueMNm;
    // NaN <= 0.0 is false, so the isfinite test is what keeps a NaN peak out of the mean.
    if (!std::isfinite(value) || value <= 0.0)
        return {std::nullopt, std::string("no positive ") + figureName(figure)};
    return {value, {}};
}

RunFigure kvOf(const Analysis& a) {
    const MotorConstants& m = a.motor;
    if (!m.fitted)
        return {std::nullopt, withNote("Kv not fitted", m.note)};
    // Tested only after m.fitted, so that a missing fit and a fit that cannot pin Kv down give
    // different reasons.
    if (!m.kvRpmPerV.identifiable || !std::isfinite(m.kvRpmPerV.value) || m.kvRpmPerV.value <= 0.0)
        return {std::nullopt, withNote("Kv not identifiable", m.note)};
    return {m.kvRpmPerV.value, {}};
}

// The basis matters to the two peaks only; Kv is the same on either.
RunFigure figureOf(const Analysis& a, Figure figure, PeakBasis basis) {
    return figure == Figure::Kv ? kvOf(a) : peakOf(a, figure, basis);
}

// A percentage as the verdicts write it: one decimal, two where the interval is under 0.1 %;
// a point whatever the locale.
std::string percentText(double value, int decimals) {
    std::array<char, 64> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value,
                                       std::chars_format::fixed, decimals);
    // to_chars writes no terminating zero, so the end of the text has to come from written.ptr.
    std::string out(text.data(), written.ptr);
    // True when only zeros, the point and a sign are left: -0.04 at one decimal prints as "-0.0"
    // and becomes "0.0", while -0.5 keeps its sign.
    if (out.find_first_not_of("-0.") == std::string::npos && out.front() == '-')
        out.erase(0, 1); // "-0.0"
    return out;
}

std::string shortestText(double value) {
    std::array<char, 64> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return {text.data(), written.ptr};
}

std::string runsText(std::size_t n) {
    return std::to_string(n) + (n == 1 ? " run" : " runs");
}

// Why a figure cannot be compared at all: a group with fewer than two runs that give it.
std::string tooFewText(Figure figure, std::size_t nA, std::size_t nB) {
    std::string text = std::string("no difference can be told in ") + figureName(figure) + ": ";
    bool first = true;
    // Names just the groups that fall short. With nA = 1 and nB = 0 both do, joined by " and ";
    // with nA = 1 and nB = 5 only A is mentioned.
    for (const auto& [group, n] : {std::pair{"A", nA}, std::pair{"B", nB}}) {
        if (n >= 2)
            continue;
        text += first ? "" : " and ";
        text += std::string(group) + " has " + (n == 0 ? "no run" : "1 run") + " that gives it";
        first = false;
    }
    return text + "; a spread needs 2 runs or more a side";
}

std::string toldText(Figure figure, const RelativeDifference& d, std::size_t nA, std::size_t nB) {
    // From 0.095 up, two decimals would round to 0.10 or more, so one is enough. Below it a second
    // is needed: 0.04 would otherwise read as 0.0.
    const int decimals = d.u95Pct < 0.095 ? 2 : 1;
    const bool higher = d.pct > 0.0;
    const char* word = figure == Figure::Kv ? (higher ? "higher" : "lower")
                                            : (higher ? "stronger" : "weaker");
    // The sign is carried by the word, hence the abs: -2.1 for peak power reads "2.1 % ...
    // weaker".
    return "B is " + percentText(std::abs(d.pct), decimals) + " % \u00b1 " +
           percentText(d.u95Pct, decimals) + " % " + word + " in " + figureName(figure) + " (" +
           std::to_string(nA) + " and " + runsText(nB) + ")";
}

std::string untoldText(Figure figure, const RelativeDifference& d, std::size_t runsToTell,
                       std::size_t nA, std::size_t nB) {
    const int decimals = d.u95Pct < 0.095 ? 2 : 1;
    const std::string tell = shortestText(kTellPct) + " %";
    std::string text = std::string("no difference can be told in ") + figureName(figure) +
                       ": the spread allows \u00b1" + percentText(d.u95Pct, decimals) + " %; ";
    // The cap is tested first, because a count that reaches it is a limit and not an estimate to
    // print as "about N runs".
    if (runsToTell >= kMostRunsToTell)
        return text + "not even " + std::to_string(kMostRunsToTell) + " runs a side would tell " +
               tell;
    // The smaller group decides: with 5 and 8 runs, a need of 5 is met, while a need of 6 is
    // reported as "about 6 runs a side".
    if (runsToTell <= std::min(nA, nB))
        return text + "these runs would have told " + tell;
    return text + "about " + std::to_string(runsToTell) + " runs a side would tell " + tell;
}

FigureComparison compareFigure(Figure figure, const FigureSpread& a, const FigureSpread& b) {
    FigureComparison c;
    c.figure = figure;
    c.difference = relativeDifference(a.summary, b.summary, kFigureConfidence);
    c.runsToTell = runsToTell(a.summary, b.summary, kTellPct, kFigureConfidence);
    // The verdict keeps its default, NoDifference, when the groups cannot be compared; only the
    // text tells this from a real comparison.
    if (!c.difference.known) {
        c.text = tooFewText(figure, a.summary.n, b.summary.n);
        return c;
    }
    // The interval is pct ± u95Pct, and the strict test asks that it leave out 0. 2.1 ± 0.8 runs
    // from 1.3 to 2.9 and is told; 0.5 ± 0.8 runs from -0.3 to 1.3 and is not. An interval that
    // just touches 0 is not told either.
    if (std::abs(c.difference.pct) > c.difference.u95Pct) {
        c.verdict = c.difference.pct > 0.0 ? Verdict::BHigher : Verdict::AHigher;
        c.text = toldText(figure, c.difference, a.summary.n, b.summary.n);
    } else {
        c.text = untoldText(figure, c.difference, c.runsToTell, a.summary.n, b.summary.n);
    }
    return c;
}

} // namespace

const char* figureKey(Figure figure) {
    // Without a default case, a compiler that checks enum switches can point out a new Figure that
    // has no key here.
    switch (figure) {
    case Figure::PeakPower:
        return "peak_power_W";
    case Figure::PeakTorque:
        return "peak_torque_mNm";
    case Figure::Kv:
        return "kv_rpm_per_V";
    }
    return "";
}

const char* figureName(Figure figure) {
    switch (figure) {
    case Figure::PeakPower:
        return "peak power";
    case Figure::PeakTorque:
        return "peak torque";
    case Figure::Kv:
        return "Kv";
    }
    return "";
}

const char* verdictKey(Verdict verdict) {
    switch (verdict) {
    case Verdict::AHigher:
        return "a_higher";
    case Verdict::BHigher:
        return "b_higher";
    case Verdict::NoDifference:
        return "no_difference";
    }
    return "";
}

PeakBasis peakBasis(std::span<const GroupRun> runs) {
    // A run without a pull gives no peaks, so it has no say in the basis. An empty group, or one
    // without pulls, therefore yields Corrected and does not force the other group onto the
    // flywheel figures. Each run's analysis pointer must be non-null.
    const bool all = std::all_of(runs.begin(), runs.end(), [](const GroupRun& r) {
        return !hasMainPull(*r.analysis) || r.analysis->corrected;
    });
    return all ? PeakBasis::Corrected : PeakBasis::Flywheel;
}

GroupStats groupStats(std::span<const GroupRun> runs) {
    return groupStats(runs, peakBasis(runs));
}

GroupStats groupStats(std::span<const GroupRun> runs, PeakBasis basis) {
    GroupStats g;
    g.runs = runs.size();
    g.basis = basis;
    for (const GroupRun& r : runs) {
        if (hasMainPull(*r.analysis)) {
            ++g.withPull;
            // Counted among the runs with a pull only, since mixed() compares corrected with
            // withPull.
            g.corrected += r.analysis->corrected ? 1 : 0;
        }
    }
    for (const Figure figure : kFigures) {
        FigureSpread& spread = g.figures[static_cast<std::size_t>(figure)];
        std::vector<double> values;
        // Each run ends up either in values or in countedOut, separately for each figure: a run
        // without a pull can still count towards Kv.
        for (const GroupRun& r : runs) {
            const RunFigure f = figureOf(*r.analysis, figure, basis);
            if (f.value)
                values.push_back(*f.value);
            else
                spread.countedOut.push_back({r.name, f.reason});
        }
        spread.summary = summarise(values);
    }
    return g;
}

std::string correctionText(const GroupStats& g) {
    const std::string flywheel = "peak power and torque at the flywheel (uncorrected)";
    if (g.withPull == 0)
        return "no run with a full-throttle pull";
    // Past this test corrected is either 0 or withPull, which the branches below rely on.
    if (g.mixed())
        return "mixed: " + runsText(g.corrected) + " corrected, " +
               std::to_string(g.withPull - g.corrected) + " not; " + flywheel + " for every run";
    if (g.corrected == 0)
        return runsText(g.withPull) + " not corrected: " + flywheel;
    // Reached when every pull was corrected yet the flywheel basis was passed in, as compareGroups
    // does when the other group has an uncorrected run.
    if (g.basis == PeakBasis::Flywheel)
        return runsText(g.withPull) + " corrected; " + flywheel +
               " as the other group's allow";
    return runsText(g.withPull) + " corrected";
}

Comparison compareGroups(std::span<const GroupRun> a, std::span<const GroupRun> b) {
    Comparison c;
    // One uncorrected pull in either group puts both on the flywheel basis. With a basis of its
    // own for each, the rundown losses would be added on one side only and show up as a difference
    // between the set-ups.
    c.basis = peakBasis(a) == PeakBasis::Corrected && peakBasis(b) == PeakBasis::Corrected
                  ? PeakBasis::Corrected
                  : PeakBasis::Flywheel;
    c.a = groupStats(a, c.basis);
    c.b = groupStats(b, c.basis);
    for (const Figure figure : kFigures)
        c.figures[static_cast<std::size_t>(figure)] = compareFigure(figure, c.a[figure], c.b[figure]);
    return c;
}

} // namespace analysis
