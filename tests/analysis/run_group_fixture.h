#pragma once
// Runs as the analysis leaves them, with only the figures a group reads, for the tests of groups
// and of their texts.

#include "analysis/run_groups.h"

#include <cmath>
#include <string>
#include <vector>

namespace groupstest {

using analysis::Analysis;
using analysis::GroupRun;

// A run as the analysis leaves it, with the figures a group reads: a main pull with its peaks
// (corrected or not, the flywheel's a tenth lower) and a fitted Kv.
struct RunFigures {
    double powerW = 500;
    double torqueMNm = 300;
    double kv = 1000;
    bool corrected = true;
    bool pull = true;
    bool kvIdentifiable = true;
};

inline Analysis runWith(const RunFigures& f) {
    Analysis a;
    a.corrected = f.corrected;
    a.uncorrectedPeaks.powerW = f.corrected ? 0.9 * f.powerW : f.powerW;
    a.uncorrectedPeaks.torqueMNm = f.corrected ? 0.9 * f.torqueMNm : f.torqueMNm;
    a.peaks.powerW = f.powerW;
    a.peaks.torqueMNm = f.torqueMNm;
    analysis::Pull pull;
    pull.samples = {10, 100};
    pull.fullThrottle = f.pull;
    a.pulls.push_back(pull);
    a.mainPull = f.pull ? 0 : 1;
    if (!f.pull)
        a.warnings.push_back({"no_full_throttle_pull", "no pull at full throttle: the speed stays "
                                                       "below what the voltage allows"});
    a.motor.fitted = true;
    a.motor.kvRpmPerV.identifiable = f.kvIdentifiable;
    a.motor.kvRpmPerV.value = f.kvIdentifiable ? f.kv : std::nan("");
    if (!f.kvIdentifiable)
        a.motor.note = "too few full-throttle samples";
    return a;
}

// Analyses and the group over them (the group points into the analyses).
struct Group {
    std::vector<Analysis> analyses;
    std::vector<GroupRun> runs;
    explicit Group(const std::vector<RunFigures>& figures, const std::string& prefix = "run") {
        analyses.reserve(figures.size());
        for (const RunFigures& f : figures)
            analyses.push_back(runWith(f));
        for (std::size_t i = 0; i < analyses.size(); ++i)
            runs.push_back({prefix + std::to_string(i + 1), &analyses[i]});
    }
};

// Five runs whose peak power, torque and Kv scatter by about 1 %, each figure times its scale.
inline std::vector<RunFigures> fiveRuns(double powerScale = 1, double torqueScale = 1, double kvScale = 1) {
    const double scatter[] = {1.0, 1.01, 0.99, 1.005, 0.995};
    std::vector<RunFigures> runs;
    for (const double s : scatter)
        runs.push_back({500 * s * powerScale, 300 * (2 - s) * torqueScale, 1000 * s * kvScale});
    return runs;
}

} // namespace groupstest
