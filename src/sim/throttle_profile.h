#pragma once

namespace sim {

// The throttle a test pilot gives the speed controller over one dynamometer run. Each pull is a
// trapezoid: a linear ramp from neutral to `level`, that level held, a linear ramp back to
// neutral. The run starts neutral while the controller settles (idle); with several pulls the
// throttle rests at neutral for `gap` between them (the flywheel coasts part of the way down);
// after the last the flywheel coasts down. Throttle is 0 (neutral) to 1 (full). Times in
// seconds; a phase of 0 s is skipped.
//
// Two things the pilot does on what the speed shows (see ThrottlePilot): closing the throttle
// before the top (cutAtRpm), and a short dip of the throttle (stutterAtRpm).
struct ThrottleProfile {
    double idle = 1.0;
    double rampUp = 1.0;
    double hold = 5.0;
    double rampDown = 1.0;
    double level = 1.0; // the throttle held, more than 0 and at most 1
    int pulls = 1;
    double gap = 3.0;

    // Once the speed reaches this during the first pull, the throttle goes back to neutral over
    // rampDown and stays there: a pull cut before the top. 0: never.
    double cutAtRpm = 0.0;
    // Once the speed first reaches this with the throttle open, the throttle dips to
    // stutterLevel for stutterSeconds, then follows the plan again. 0: never.
    double stutterAtRpm = 0.0;
    double stutterLevel = 0.3;
    double stutterSeconds = 0.15;

    // The planned throttle at run time t (seconds from the start of the run), leaving out what
    // the pilot does on the speed; neutral before 0 and after the last ramp down.
    double throttleAt(double t) const;
    // When the planned throttle is back at neutral for good.
    double poweredDuration() const;
    // Start of pull `index` (0-based), where its ramp up begins.
    double pullStart(int index) const;
};

// The pilot following a profile over one run: the plan, and what the speed makes the pilot do.
class ThrottlePilot {
public:
    explicit ThrottlePilot(const ThrottleProfile& profile) : m_profile(profile) {}

    // The throttle at run time t with the flywheel at rpm; call with t not decreasing. Records
    // a cut or a stutter the speed sets off.
    double throttle(double t, double rpm);
    // The throttle is at neutral at t and stays there for the rest of the run.
    bool closedForGood(double t) const;
    // When the pull was cut, else a negative number.
    double cutTime() const { return m_cutTime; }

private:
    ThrottleProfile m_profile;
    double m_cutTime = -1.0;
    double m_stutterTime = -1.0;
};

} // namespace sim
