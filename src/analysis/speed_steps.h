#pragma once
// The speed as the controller sends it: a count in whole steps (100 RPM), one every sample
// interval. While the flywheel climbs slowly the count holds a step for several samples and the
// moment it changes is what is precise; while it climbs fast every sample changes by several
// steps and the value is what is precise. The step-crossing centreline serves both: a knot at
// the middle of every interval in which the count changes, at the mean of the two counts (for
// a change by one step that is the level crossed, for a jump of several the mean speed over the
// interval), and knots at the count itself where it dwells at a top or a bottom (a hold the
// speed leaves the way it came, the rest, the ends of a stretch). The speed between knots is
// read off the straight line through them: no staircase, no shelf.

#include <cstddef>

namespace analysis {

// The centreline at the times t[0..n) (increasing) of the counts y[0..n), written to out[0..n).
// A count that stands for the speed `lagS` before its time (a mean over the interval before the
// frame stands for its middle) has its knots that much earlier. out may not alias y.
void stepCentreline(const double* t, const double* y, std::size_t n, double* out,
                    double lagS = 0.0);

// Whether the speeds are a controller's count: whole multiples of `stepRpm` (all but a few).
bool isCount(const double* rpm, std::size_t n, double stepRpm);

// What the smoothing window has to balance, per unit of the speed's derivative: the noise of a
// local straight-line slope over a window of `windowS` seconds through the centreline, and the
// bias of the same slope on a first-order rise with time constant `tauS`. `climbRpmPerS` is the
// climb where the figure is wanted, `stepRpm` the count's step, `spacingS` the sample interval.
struct WindowError {
    double noise = 0; // standard deviation over the slope
    double bias = 0;  // over the slope
};
WindowError windowError(double windowS, double tauS, double climbRpmPerS, double stepRpm,
                        double spacingS);

// The window (s) that minimises noise^2 + bias^2 above.
double bestWindow(double tauS, double climbRpmPerS, double stepRpm, double spacingS);

} // namespace analysis
