#include "app/repaint_pacer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace {

using app::RepaintPacer;
using std::chrono::milliseconds;

// One step of a window's life: at `at` ms a repaint is asked for (the answer: paint now, or the
// wait in ms), or the put-off repaint is made.
struct Step {
    int at;
    bool made;               // the caller makes the put-off repaint
    std::optional<int> wait; // for an ask: nothing when it paints at once
};

struct Case {
    const char* what;
    std::vector<Step> steps;
};

TEST(RepaintPacer, PaintsAtMostOncePerIntervalAndNeverDropsTheLastAsk) {
    const Case cases[] = {
        {"the first ask paints at once", {{0, false, {}}}},
        {"asks an interval apart each paint at once",
         {{0, false, {}}, {33, false, {}}, {100, false, {}}}},
        {"an ask within the interval waits for its end",
         {{0, false, {}}, {10, false, 23}, {20, false, 13}, {32, false, 1}}},
        {"after the put-off paint the interval counts from it",
         {{0, false, {}}, {10, false, 23}, {34, true, {}}, {40, false, 27}, {67, false, {}}}},
        {"a put-off paint made late counts from when it was made",
         {{0, false, {}}, {5, false, 28}, {80, true, {}}, {90, false, 23}}},
    };
    for (const Case& c : cases) {
        RepaintPacer pacer(milliseconds(33));
        const RepaintPacer::Clock::time_point zero{};
        for (const Step& step : c.steps) {
            const auto now = zero + milliseconds(step.at);
            if (step.made) {
                pacer.made(now);
                continue;
            }
            const auto wait = pacer.ask(now);
            if (!step.wait) {
                EXPECT_FALSE(wait.has_value()) << c.what << ", at " << step.at << " ms";
            } else {
                ASSERT_TRUE(wait.has_value()) << c.what << ", at " << step.at << " ms";
                EXPECT_EQ(std::chrono::duration_cast<milliseconds>(*wait).count(), *step.wait)
                    << c.what << ", at " << step.at << " ms";
            }
        }
    }
}

} // namespace
