// The speed's step-crossing centreline and the window's noise and bias.
#include "analysis/speed_steps.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct CentrelineCase {
    const char* name;
    std::vector<double> counts; // one every 20 ms from 0
    std::vector<double> expected;
};
void PrintTo(const CentrelineCase& c, std::ostream* os) {
    *os << c.name;
}

class Centreline : public ::testing::TestWithParam<CentrelineCase> {};

TEST_P(Centreline, RunsThroughTheCrossingsAndHoldsAtTopsAndRest) {
    const CentrelineCase& c = GetParam();
    std::vector<double> t(c.counts.size()), out(c.counts.size());
    for (std::size_t i = 0; i < t.size(); ++i)
        t[i] = 0.02 * static_cast<double>(i);
    analysis::stepCentreline(t.data(), c.counts.data(), t.size(), out.data());
    for (std::size_t i = 0; i < t.size(); ++i)
        EXPECT_NEAR(out[i], c.expected[i], 1e-9) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Centreline,
    ::testing::Values(
        // A slow climb: a step every four samples; the line through the crossings (the middle of
        // each changing interval at the level crossed, 150 at 0.07 s, 250 at 0.15 s) from the
        // stretch's first count, no staircase.
        CentrelineCase{"SlowClimb",
                       {100, 100, 100, 100, 200, 200, 200, 200, 300},
                       {100, 100 + 100.0 / 7, 100 + 200.0 / 7, 100 + 300.0 / 7, 162.5, 187.5,
                        212.5, 237.5, 300}},
        // A fast climb: two steps a sample; each sample the mean through its neighbours.
        CentrelineCase{"FastClimb", {0, 200, 400, 600, 800}, {0, 200, 400, 600, 800}},
        // The speed at rest between two coasts, and a top it leaves the way it came: the
        // count itself there, not a line across.
        CentrelineCase{"RestBetween", {100, 0, 0, 0, 0, 100}, {100, 0, 0, 0, 0, 100}},
        CentrelineCase{"Top", {100, 200, 200, 200, 100}, {100, 200, 200, 200, 100}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Centreline, ACountOfAnEarlierSpeedMovesOn) {
    const std::vector<double> t{0, 0.02, 0.04, 0.06}, y{100, 100, 200, 200};
    std::vector<double> out(4);
    analysis::stepCentreline(t.data(), y.data(), 4, out.data(), 0.01);
    // The crossing knot at 0.03 s moves to 0.02 s.
    EXPECT_NEAR(out[1], 150, 1e-9);
    EXPECT_TRUE(analysis::isCount(y.data(), 4, 100));
    const std::vector<double> smooth{100, 123.4, 150};
    EXPECT_FALSE(analysis::isCount(smooth.data(), 3, 23.4));
}

// The window that balances the two is where their squares' sum is least, and the noise falls
// and the bias grows with the window.
TEST(WindowChoice, BestWindowMinimisesNoiseAndBias) {
    for (const auto& rise : {std::pair{0.1, 50000.0}, std::pair{0.5, 8000.0},
                             std::pair{3.0, 1000.0}, std::pair{10.0, 200.0}}) {
        const double tau = rise.first, climb = rise.second;
        const double best = analysis::bestWindow(tau, climb, 100, 0.02);
        ASSERT_GT(best, 0) << tau;
        auto total = [&](double w) {
            const analysis::WindowError e = analysis::windowError(w, tau, climb, 100, 0.02);
            return e.noise * e.noise + e.bias * e.bias;
        };
        EXPECT_LT(total(best), total(0.8 * best)) << tau;
        EXPECT_LT(total(best), total(1.25 * best)) << tau;
        const analysis::WindowError narrow = analysis::windowError(best / 2, tau, climb, 100, 0.02);
        const analysis::WindowError wide = analysis::windowError(best * 2, tau, climb, 100, 0.02);
        EXPECT_GT(narrow.noise, wide.noise);
        EXPECT_LT(narrow.bias, wide.bias);
    }
    EXPECT_TRUE(std::isnan(analysis::bestWindow(0.5, 0.0, 100, 0.02)));
}

} // namespace
