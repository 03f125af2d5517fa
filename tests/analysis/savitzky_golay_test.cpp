// The smoothing's own fits: exact on the polynomials they are built for, at the ends too, and
// the textbook weights.
#include "analysis/analysis.h"
#include "analysis/savitzky_golay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct PolynomialCase {
    const char* name;
    int points;
    int order;
    double dx;
    std::vector<double> coefficients; // c0 + c1 x + c2 x^2 + c3 x^3
    std::size_t samples;
};
void PrintTo(const PolynomialCase& c, std::ostream* os) {
    *os << c.name;
}

double valueAt(const std::vector<double>& c, double x) {
    double v = 0, p = 1;
    for (double k : c) {
        v += k * p;
        p *= x;
    }
    return v;
}

double slopeAt(const std::vector<double>& c, double x) {
    double v = 0, p = 1;
    for (std::size_t k = 1; k < c.size(); ++k) {
        v += static_cast<double>(k) * c[k] * p;
        p *= x;
    }
    return v;
}

class ReproducesPolynomial : public ::testing::TestWithParam<PolynomialCase> {};

// A polynomial of at most the fit's order is reproduced exactly at every sample, the ends
// included (there the polynomial of the nearest full window is evaluated, and it is the same).
TEST_P(ReproducesPolynomial, ValueAndDerivativeEverywhere) {
    const PolynomialCase& c = GetParam();
    std::vector<double> y(c.samples);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = valueAt(c.coefficients, static_cast<double>(i) * c.dx + 3.0);
    auto slope = analysis::savitzkyGolayDerivative(y, c.dx, c.points, c.order);
    auto smooth = analysis::savitzkyGolaySmooth(y, c.dx, c.points, c.order);
    ASSERT_EQ(slope.size(), y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double x = static_cast<double>(i) * c.dx + 3.0;
        const double scale = 1.0 + std::abs(slopeAt(c.coefficients, x));
        EXPECT_NEAR(slope[i], slopeAt(c.coefficients, x), 1e-9 * scale) << "sample " << i;
        EXPECT_NEAR(smooth[i], y[i], 1e-9 * (1.0 + std::abs(y[i]))) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, ReproducesPolynomial,
    ::testing::Values(
        PolynomialCase{"LineOrder2", 5, 2, 0.02, {100, 2500}, 40},
        PolynomialCase{"QuadraticOrder2", 11, 2, 0.02, {1000, 2000, -500}, 60},
        PolynomialCase{"QuadraticOrder2Wide", 21, 2, 0.01, {10, -300, 4000}, 25},
        PolynomialCase{"CubicOrder3", 9, 3, 0.02, {50, 1200, -80, 35}, 50},
        PolynomialCase{"CubicOrder3ShortRun", 7, 3, 0.5, {1, 2, 3, 4}, 7},
        PolynomialCase{"FewerSamplesThanWindow", 11, 2, 0.02, {5, 7, 11}, 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SavitzkyGolay, FivePointQuadraticWeightsAreTheTextbookOnes) {
    analysis::SavitzkyGolayWeights w(5, 2);
    const double slope[] = {-0.2, -0.1, 0.0, 0.1, 0.2};
    const double value[] = {-3.0 / 35, 12.0 / 35, 17.0 / 35, 12.0 / 35, -3.0 / 35};
    for (int j = 0; j < 5; ++j) {
        EXPECT_NEAR(w.slope(2)[j], slope[j], 1e-12);
        EXPECT_NEAR(w.value(2)[j], value[j], 1e-12);
    }
}

// The first and last half windows take the first and last full window's polynomial: samples
// beyond that window do not move them, a sample inside it does.
TEST(SavitzkyGolay, EndsUseTheNearestFullWindow) {
    std::vector<double> y(30);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = std::sin(0.3 * static_cast<double>(i));
    const auto base = analysis::savitzkyGolayDerivative(y, 1.0, 7, 2);
    auto moved = y;
    moved[7] += 10.0;      // just outside the first window (samples 0..6)
    moved[30 - 8] += 10.0; // just outside the last window
    const auto outside = analysis::savitzkyGolayDerivative(moved, 1.0, 7, 2);
    for (int i : {0, 1, 2, 27, 28, 29})
        EXPECT_DOUBLE_EQ(outside[i], base[i]) << "sample " << i;
    moved = y;
    moved[6] += 10.0;
    const auto inside = analysis::savitzkyGolayDerivative(moved, 1.0, 7, 2);
    for (int i : {0, 1, 2})
        EXPECT_NE(inside[i], base[i]) << "sample " << i;
    // The end value is the slope of the first window's parabola at sample 0, not a one-sided
    // difference: for sin, noticeably different from (y1 - y0).
    EXPECT_GT(std::abs(base[0] - (y[1] - y[0])), 1e-3);
}

TEST(SavitzkyGolay, RefusesWindowsThatCannotFit) {
    std::vector<double> y(20, 1.0);
    EXPECT_THROW(analysis::savitzkyGolayDerivative(y, 0.02, 6, 2), analysis::AnalysisError);
    EXPECT_THROW(analysis::savitzkyGolayDerivative(y, 0.02, 3, 3), analysis::AnalysisError);
    EXPECT_THROW(analysis::savitzkyGolayDerivative(y, 0.0, 5, 2), analysis::AnalysisError);
}

} // namespace
