#pragma once
// The mean curve of a group of runs against speed: each run's torque and output power over its
// pull, read linearly onto one common grid of speeds over the range every run's pull covers, and
// at each speed the mean and the spread (the sample standard deviation, n - 1) across the runs.
// Plain C++; the picture draws the mean with a band of ±2σ.

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace analysis {

// One run's curve: its pull's samples, each at its smoothed speed, in any order. Samples whose
// speed or value is not finite are left out. The spans must outlive the call.
struct RunCurve {
    std::string name;
    std::span<const double> rpm;
    std::span<const double> torqueMNm;
    std::span<const double> powerW;
};

// The points of the common grid: enough to follow a pull's shape, few enough to draw at once.
inline constexpr std::size_t kGroupGridPoints = 200;

struct GroupCurve {
    std::size_t runs = 0;
    // The speeds every run covers, evenly spaced from the highest of the runs' lowest speeds to
    // the lowest of their highest; empty when there is no mean, and then `reason` says why.
    std::vector<double> rpm;
    std::vector<double> meanTorqueMNm, sdTorqueMNm;
    std::vector<double> meanPowerW, sdPowerW;
    std::string reason;
    bool empty() const { return rpm.empty(); }
};

// The group's mean curves on `points` speeds (2 or more). No mean for fewer than two runs, for a
// run with fewer than two usable samples, or when the runs share no range of speed.
GroupCurve groupCurve(std::span<const RunCurve> runs, std::size_t points = kGroupGridPoints);

} // namespace analysis
