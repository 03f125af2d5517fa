#pragma once

namespace sim {

// The throttle a test pilot gives the speed controller over one dynamometer run, as a
// trapezoid: neutral while the controller settles (idle), a linear ramp to full throttle, full
// throttle held, a linear ramp back to neutral, then neutral while the flywheel coasts down.
// Throttle is 0 (neutral) to 1 (full). Times in seconds; a phase of 0 s is skipped.
struct ThrottleProfile {
    double idle = 1.0;
    double rampUp = 1.0;
    double hold = 5.0;
    double rampDown = 1.0;

    // The throttle at run time t (seconds from the start of the run); neutral before 0 and after
    // the ramp down.
    double throttleAt(double t) const;
    // When the throttle is back at neutral for good: idle + rampUp + hold + rampDown.
    double poweredDuration() const { return idle + rampUp + hold + rampDown; }
};

} // namespace sim
