#include "sim/throttle_profile.h"

namespace sim {

double ThrottleProfile::throttleAt(double t) const {
    if (t < idle)
        return 0.0;
    t -= idle;
    if (t < rampUp)
        return t / rampUp;
    t -= rampUp;
    if (t < hold)
        return 1.0;
    t -= hold;
    if (t < rampDown)
        return 1.0 - t / rampDown;
    return 0.0;
}

} // namespace sim
