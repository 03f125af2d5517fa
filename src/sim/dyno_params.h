#pragma once

#include "sim/throttle_profile.h"

#include <numbers>

namespace sim {

// 10,000 RPM in rad/s: the speed at which the command line gives the flywheel's drag.
inline constexpr double kOmegaAt10kRpm = 10'000.0 * 2.0 * std::numbers::pi / 60.0;

// The physical set-up on the dynamometer bench: a brushless motor fed by a battery through a
// speed controller (ESC), spinning a solid-disc flywheel. The defaults are a typical RC set-up:
// a 1000 Kv motor on a 3S LiPo driving a 100 mm, 500 g disc, which peaks near 12,000 RPM and
// takes about half a minute to coast down.
struct DynoParams {
    // Motor.
    double kv = 1000.0;              // RPM per volt of back EMF
    double windingResistance = 0.05; // ohm, at the ambient temperature
    double noLoadCurrent = 1.5;      // A, the current that the motor's own losses take at rest
    // The rise of that current with speed (iron and bearing losses), A per 1,000 RPM: the loss
    // torque is Kt (noLoadCurrent + noLoadCurrentPerKrpm * RPM / 1000).
    double noLoadCurrentPerKrpm = 0.02;

    // Winding heating: the copper's resistance rises by kCopperTempco per degree over the
    // ambient; the winding holds windingHeatCapacity joules per degree and sheds heat to the
    // ambient through windingThermalResistance degrees per watt.
    static constexpr double kCopperTempco = 0.0039;
    double ambientC = 25.0;
    double windingHeatCapacity = 60.0;     // J/K
    double windingThermalResistance = 3.0; // K/W

    // Battery.
    double openCircuitVoltage = 12.6; // V (3S LiPo, charged)
    double internalResistance = 0.02; // ohm

    // Speed controller: the resistance its switches put in the motor's current path, ohm.
    double controllerResistance = 0.005;

    // Flywheel: a solid disc, inertia 1/2 m r^2.
    double flywheelRadiusMm = 50.0;
    double flywheelWeightG = 500.0;
    // The flywheel's bearing drag, proportional to its angular speed (N m s / rad), and its
    // windage, proportional to the square of it (N m s^2 / rad^2).
    // The defaults: 20 mN m of drag and 2 mN m of windage at 10,000 RPM.
    double flywheelDrag = 0.020 / kOmegaAt10kRpm;
    double flywheelWindage = 0.002 / (kOmegaAt10kRpm * kOmegaAt10kRpm);

    // What the settings frames say of the flywheel, when that is not the flywheel on the bench
    // (a user's wrong settings); 0: the flywheel as it is.
    double settingsRadiusMm = 0.0;
    double settingsWeightG = 0.0;

    // Speed controller: the pulse widths it takes for neutral and full throttle, and what the
    // pilot does with the throttle.
    double neutralTimingUs = 1500.0;
    double fullTimingUs = 2000.0;
    ThrottleProfile throttle;

    // The flywheel's speed when the run starts (a run recorded while it already spins), RPM.
    double startRpm = 0.0;

    // How often the controller is set to sample, in ms (sent in every settings frame). The
    // speed a measurement frame carries is the controller's count over the last interval: the
    // mean speed over it, floored to a whole 100 RPM.
    double sampleIntervalMs = 20.0;
};

} // namespace sim
