#pragma once
// The run cut into what the bench did, from its raw samples alone: the motor's constants from
// the full-throttle samples (see motor_fit.h), every acceleration stretch (a pull), marked full
// throttle or not, the coast-down, and the warnings a user needs when the run is not a plain
// full-throttle pull with a coast-down. And the flywheel check: the mechanical torque the
// estimator finds against the electrical Kt I the motor's constants give.

#include "analysis/analysis.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace analysis {

struct Segmentation {
    MotorConstants motor;    // V = w/Kv + I R fitted over the full-throttle samples
    std::vector<Pull> pulls; // every acceleration stretch in time order; fullThrottle set,
                             // peaks left for the estimator
    // The speed falling with the current near zero: the longest such fall after the provisional
    // main pull (else after any pull), or empty.
    Segment coast;
    // Per sample: V = w/Kv + I R holds (the speed controller at full throttle, the logged
    // current the motor's).
    std::vector<std::uint8_t> fullThrottle;
    // no_pull, no_full_throttle_pull, partial_throttle, pull_cut_short, several_pulls,
    // throttle_limited, no_coast, coast_too_short, not_identifiable.
    std::vector<Warning> warnings;

    // A provisional main pull: the full-throttle pull with the highest electrical peak power
    // Kt (I - I0) w; pulls.size() when there is none. The estimator chooses the main pull on its
    // own peaks.
    std::size_t mainPull = 0;
    // Per pull, that electrical peak power, W (0 for a pull with no full-throttle sample).
    std::vector<double> electricalPeakW;
    // The motor's no-load speed at full throttle, RPM (NaN when the run does not show it).
    double noLoadRpm = std::numeric_limits<double>::quiet_NaN();
    // Kv and the resistance used to tell full throttle, also when not identifiable.
    double fitKvRpmPerV = 0;
    double fitResistanceOhm = 0;
    // The flywheel's response to the motor's current at full throttle, beta = Kt / J, from the
    // climb over the coast's speeds (see no_load_current.h), RPM per ampere-second, with its
    // 95 % half-width; NaN where the run does not give it, or where its coast does not reach
    // near the no-load speed (the losses at the top then an extrapolation).
    double rpmPerAs = std::numeric_limits<double>::quiet_NaN();
    double rpmPerAsU95 = std::numeric_limits<double>::quiet_NaN();
    // beta again from the main pull's hold at its top alone (see no_load_current.h).
    double holdRpmPerAs = std::numeric_limits<double>::quiet_NaN();
    double holdRpmPerAsU95 = std::numeric_limits<double>::quiet_NaN();
    // The run's speed and current resolutions as found in the samples.
    double speedStep = 100, currentStep = 0.1;
};

// Uses only the raw samples (no flywheel settings). Runs in a few passes over the samples.
Segmentation segmentRun(const RunData& run);

// The flywheel check over the pull's usable full-throttle samples: the corrected mechanical
// torque (mN m) against Kt I with Kt = 60 / (2 pi Kv). Both follow the same motor, so their
// ratio is the set inertia over the one the run implies; mismatch when they differ by more than
// their intervals and a few per cent, and never while Kv is known no closer than 2 % (Kt then
// too loose for a verdict). torqueMNm[i - first] is sample i's torque, usable[i - first] whether
// the estimator trusts it (usable empty: all); they must reach over the pull.
CrossCheck checkFlywheel(const MotorConstants& motor, const RunData& run, Segment pull,
                         std::span<const double> torqueMNm, std::span<const std::uint8_t> usable,
                         std::size_t first = 0);

// The flywheel check from the climb's response to the current: the inertia the run implies,
// Kt / beta with Kt = 60 / (2 pi Kv), over the one set (inertiaKgM2). No derivative of the
// speed and no rundown-loss fit in it: the coast gives the losses over the set inertia's
// scale-free lambda = L / J, the climb beta = Kt / J. Not checked where beta or Kv is missing.
CrossCheck checkFlywheelResponse(const MotorConstants& motor, double rpmPerAs, double rpmPerAsU95,
                                 double inertiaKgM2);

// electrical_mechanical_mismatch with a text a user can act on: "the flywheel behaves as 0.83 ×
// the radius and weight set ...".
Warning mismatchWarning(const CrossCheck& check);

} // namespace analysis
