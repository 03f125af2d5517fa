#pragma once
// The no-load current from the coast-down and the full-throttle climb, with no flywheel
// settings. The bench's no-load current is what the motor draws at its no-load speed w_inf at
// full throttle: there its torque Kt I only holds the losses L(w) (its own and the flywheel's
// drag), so I0 = L(w_inf) / Kt. With the flywheel's inertia J:
//
//   on the coast-down (no current)   dw/dt = -lambda(w),          lambda = L / J
//   at full throttle                 dw/dt = beta I - lambda(w),  beta   = Kt / J
//
// so I0 = lambda(w_inf) / beta, J and Kt cancel. lambda is fitted on the coast as a polynomial
// in w integrated over time, w(t) = w0 - integral of lambda(w) dt (no derivative of the counted
// speed), then beta on the full-throttle samples over the coast's speeds, w(t) + integral of
// lambda dt = w0 + beta Q(t), Q the current's integral. Neither leans on the current's 0.1 A
// step at the top, where the current holds one logged value for seconds: the coast gives the
// losses from the fall of the speed, the climb gives beta from a current that sweeps many steps.
// The rows of both fits are the knots of the step-crossing centreline (see speed_steps.h): where
// the count holds a step, its records would add a sawtooth error a step high that no fit
// averages.

#include "analysis/analysis.h"

#include <cstdint>
#include <limits>
#include <span>

namespace analysis {

struct NoLoadInput {
    std::span<const Sample> samples;
    // Per sample: the speed controller at full throttle (the logged current the motor's).
    std::span<const std::uint8_t> fullThrottle;
    Segment coast;            // the speed falling with the current near zero
    double noLoadRpm = 0;     // the motor's no-load speed at full throttle
    double speedStep = 100;   // the logged speed's resolution, RPM
    double currentStep = 0.1; // the logged current's resolution, A
    double intervalS = 0.02;  // the controller's sample interval
    // The full-throttle hold at the main pull's top: records with the motor powered at full
    // throttle and the speed at its top, none missing, from the last record below the top's
    // count on (empty: none).
    Segment hold{};
};

struct NoLoadFromCoast {
    bool fitted = false;
    double amps = std::numeric_limits<double>::quiet_NaN();
    double u95 = std::numeric_limits<double>::quiet_NaN(); // half-width of its 95 % interval, A
    // beta, the flywheel's response to the current, RPM per ampere-second; and lambda at the
    // no-load speed, RPM/s.
    double rpmPerAs = std::numeric_limits<double>::quiet_NaN();
    double rpmPerAsU95 = std::numeric_limits<double>::quiet_NaN(); // its 95 % half-width
    double lossRpmPerS = std::numeric_limits<double>::quiet_NaN();
    // beta again from the hold at the top alone, with its 95 % half-width: over the hold the
    // current's integral Q balances the losses and the speed's change,
    // beta = (w_end - w_start + integral of lambda dt) / Q. Two counts and the current's mean
    // carry it, not the climb's crossings: it stands where the climb is a few records long (a
    // light flywheel), and is loose where the hold is short or still climbing. Given whenever
    // the coast's losses and a hold are, also when the current above is not.
    double holdRpmPerAs = std::numeric_limits<double>::quiet_NaN();
    double holdRpmPerAsU95 = std::numeric_limits<double>::quiet_NaN();
    // The coast's crossings reach near the no-load speed, so that lambda there is measured, not
    // extrapolated. On a flywheel that would coast faster than the speed controller closes the
    // throttle, the motor drives on as the speed follows the throttle down: the current is small
    // against the peak and not against the losses, and the coast proper begins far below the
    // top.
    bool coastReachesTop = false;
};

// Not fitted when the coast or the full-throttle samples over its speeds are too few, or the
// fits give no positive loss or response (the hold's beta is NaN when the coast's losses are
// not fitted or the hold is shorter than a few records).
NoLoadFromCoast noLoadFromCoast(const NoLoadInput& input);

} // namespace analysis
