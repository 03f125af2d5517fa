/*
 * Smooths evenly spaced samples, or takes their derivative, by least-squares polynomial fits over
 * a sliding window. For full windows the fits are worked out once as a table of weights, so each
 * output is a weighted sum of the samples. Input shorter than a window is fitted directly through
 * fitPolynomialAt instead. Both ways build normal equations in a scaled variable u and solve them
 * with the same elimination, and slopes are converted back from u at the end.
 */
#include "analysis/savitzky_golay.h"

#include "analysis/analysis.h"

#include <array>
#include <cmath>
#include <string>
#include <utility>

namespace analysis {

namespace {

// Sizes the fixed arrays: the matrix has a row for each coefficient and one extra column for the
// right-hand side. Raising it also means changing fitPolynomial's array of 4 and the "0 to 3" in
// checkWindow's message.
constexpr int kMaxOrder = 3;
using Matrix = std::array<std::array<double, kMaxOrder + 2>, kMaxOrder + 1>;

// Solves the normal equations held as [A | b] (size m, A symmetric positive definite when the
// points fix the polynomial) by elimination with partial pivoting; false when singular.
bool solve(Matrix& a, int m, std::array<double, kMaxOrder + 1>& out) {
    for (int col = 0; col < m; ++col) {
        int pivot = col;
        for (int r = col + 1; r < m; ++r)
            if (std::abs(a[r][col]) > std::abs(a[pivot][col]))
                pivot = r;
        // The limit is absolute, so it only makes sense when the caller has scaled u to around 1;
        // raw x values would shift what counts as singular.
        if (std::abs(a[pivot][col]) < 1e-12)
            return false;
        std::swap(a[col], a[pivot]);
        for (int r = col + 1; r < m; ++r) {
            double f = a[r][col] / a[col][col];
            // Running up to and including column m carries the right-hand side through the same
            // row operations. The matrix is overwritten, so a caller needs a fresh one for each
            // solve.
            for (int c = col; c <= m; ++c)
                a[r][c] -= f * a[col][c];
        }
    }
    // Back substitution goes from the last row up, because row r needs the coefficients after it.
    // Entries of out from m on are left as the caller set them.
    for (int r = m - 1; r >= 0; --r) {
        double v = a[r][m];
        for (int c = r + 1; c < m; ++c)
            v -= a[r][c] * out[c];
        out[r] = v / a[r][r];
    }
    return true;
}

void checkWindow(int points, int order) {
    if (order < 0 || order > kMaxOrder)
        throw AnalysisError("smoothing order " + std::to_string(order) + ": 0 to 3 are offered");
    // An odd window has a sample at its centre, and order + 1 coefficients need at least that many
    // points: order 3 takes 5 or more. As order is at least 0 here, the first test also turns away
    // zero and negative sizes.
    if (points <= order || points % 2 == 0)
        throw AnalysisError("smoothing window of " + std::to_string(points) +
                            " samples: it must be odd and more than the order " +
                            std::to_string(order));
}

} // namespace

std::optional<std::array<double, 4>> fitPolynomial(const double* x, const double* y,
                                                   std::size_t n, double x0, double scale,
                                                   int order) {
    const int m = order + 1;
    // Enough points is necessary but not sufficient: repeated x values can still leave the system
    // singular, which solve reports. !(scale > 0) also rejects NaN.
    if (n < static_cast<std::size_t>(m) || order < 0 || order > kMaxOrder || !(scale > 0))
        return std::nullopt;
    // Sums of u^k (k up to 2 order) and of y u^k, u = (x - x0) / scale.
    std::array<double, 2 * kMaxOrder + 1> su{};
    std::array<double, kMaxOrder + 1> sy{};
    for (std::size_t i = 0; i < n; ++i) {
        double u = (x[i] - x0) / scale;
        double p = 1.0;
        // Matrix entry (r, c) is su[r + c] with both up to order, hence powers up to twice the
        // order; the right-hand side needs them only up to order.
        for (int k = 0; k <= 2 * order; ++k) {
            su[k] += p;
            if (k <= order)
                sy[k] += y[i] * p;
            p *= u;
        }
    }
    Matrix a{};
    for (int r = 0; r < m; ++r) {
        for (int c = 0; c < m; ++c)
            a[r][c] = su[r + c];
        a[r][m] = sy[r];
    }
    // Zeroed so that coefficients above the order read as 0; fitPolynomialAt takes beta[1] even at
    // order 0 and so gets a slope of 0.
    std::array<double, kMaxOrder + 1> beta{};
    if (!solve(a, m, beta))
        return std::nullopt;
    return beta;
}

std::optional<FitAt> fitPolynomialAt(const double* x, const double* y, std::size_t n, double x0,
                                     double scale, int order) {
    auto beta = fitPolynomial(x, y, n, x0, scale, order);
    if (!beta)
        return std::nullopt;
    // At x0 u is 0, so the value is the constant term alone. The linear term is a slope per u: y =
    // 3x with x0 = 0 and scale 2 is 6u, and 6 / 2 gives back 3.
    return FitAt{(*beta)[0], (*beta)[1] / scale};
}

SavitzkyGolayWeights::SavitzkyGolayWeights(int points, int order)
    : m_points(points), m_value(static_cast<std::size_t>(points) * points),
      m_slope(static_cast<std::size_t>(points) * points) {
    checkWindow(points, order);
    // The fit is linear in the samples: with u = (j - half) / half over the window, the
    // polynomial's coefficients are P y, P = (A^T A)^-1 A^T (A_jk = u_j^k). Column j of P is the
    // fit of the unit sample at j; the weights at position p are P's columns evaluated at u_p.
    const int m = order + 1;
    const double half = (points - 1) / 2.0;
    std::array<double, 2 * kMaxOrder + 1> su{};
    std::vector<double> u(static_cast<std::size_t>(points));
    for (int j = 0; j < points; ++j) {
        // Places the window on -1 to 1: 5 points give -1, -0.5, 0, 0.5, 1.
        u[j] = (j - half) / half;
        double p = 1.0;
        for (int k = 0; k <= 2 * order; ++k, p *= u[j])
            su[k] += p;
    }
    std::vector<std::array<double, kMaxOrder + 1>> columns(static_cast<std::size_t>(points));
    // The sums su depend on the positions only and serve every column. A sample of 1 at j and 0
    // elsewhere reduces the right-hand side to u_j^r. The matrix is rebuilt each time because
    // solve overwrites it.
    for (int j = 0; j < points; ++j) {
        Matrix a{};
        double p = 1.0;
        for (int r = 0; r < m; ++r, p *= u[j]) {
            for (int c = 0; c < m; ++c)
                a[r][c] = su[r + c];
            a[r][m] = p;
        }
        solve(a, m, columns[j]);
    }
    for (int pos = 0; pos < points; ++pos) {
        for (int j = 0; j < points; ++j) {
            double value = 0, slope = 0, power = 1.0;
            for (int k = 0; k < m; ++k) {
                value += columns[j][k] * power;
                // power still holds u^k here, which is what the derivative of the term in u^(k+1)
                // needs; it must not be advanced before this.
                if (k + 1 < m)
                    slope += (k + 1) * columns[j][k + 1] * power;
                power *= u[pos];
            }
            m_value[pos * points + j] = value;
            // Turns a slope per u into one per sample step. With 3 points and order 1, half is 1
            // and the centre row is -1/2, 0, 1/2.
            m_slope[pos * points + j] = slope / half;
        }
    }
}

namespace {

std::vector<double> savitzkyGolay(std::span<const double> y, double dx, int points, int order,
                                  bool slope) {
    // Checked here as well as in the constructor, since the path for short input does not build
    // the weights.
    checkWindow(points, order);
    if (!(dx > 0))
        throw AnalysisError("smoothing: the sample spacing must be more than 0");
    // NaN stays wherever no fit is possible, such as 2 samples at order 2. Empty input gives empty
    // output.
    std::vector<double> out(y.size(), std::nan(""));
    if (y.size() < static_cast<std::size_t>(points)) {
        // Fewer samples than a window: one fit over them all, where they fix the polynomial.
        std::vector<double> x(y.size());
        for (std::size_t i = 0; i < y.size(); ++i)
            x[i] = static_cast<double>(i) * dx;
        for (std::size_t i = 0; i < y.size(); ++i) {
            // Refitting with x[i] as origin lets the result be read off at u = 0. The scale is
            // half the span, 1.5 dx for 4 samples, but at least dx, as a single sample would
            // otherwise give a scale of 0 and be refused even at order 0.
            auto fit = fitPolynomialAt(x.data(), y.data(), y.size(), x[i],
                                       dx * std::max<double>(1.0, (y.size() - 1) / 2.0), order);
            if (fit)
                out[i] = slope ? fit->slope : fit->value;
        }
        return out;
    }
    const SavitzkyGolayWeights weights(points, order);
    const std::size_t n = y.size();
    const std::size_t half = static_cast<std::size_t>(points / 2);
    for (std::size_t i = 0; i < n; ++i) {
        // Near the ends the window stops at the data's edge and the sample moves off its centre.
        // With n = 10 and points = 5, i = 1 has lo 0 and position 1, i = 5 has lo 3 and position
        // 2, i = 9 has lo 5 and position 4. n - points cannot wrap, because shorter input has
        // already returned.
        std::size_t lo = i < half ? 0 : std::min(i - half, n - points);
        const int position = static_cast<int>(i - lo);
        const double* w = slope ? weights.slope(position) : weights.value(position);
        double sum = 0.0;
        for (int j = 0; j < points; ++j)
            sum += w[j] * y[lo + j];
        // The slope weights are per sample step, so only the derivative is divided by the spacing.
        out[i] = slope ? sum / dx : sum;
    }
    return out;
}

} // namespace

std::vector<double> savitzkyGolayDerivative(std::span<const double> y, double dx, int points,
                                            int order) {
    return savitzkyGolay(y, dx, points, order, true);
}

// dx must be more than 0 here too, although a full window's smoothed values do not depend on it.
std::vector<double> savitzkyGolaySmooth(std::span<const double> y, double dx, int points,
                                        int order) {
    return savitzkyGolay(y, dx, points, order, false);
}

} // namespace analysis
