/*
 * Lets a repaint through at once or returns the remaining wait.
 */
#include "app/repaint_pacer.h"

namespace app {

std::optional<RepaintPacer::Clock::duration> RepaintPacer::ask(Clock::time_point now) {
    if (!m_last || now - *m_last >= m_interval) {
        m_last = now;
        return std::nullopt;
    }
    // Interval 100 ms, 30 elapsed: 70 remain.
    return *m_last + m_interval - now;
}

} // namespace app
