#pragma once

#include "sim/throttle_profile.h"

namespace sim {

// The physical set-up on the dynamometer bench: a brushless motor fed by a battery through a
// speed controller (ESC), spinning a solid-disc flywheel. The defaults are a typical RC set-up:
// a 1000 Kv motor on a 3S LiPo driving a 100 mm, 500 g disc, which peaks near 12,000 RPM and
// takes about half a minute to coast down.
struct DynoParams {
    // Motor.
    double kv = 1000.0;              // RPM per volt of back EMF
    double windingResistance = 0.05; // ohm
    double noLoadCurrent = 1.5;      // A, the current that the motor's own losses take

    // Battery.
    double openCircuitVoltage = 12.6; // V (3S LiPo, charged)
    double internalResistance = 0.02; // ohm

    // Flywheel: a solid disc, inertia 1/2 m r^2.
    double flywheelRadiusMm = 50.0;
    double flywheelWeightG = 500.0;
    // Bearing and air drag of the flywheel, proportional to its angular speed (N m s / rad).
    double flywheelDrag = 2.0e-5;

    // Speed controller: the pulse widths it takes for neutral and full throttle, and what the
    // pilot does with the throttle.
    double neutralTimingUs = 1500.0;
    double fullTimingUs = 2000.0;
    ThrottleProfile throttle;

    // How often the controller is set to sample, in ms (sent in every settings frame).
    double sampleIntervalMs = 20.0;
};

} // namespace sim
