#pragma once
// Least-squares polynomial fits behind the smoothing: the Savitzky–Golay weights of an evenly
// spaced window, and the same fit over samples at their actual times for windows that are not
// evenly spaced (a missing sample inside). Both give the fitted polynomial's value and slope at
// one point of the window, so a window shifted at the ends of a stretch of samples evaluates the
// polynomial of the nearest full window.

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace analysis {

struct FitAt {
    double value = 0;
    double slope = 0; // per unit of x
};

// The coefficients of the least-squares polynomial of `order` through (x[i], y[i]) in powers of
// u = (x - x0) / scale: y ~ c[0] + c[1] u + c[2] u^2 + c[3] u^3 (unused ones 0). Nothing when
// the points cannot fix the polynomial.
std::optional<std::array<double, 4>> fitPolynomial(const double* x, const double* y,
                                                   std::size_t n, double x0, double scale,
                                                   int order);

// Fits a polynomial of `order` to (x[i], y[i]), i in [0, n), by least squares and evaluates it
// at x0. Returns nothing when the points cannot fix the polynomial (fewer than order + 1
// distinct x). `scale` is a typical distance of the x from x0 (half the window), for conditioning.
std::optional<FitAt> fitPolynomialAt(const double* x, const double* y, std::size_t n, double x0,
                                     double scale, int order);

// The weights of an evenly spaced window of `points` samples (odd, more than `order`): for each
// position p in 0 .. points-1, value(p) and slope(p) are the weights that, applied to the
// window's samples, give the fit's value and its slope per sample spacing at sample p.
class SavitzkyGolayWeights {
public:
    SavitzkyGolayWeights(int points, int order);
    int points() const { return m_points; }
    const double* value(int position) const { return &m_value[position * m_points]; }
    const double* slope(int position) const { return &m_slope[position * m_points]; }

private:
    int m_points;
    std::vector<double> m_value;
    std::vector<double> m_slope;
};

} // namespace analysis
