#pragma once
// What `tx9 compare` prints: two groups of runs side by side and B against A, as aligned text
// or JSON (analysis/run_groups.h does the statistics). Plain C++.

#include "analysis/run_groups.h"
#include "output/units.h"

#include <span>
#include <string>

namespace output {

// The two groups as given, and their comparison.
struct ComparedGroups {
    std::span<const analysis::GroupRun> a;
    std::span<const analysis::GroupRun> b;
    const analysis::Comparison* comparison = nullptr;
};

// The runs of each group, one a line; what the peaks are (corrected or at the flywheel, and
// each group's correction in words); a table of each figure's mean ± the half-width of its
// 95 % interval, standard deviation and runs for A and for B and the difference B - A in %
// ± its half-width (the three together a 95 % interval, see run_groups.h); the runs counted out of a figure with the reason; then the verdicts, one a
// line. Peak torque and power in `units`. A point as the decimal mark whatever the locale.
std::string comparisonTable(const ComparedGroups& groups, const output::Units& units = {});

// {"a": GROUP, "b": GROUP, "basis": "corrected" | "flywheel", "quantities": [QUANTITY, ...]}
// GROUP: runs (how many), run_names, with_pull, corrected, mixed, correction (in words), and
// for each figure NAME (peak_power_W, peak_torque_mNm, kv_rpm_per_V) NAME_mean, NAME_sd,
// NAME_u95 (of the mean), NAME_runs (the runs that give it), then counted_out [{run, figure,
// reason}]. QUANTITY: name (a figure's NAME), difference_pct, difference_u95_pct, dof, verdict
// ("a_higher", "b_higher", "no_difference"), runs_to_tell_1pct (0: the groups do not say),
// text (the verdict in words). A number that is not known is null. Two-space indent.
std::string comparisonJson(const ComparedGroups& groups);

} // namespace output
