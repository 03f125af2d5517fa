/*
 * Gives the throttle for a moment of the run, first as planned from time alone, then as changed by
 * the speed. ThrottlePilot remembers when a cut or a stutter set in, so each is triggered only
 * once per pilot.
 */
#include "sim/throttle_profile.h"

#include <algorithm>

namespace sim {

double ThrottleProfile::pullStart(int index) const {
    return idle + index * (rampUp + hold + rampDown + gap);
}

double ThrottleProfile::poweredDuration() const {
    const int count = std::max(pulls, 1);
    return pullStart(count - 1) + rampUp + hold + rampDown;
}

double ThrottleProfile::throttleAt(double t) const {
    const int count = std::max(pulls, 1);
    if (t < idle)
        return 0.0;
    const double cycle = rampUp + hold + rampDown + gap;
    // With the default times a cycle is 10 s, so t = 12 gives (12 - 1) / 10, pull 1. The index is
    // then held to the last pull, after whose ramp the throttle stays 0.
    int index = cycle > 0.0 ? static_cast<int>((t - idle) / cycle) : 0;
    index = std::min(index, count - 1);
    t -= pullStart(index);
    // The strict comparison also keeps a ramp of 0 s from being divided by.
    if (t < rampUp)
        return level * t / rampUp;
    t -= rampUp;
    if (t < hold)
        return level;
    t -= hold;
    if (t < rampDown)
        return level * (1.0 - t / rampDown);
    return 0.0;
}

double ThrottlePilot::throttle(double t, double rpm) {
    const ThrottleProfile& p = m_profile;
    double planned = p.throttleAt(t);
    const bool firstPull = t < p.pullStart(1) || p.pulls <= 1;
    if (m_cutTime < 0.0 && p.cutAtRpm > 0.0 && planned > 0.0 && firstPull && rpm >= p.cutAtRpm)
        m_cutTime = t;
    if (m_stutterTime < 0.0 && p.stutterAtRpm > 0.0 && planned > 0.0 && rpm >= p.stutterAtRpm)
        m_stutterTime = t;
    if (m_cutTime >= 0.0) {
        const double closing =
            p.rampDown > 0.0 ? p.level * (1.0 - (t - m_cutTime) / p.rampDown) : 0.0;
        // Taking the lower value means a cut can only close the throttle. Once closing is below 0
        // the result stays 0, through later pulls too.
        planned = std::clamp(std::min(planned, closing), 0.0, 1.0);
    }
    if (m_stutterTime >= 0.0 && t < m_stutterTime + p.stutterSeconds)
        planned = std::min(planned, p.stutterLevel);
    return planned;
}

bool ThrottlePilot::closedForGood(double t) const {
    if (m_cutTime >= 0.0 && t >= m_cutTime + m_profile.rampDown)
        return true;
    return t >= m_profile.poweredDuration();
}

} // namespace sim
