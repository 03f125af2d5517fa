#pragma once
// The statistics of repeated runs, on plain numbers: what a set of runs says of the mean of a
// figure, and what two sets say of the difference between their means. The runs of a set are a
// sample of what one set-up does on the bench (battery state, temperature, the measurement's own
// scatter), so every interval here is Student's t on the runs' own spread.

#include <cstddef>
#include <limits>
#include <span>

namespace analysis {

// The p-quantile of Student's t with `dof` degrees of freedom (dof > 0, not necessarily whole;
// infinity gives the normal quantile); 0 < p < 1. NaN for arguments outside these.
double studentTQuantile(double p, double dof);

// One figure over a set of runs.
struct SampleSummary {
    std::size_t n = 0;
    double mean = std::numeric_limits<double>::quiet_NaN();
    // The sample standard deviation (n - 1 in the divisor); NaN for fewer than two runs.
    double sd = std::numeric_limits<double>::quiet_NaN();
    // Half-width of the 95 % interval of the mean, t(0.975, n - 1) sd / sqrt(n); NaN for fewer
    // than two runs.
    double u95 = std::numeric_limits<double>::quiet_NaN();
};
SampleSummary summarise(std::span<const double> values);

// B - A in % of A's mean, (mean B / mean A - 1) x 100, with the half-width of its 95 % interval.
// The ratio's standard error is the delta method's, mean B / mean A times the root of the sum of
// each mean's squared relative standard error (sd^2 / (n mean^2)); its degrees of freedom are
// Welch-Satterthwaite's over those two parts, so the two sets may differ in size and in spread.
// The interval is at `confidence` (0.95 for a 95 % interval).
struct RelativeDifference {
    bool known = false; // both means positive and both sets of two runs or more
    double pct = std::numeric_limits<double>::quiet_NaN();
    double u95Pct = std::numeric_limits<double>::quiet_NaN(); // half-width at `confidence`
    double dof = std::numeric_limits<double>::quiet_NaN(); // infinity when neither set scatters
};
RelativeDifference relativeDifference(const SampleSummary& a, const SampleSummary& b,
                                      double confidence = 0.95);

// The runs a side that would tell a true difference of `pct` % (> 0) in four comparisons of
// five (the interval at `confidence` then leaves out 0): the least n with
// (t(1 - (1 - confidence) / 2, dof) + t(0.80, dof)) x s(n) <= pct, s(n) the standard error of
// the difference with
// n runs of each set at the sets' present relative spreads, dof Welch-Satterthwaite's at n.
// At least 2; 0 when the sets do not say (fewer than two runs, a mean not positive);
// kMostRunsToTell when it takes that many or more.
inline constexpr std::size_t kMostRunsToTell = 100000;
std::size_t runsToTell(const SampleSummary& a, const SampleSummary& b, double pct,
                       double confidence = 0.95);

} // namespace analysis
