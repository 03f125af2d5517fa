#pragma once
// Groups of runs: repeat runs of one set-up, and one set-up against another (A/B). A group's
// figures are its runs' peak power, peak torque and Kv as the analysis gives them; a group says
// the mean, the spread and the 95 % interval of each, and two groups the difference B - A in %
// with its interval and a verdict in words. Plain C++; the statistics are in group_statistics.h.

#include "analysis/analysis.h"
#include "analysis/group_statistics.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace analysis {

// The figures a group is summed up in, in the order kFigures gives them.
enum class Figure { PeakPower, PeakTorque, Kv };
inline constexpr std::array kFigures = {Figure::PeakPower, Figure::PeakTorque, Figure::Kv};
// "peak_power_W", "peak_torque_mNm", "kv_rpm_per_V": the JSON keys, in the keys' units.
const char* figureKey(Figure figure);
// "peak power", "peak torque", "Kv".
const char* figureName(Figure figure);

// One run of a group: its name as given (a run folder, a file) and its analysis, which must
// outlive the call it is passed to.
struct GroupRun {
    std::string name;
    const Analysis* analysis = nullptr;
};

// What a group's peak power and torque are. Corrected (the rundown losses added) when every run
// of the group was corrected; else the flywheel's (uncorrected) figures of every run, which each
// run has: a group mixing corrected and uncorrected runs is never averaged as it stands.
enum class PeakBasis { Corrected, Flywheel };

// A run that gives no figure, and why ("no full-throttle pull", "Kv not identifiable: ...").
struct CountedOut {
    std::string run;
    std::string reason;
};

struct FigureSpread {
    SampleSummary summary; // over the runs that give the figure
    std::vector<CountedOut> countedOut;
};

struct GroupStats {
    std::size_t runs = 0;      // every run of the group
    std::size_t withPull = 0;  // of them, those with a full-throttle pull (they give the peaks)
    std::size_t corrected = 0; // of those, analysed with the rundown correction
    PeakBasis basis = PeakBasis::Corrected;
    std::array<FigureSpread, kFigures.size()> figures; // in kFigures' order
    const FigureSpread& operator[](Figure figure) const {
        return figures[static_cast<std::size_t>(figure)];
    }
    // Some runs with a pull corrected and some not.
    bool mixed() const { return corrected > 0 && corrected < withPull; }
};

// The basis a group's runs allow alone (see PeakBasis).
PeakBasis peakBasis(std::span<const GroupRun> runs);
// The group's figures; its peak power and torque on `basis`, by default the group's own.
GroupStats groupStats(std::span<const GroupRun> runs);
GroupStats groupStats(std::span<const GroupRun> runs, PeakBasis basis);

// The rundown correction of a group's runs with a pull, in words: "5 runs corrected", "5 runs
// not corrected: peak power and torque at the flywheel (uncorrected)", "mixed: 3 runs
// corrected, 2 not; peak power and torque at the flywheel (uncorrected) for every run".
std::string correctionText(const GroupStats& group);

enum class Verdict { AHigher, BHigher, NoDifference };
// "a_higher", "b_higher", "no_difference".
const char* verdictKey(Verdict verdict);

// The difference a verdict of no difference says how many runs would tell.
inline constexpr double kTellPct = 1.0;

// A comparison asks of three figures at once whether they differ, so each figure's interval is
// at the level that makes all three hold together 95 % of the time (Sidak: 0.95^(1/3) each):
// identical set-ups are then called different in some figure in no more than one comparison in
// twenty, where three plain 95 % intervals would do so in about one in seven.
inline constexpr double kComparisonConfidence = 0.95;
inline constexpr double kFigureConfidence = 0.98304757; // 0.95^(1/3)

struct FigureComparison {
    Figure figure = Figure::PeakPower;
    // B - A in % of A; its interval (u95Pct) at kFigureConfidence, so that the three figures'
    // intervals are a 95 % interval together.
    RelativeDifference difference;
    Verdict verdict = Verdict::NoDifference; // told apart when the interval leaves out 0
    // Runs a side that would tell kTellPct (see runsToTell, at kFigureConfidence); 0 when the
    // groups do not say.
    std::size_t runsToTell = 0;
    // "B is 2.1 % ± 0.8 % stronger in peak power (5 and 5 runs)", "no difference can be told in
    // Kv: the spread allows ±3.4 %; about 12 runs a side would tell 1 %", or why the groups
    // cannot be compared ("A has 1 run that gives peak torque; a spread needs 2 runs or more").
    std::string text;
};

struct Comparison {
    GroupStats a, b;
    // Both groups' peak power and torque: corrected when every run of both was, else the
    // flywheel's for all, so that A and B are measured alike.
    PeakBasis basis = PeakBasis::Corrected;
    std::array<FigureComparison, kFigures.size()> figures; // in kFigures' order
    const FigureComparison& operator[](Figure figure) const {
        return figures[static_cast<std::size_t>(figure)];
    }
};

// B against A.
Comparison compareGroups(std::span<const GroupRun> a, std::span<const GroupRun> b);

} // namespace analysis
