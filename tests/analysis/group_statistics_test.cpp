#include "analysis/group_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace {

using analysis::relativeDifference;
using analysis::runsToTell;
using analysis::SampleSummary;
using analysis::studentTQuantile;
using analysis::summarise;

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(StudentT, QuantilesMatchThePrintedTablesAndTheClosedForms) {
    struct Case {
        double p, dof, expected, tolerance;
    };
    const Case cases[] = {
        // One degree of freedom is Cauchy's: tan(pi (p - 1/2)).
        {0.975, 1, std::tan(std::numbers::pi * 0.475), 1e-9},
        {0.80, 1, std::tan(std::numbers::pi * 0.30), 1e-9},
        // Two: (2p - 1) / sqrt(2 p (1 - p)).
        {0.975, 2, 0.95 / std::sqrt(2 * 0.975 * 0.025), 1e-9},
        {0.90, 2, 0.80 / std::sqrt(2 * 0.90 * 0.10), 1e-9},
        // The printed tables, three decimals.
        {0.975, 3, 3.182, 5e-4},
        {0.975, 4, 2.776, 5e-4},
        {0.975, 8, 2.306, 5e-4},
        {0.975, 10, 2.228, 5e-4},
        {0.975, 30, 2.042, 5e-4},
        {0.975, 120, 1.980, 5e-4},
        {0.80, 4, 0.941, 5e-4},
        {0.80, 10, 0.879, 5e-4},
        {0.95, 5, 2.015, 5e-4},
        {0.025, 4, -2.776, 5e-4},
        {0.5, 7, 0.0, 1e-12},
        // The normal distribution in the limit.
        {0.975, kInfinity, 1.959964, 1e-6},
        {0.975, 1e7, 1.959964, 1e-5},
        {0.80, kInfinity, 0.841621, 1e-6},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(studentTQuantile(c.p, c.dof), c.expected, c.tolerance)
            << "p " << c.p << ", dof " << c.dof;
}

TEST(StudentT, FractionalDegreesOfFreedomFallBetweenTheWholeOnes) {
    // Welch's degrees of freedom are seldom whole: the quantile must fall steadily with them.
    double previous = studentTQuantile(0.975, 1.0);
    for (double dof = 1.25; dof <= 40.0; dof += 0.25) {
        const double q = studentTQuantile(0.975, dof);
        EXPECT_LT(q, previous) << "dof " << dof;
        previous = q;
    }
    EXPECT_GT(studentTQuantile(0.975, 4.5), studentTQuantile(0.975, 5));
    EXPECT_LT(studentTQuantile(0.975, 4.5), studentTQuantile(0.975, 4));
}

TEST(StudentT, ArgumentsOutsideTheDistributionGiveNaN) {
    for (const auto& [p, dof] : {std::pair{0.0, 4.0}, std::pair{1.0, 4.0}, std::pair{0.5, 0.0},
                                 std::pair{0.9, -1.0}, std::pair{std::nan(""), 3.0}})
        EXPECT_TRUE(std::isnan(studentTQuantile(p, dof))) << "p " << p << ", dof " << dof;
}

TEST(SampleSummary, MeanSpreadAndIntervalOfTheMean) {
    const std::vector<double> five = {1, 2, 3, 4, 5};
    const SampleSummary s = summarise(five);
    EXPECT_EQ(s.n, 5u);
    EXPECT_DOUBLE_EQ(s.mean, 3.0);
    EXPECT_NEAR(s.sd, std::sqrt(2.5), 1e-12);
    EXPECT_NEAR(s.u95, 2.776445 * std::sqrt(2.5) / std::sqrt(5.0), 1e-5);

    const std::vector<double> one = {7};
    const SampleSummary single = summarise(one);
    EXPECT_EQ(single.n, 1u);
    EXPECT_DOUBLE_EQ(single.mean, 7.0);
    EXPECT_TRUE(std::isnan(single.sd));
    EXPECT_TRUE(std::isnan(single.u95));

    EXPECT_EQ(summarise({}).n, 0u);
    EXPECT_TRUE(std::isnan(summarise({}).mean));
}

SampleSummary summary(std::size_t n, double mean, double sd) {
    SampleSummary s;
    s.n = n;
    s.mean = mean;
    s.sd = sd;
    return s;
}

TEST(RelativeDifference, DeltaMethodWithWelchDegreesOfFreedom) {
    // A: 5 runs, 100 +- 2 (sd); B: 4 runs, 105 +- 3.
    const auto d = relativeDifference(summary(5, 100, 2), summary(4, 105, 3));
    ASSERT_TRUE(d.known);
    EXPECT_NEAR(d.pct, 5.0, 1e-12);
    const double partA = 4.0 / (5 * 100.0 * 100.0);
    const double partB = 9.0 / (4 * 105.0 * 105.0);
    const double dof = (partA + partB) * (partA + partB) / (partA * partA / 4 + partB * partB / 3);
    EXPECT_NEAR(d.dof, dof, 1e-9);
    EXPECT_NEAR(d.u95Pct, studentTQuantile(0.975, dof) * 1.05 * std::sqrt(partA + partB) * 100,
                1e-9);

    // Neither group scatters: an exact difference.
    const auto exact = relativeDifference(summary(3, 200, 0), summary(3, 190, 0));
    ASSERT_TRUE(exact.known);
    EXPECT_NEAR(exact.pct, -5.0, 1e-12);
    EXPECT_EQ(exact.u95Pct, 0.0);
    EXPECT_TRUE(std::isinf(exact.dof));
}

TEST(RelativeDifference, UnknownWithoutTwoRunsASideOrAPositiveMean) {
    const SampleSummary good = summary(5, 100, 2);
    for (const SampleSummary& bad : {summary(1, 100, std::nan("")), summary(0, std::nan(""), std::nan("")),
                                     summary(5, 0, 1), summary(5, -3, 1)}) {
        EXPECT_FALSE(relativeDifference(good, bad).known) << "n " << bad.n << ", mean " << bad.mean;
        EXPECT_FALSE(relativeDifference(bad, good).known) << "n " << bad.n << ", mean " << bad.mean;
        EXPECT_EQ(runsToTell(good, bad, 1.0), 0u);
    }
}

// Normal draws of two groups; the share of intervals that hold the true difference, and the
// share of comparisons that tell a difference.
struct Draws {
    double coverage = 0;
    double told = 0;
};

Draws drawComparisons(std::mt19937_64& rng, std::size_t nA, std::size_t nB, double cvA, double cvB,
                      double ratio, int trials) {
    std::normal_distribution<double> unit(0.0, 1.0);
    int held = 0;
    int told = 0;
    std::vector<double> a(nA), b(nB);
    for (int trial = 0; trial < trials; ++trial) {
        for (double& v : a)
            v = 100.0 * (1.0 + cvA * unit(rng));
        for (double& v : b)
            v = 100.0 * ratio * (1.0 + cvB * unit(rng));
        const auto d = relativeDifference(summarise(a), summarise(b));
        const double truth = (ratio - 1.0) * 100.0;
        held += std::abs(d.pct - truth) <= d.u95Pct ? 1 : 0;
        told += std::abs(d.pct) > d.u95Pct ? 1 : 0;
    }
    return {static_cast<double>(held) / trials, static_cast<double>(told) / trials};
}

TEST(RelativeDifference, IntervalHoldsTheTrueDifferenceNineteenTimesInTwenty) {
    // Group sizes and spreads as benches give them, equal and not: Welch's degrees of freedom
    // must carry unequal groups, the delta method a ratio of scattered means.
    struct Case {
        std::size_t nA, nB;
        double cvA, cvB, ratio;
    };
    const Case cases[] = {
        {5, 5, 0.02, 0.02, 1.03}, {5, 5, 0.01, 0.04, 0.97}, {3, 8, 0.03, 0.01, 1.10},
        {10, 4, 0.05, 0.05, 1.00}, {5, 5, 0.10, 0.10, 1.05}, {2, 2, 0.02, 0.02, 1.02},
        {20, 20, 0.005, 0.02, 0.99},
    };
    constexpr std::uint64_t kSeed = 20261225;
    constexpr int kTrials = 4000;
    std::mt19937_64 rng(kSeed);
    for (const Case& c : cases) {
        const Draws d = drawComparisons(rng, c.nA, c.nB, c.cvA, c.cvB, c.ratio, kTrials);
        // 4000 trials: the share's own spread is 0.0034, so 0.935 is over four of it below 0.95.
        // Welch's interval is known to be wider than it need be for two runs a side (about 0.98):
        // the upper bound only keeps it from wasting runs.
        EXPECT_GE(d.coverage, 0.935) << "seed " << kSeed << ": n " << c.nA << " and " << c.nB
                                     << ", cv " << c.cvA << " and " << c.cvB << ", ratio " << c.ratio;
        EXPECT_LE(d.coverage, 0.985) << "seed " << kSeed << ": n " << c.nA << " and " << c.nB
                                     << ", cv " << c.cvA << " and " << c.cvB << ", ratio " << c.ratio;
    }
}

TEST(RunsToTell, ThatManyRunsTellTheDifferenceFourTimesInFive) {
    struct Case {
        double cvA, cvB, pct;
    };
    const Case cases[] = {{0.01, 0.01, 1.0}, {0.02, 0.01, 1.0}, {0.005, 0.005, 1.0}, {0.03, 0.03, 5.0}};
    constexpr std::uint64_t kSeed = 77;
    std::mt19937_64 rng(kSeed);
    for (const Case& c : cases) {
        const std::size_t n = runsToTell(summary(5, 100, 100 * c.cvA), summary(5, 100, 100 * c.cvB), c.pct);
        ASSERT_GE(n, 2u);
        const double ratio = 1.0 + c.pct / 100.0;
        const Draws at = drawComparisons(rng, n, n, c.cvA, c.cvB, ratio, 3000);
        // About four in five: the rule takes t for the shifted distribution of the difference
        // (a few points under for small n), and n is whole (a few points over).
        EXPECT_GT(at.told, 0.75) << "seed " << kSeed << ": cv " << c.cvA << " and " << c.cvB
                                 << ", " << c.pct << " %, n " << n;
        EXPECT_LT(at.told, 0.92) << "seed " << kSeed << ": cv " << c.cvA << " and " << c.cvB
                                 << ", " << c.pct << " %, n " << n;
    }
    // More spread, more runs; no spread, the least.
    EXPECT_GT(runsToTell(summary(5, 100, 2), summary(5, 100, 2), 1.0),
              runsToTell(summary(5, 100, 1), summary(5, 100, 1), 1.0));
    EXPECT_EQ(runsToTell(summary(5, 100, 0), summary(5, 100, 0), 1.0), 2u);
    EXPECT_EQ(runsToTell(summary(5, 100, 50), summary(5, 100, 50), 0.01), analysis::kMostRunsToTell);
}

} // namespace
