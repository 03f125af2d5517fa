/*
 * Builds straight-line pulls, hands them to groupCurve as views and compares the returned mean and
 * spread with values worked out by hand. The pulls are built first, curvesOf then points into
 * them, and groupCurve reads through those views, so the vector of pulls has to stay alive and
 * unchanged until the result is back. The tests cover pulls that overlap, pulls with disordered or
 * non-finite samples, and groups for which a reason takes the place of a curve.
 */
#include "analysis/group_curves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using analysis::groupCurve;
using analysis::RunCurve;

// A pull whose torque falls and whose power rises in a straight line with speed, raised by
// `offset`, sampled every `step` RPM from `from` to `to`: read linearly, any grid sees it exactly.
struct Pull {
    std::string name;
    // Parallel arrays: index i is one sample in all three, so a reordering has to move all three
    // together.
    std::vector<double> rpm, torque, power;
};

double torqueAt(double rpm) { return 400.0 - 0.01 * rpm; }
double powerAt(double rpm) { return 0.02 * rpm; }

// The same offset goes on torque and power, which lets one expected mean and one expected sd serve
// both. The last sample can fall short of `to`: from 2000 in steps of 73, the last one not above
// 20000 is 2000 + 246 * 73 = 19958.
Pull pull(std::string name, double from, double to, double step, double offset) {
    Pull p{std::move(name), {}, {}, {}};
    for (double rpm = from; rpm <= to + 1e-9; rpm += step) {
        p.rpm.push_back(rpm);
        p.torque.push_back(torqueAt(rpm) + offset);
        p.power.push_back(powerAt(rpm) + offset);
    }
    return p;
}

// The curves read `pulls` in place: the pulls must outlive them.
std::vector<RunCurve> curvesOf(const std::vector<Pull>& pulls) {
    std::vector<RunCurve> curves;
    // By reference, since a copy made by the loop would die with each pass and leave the curve
    // pointing at freed arrays.
    for (const Pull& p : pulls)
        curves.push_back({p.name, p.rpm, p.torque, p.power});
    return curves;
}

TEST(GroupCurve, MeanAndSpreadOverTheSharedSpeeds) {
    struct Case {
        const char* what;
        std::vector<Pull> pulls;
        double low, high;       // the shared range
        // For offsets 0, 4 and 8 the mean is 4 and the sample sd is sqrt((16 + 0 + 16) / 2) = 4.
        double meanOffset, sd;  // of torque and power alike, at every grid point
    };
    const Case cases[] = {
        {"two identical runs: no band",
         {pull("a", 2000, 20000, 100, 0), pull("b", 2000, 20000, 100, 0)}, 2000, 20000, 0, 0},
        // Two runs 6 apart: the mean halfway, the sample sd |a - b| / sqrt 2.
        {"two runs a constant apart, sampled at other speeds",
         {pull("a", 2000, 20000, 100, 0), pull("b", 2000, 20000, 73, 6)}, 2000, 19958, 3,
         6 / std::sqrt(2.0)},
        {"three runs 0, 4 and 8 apart: sd 4",
         {pull("a", 1000, 18000, 50, 0), pull("b", 1500, 20000, 90, 4),
          pull("c", 3000, 19000, 110, 8)},
         3000, 18000, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto curves = curvesOf(c.pulls);
        const analysis::GroupCurve g = groupCurve(curves, 50);
        // Fatal on a mismatch, because front(), back() and the indexing below need a filled grid.
        ASSERT_EQ(g.rpm.size(), 50u) << g.reason;
        EXPECT_TRUE(g.reason.empty());
        EXPECT_EQ(g.runs, c.pulls.size());
        EXPECT_DOUBLE_EQ(g.rpm.front(), c.low);
        EXPECT_NEAR(g.rpm.back(), c.high, 1e-6);
        for (std::size_t k = 0; k < g.rpm.size(); ++k) {
            const double rpm = g.rpm[k];
            ASSERT_NEAR(g.meanTorqueMNm[k], torqueAt(rpm) + c.meanOffset, 1e-6) << rpm;
            ASSERT_NEAR(g.meanPowerW[k], powerAt(rpm) + c.meanOffset, 1e-6) << rpm;
            ASSERT_NEAR(g.sdTorqueMNm[k], c.sd, 1e-6) << rpm;
            ASSERT_NEAR(g.sdPowerW[k], c.sd, 1e-6) << rpm;
            if (k > 0) {
                ASSERT_GT(rpm, g.rpm[k - 1]);
            }
        }
    }
}

TEST(GroupCurve, SamplesOutOfOrderOrNotFiniteAreReadAsTheCurveTheyMake) {
    Pull a = pull("a", 2000, 10000, 100, 0);
    // Samples 3 and 40 (2300 and 6000 RPM) trade places in all three arrays, so each point still
    // lies on the line and only the order is wrong.
    std::swap(a.rpm[3], a.rpm[40]);
    std::swap(a.torque[3], a.torque[40]);
    std::swap(a.power[3], a.power[40]);
    // A sample without a speed carries a huge torque: if it entered the mean, the tolerance of
    // 1e-6 would show it.
    a.rpm.push_back(std::numeric_limits<double>::quiet_NaN());
    a.torque.push_back(1e9);
    a.power.push_back(1e9);
    // The torque at 3000 RPM is lost. Its neighbours at 2900 and 3100 give the same value when
    // read linearly, so the expected mean doesn't change.
    a.torque[10] = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Pull> pulls = {a, pull("b", 2000, 10000, 100, 2)};
    const auto curves = curvesOf(pulls);
    const analysis::GroupCurve g = groupCurve(curves, 30);
    ASSERT_FALSE(g.empty()) << g.reason;
    // The speed that is not a number must not shorten or stretch the shared range.
    EXPECT_DOUBLE_EQ(g.rpm.back(), 10000);
    for (std::size_t k = 0; k < g.rpm.size(); ++k)
        ASSERT_NEAR(g.meanTorqueMNm[k], torqueAt(g.rpm[k]) + 1, 1e-6) << g.rpm[k];
}

TEST(GroupCurve, NoMeanWithAReason) {
    struct Case {
        const char* what;
        std::vector<Pull> pulls;
        const char* says;
    };
    // A shared range needs width: pulls that meet only at 8000 RPM are refused like those with a
    // hole between 8000 and 9000.
    const Case cases[] = {
        {"one run", {pull("a", 2000, 20000, 100, 0)}, "two runs or more"},
        {"pulls over speeds that do not meet",
         {pull("low", 1000, 8000, 100, 0), pull("high", 9000, 20000, 100, 0)},
         "share no range of speed (the highest start is 9000 RPM, the lowest end 8000 RPM)"},
        {"pulls that only touch",
         {pull("low", 1000, 8000, 100, 0), pull("high", 8000, 20000, 100, 0)}, "share no range"},
        {"a run without a pull", {pull("a", 2000, 20000, 100, 0), Pull{"empty", {}, {}, {}}},
         "empty has no pull to average"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto curves = curvesOf(c.pulls);
        const analysis::GroupCurve g = groupCurve(curves);
        EXPECT_TRUE(g.empty());
        EXPECT_TRUE(g.meanTorqueMNm.empty() && g.sdPowerW.empty());
        EXPECT_NE(g.reason.find(c.says), std::string::npos) << g.reason;
    }
}

} // namespace
