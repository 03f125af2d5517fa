#pragma once

#include <chrono>
#include <optional>

namespace app {

// Paces the repaints of a window whose readings change far more often than an eye can follow
// (a reading a frame, 886 frames a second at the controller's line rate): at most one repaint
// every `interval`. A repaint asked for sooner after the last one is put off to the end of the
// interval, and every ask in between comes out as that one repaint, which shows the newest texts.
// What the window shows is never left behind: the last ask is always followed by a repaint.
// Plain C++ over the caller's clock, so the pacing is tested without a screen or waiting.
class RepaintPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit RepaintPacer(std::chrono::milliseconds interval) : m_interval(interval) {}

    // A repaint is asked for at `now`. Returns nothing when it is to be made at once (it counts
    // as made at `now`), else the wait after which the caller makes it and calls made(). While
    // one is put off, later asks return the time left until it.
    std::optional<Clock::duration> ask(Clock::time_point now);
    // The put-off repaint was made at `now`.
    void made(Clock::time_point now) { m_last = now; }

private:
    Clock::duration m_interval;
    std::optional<Clock::time_point> m_last;
};

} // namespace app
