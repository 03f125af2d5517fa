#include "analysis/group_statistics.h"

#include <cmath>

namespace analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
// Beyond this many degrees of freedom t is the normal distribution to better than 1e-5.
constexpr double kNormalDof = 1e5;

// The continued fraction of the regularized incomplete beta function (modified Lentz).
double betaFraction(double a, double b, double x) {
    constexpr double kTiny = 1e-300;
    constexpr double kEpsilon = 1e-15;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    if (std::abs(d) < kTiny)
        d = kTiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double twoM = 2.0 * m;
        double aa = m * (b - m) * x / ((a + twoM - 1.0) * (a + twoM));
        d = 1.0 + aa * d;
        d = std::abs(d) < kTiny ? kTiny : d;
        c = 1.0 + aa / c;
        c = std::abs(c) < kTiny ? kTiny : c;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + twoM) * (a + twoM + 1.0));
        d = 1.0 + aa * d;
        d = std::abs(d) < kTiny ? kTiny : d;
        c = 1.0 + aa / c;
        c = std::abs(c) < kTiny ? kTiny : c;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::abs(step - 1.0) < kEpsilon)
            break;
    }
    return h;
}

// I_x(a, b), the regularized incomplete beta function, for 0 <= x <= 1.
double incompleteBeta(double a, double b, double x) {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log1p(-x));
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * betaFraction(a, b, x) / a;
    return 1.0 - front * betaFraction(b, a, 1.0 - x) / b;
}

// The upper tail of t beyond |t|, P(T > |t|), written through x = dof / (dof + t^2).
double upperTailAt(double x, double dof) {
    return 0.5 * incompleteBeta(dof / 2.0, 0.5, x);
}

double normalQuantile(double p) {
    // Bisection on the normal's upper tail, 0.5 erfc(z / sqrt 2): exact to the double's last bits
    // within 200 halvings of [-40, 40].
    double low = -40.0;
    double high = 40.0;
    for (int i = 0; i < 200 && high - low > 1e-15; ++i) {
        const double mid = 0.5 * (low + high);
        if (1.0 - 0.5 * std::erfc(mid / std::sqrt(2.0)) < p)
            low = mid;
        else
            high = mid;
    }
    return 0.5 * (low + high);
}

// Welch-Satterthwaite's degrees of freedom of the sum of two variance parts, each of a mean of
// n runs.
double welchDof(double partA, std::size_t nA, double partB, std::size_t nB) {
    const double sum = partA + partB;
    if (sum <= 0.0)
        return kInfinity;
    const double denominator = partA * partA / static_cast<double>(nA - 1) +
                               partB * partB / static_cast<double>(nB - 1);
    return sum * sum / denominator;
}

bool comparable(const SampleSummary& s) {
    return s.n >= 2 && std::isfinite(s.mean) && s.mean > 0.0 && std::isfinite(s.sd);
}

} // namespace

double studentTQuantile(double p, double dof) {
    if (!(p > 0.0 && p < 1.0) || !(dof > 0.0))
        return kNaN;
    if (dof >= kNormalDof)
        return normalQuantile(p);
    if (p == 0.5)
        return 0.0;
    const double tail = p > 0.5 ? 1.0 - p : p;
    // The tail grows with x; bisect x, then t = sqrt(dof (1 - x) / x).
    double low = 0.0;
    double high = 1.0;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (low + high);
        if (mid == low || mid == high)
            break;
        if (upperTailAt(mid, dof) < tail)
            low = mid;
        else
            high = mid;
    }
    const double x = 0.5 * (low + high);
    const double t = std::sqrt(dof * (1.0 - x) / x);
    return p > 0.5 ? t : -t;
}

SampleSummary summarise(std::span<const double> values) {
    SampleSummary s;
    s.n = values.size();
    if (values.empty())
        return s;
    double sum = 0.0;
    for (const double v : values)
        sum += v;
    s.mean = sum / static_cast<double>(s.n);
    if (s.n < 2)
        return s;
    double squares = 0.0;
    for (const double v : values)
        squares += (v - s.mean) * (v - s.mean);
    s.sd = std::sqrt(squares / static_cast<double>(s.n - 1));
    s.u95 = studentTQuantile(0.975, static_cast<double>(s.n - 1)) * s.sd /
            std::sqrt(static_cast<double>(s.n));
    return s;
}

RelativeDifference relativeDifference(const SampleSummary& a, const SampleSummary& b,
                                      double confidence) {
    RelativeDifference d;
    if (!comparable(a) || !comparable(b))
        return d;
    const double partA = a.sd * a.sd / (static_cast<double>(a.n) * a.mean * a.mean);
    const double partB = b.sd * b.sd / (static_cast<double>(b.n) * b.mean * b.mean);
    const double ratio = b.mean / a.mean;
    d.known = true;
    d.pct = (ratio - 1.0) * 100.0;
    d.dof = welchDof(partA, a.n, partB, b.n);
    d.u95Pct = std::isinf(d.dof)
                   ? 0.0
                   : studentTQuantile(1.0 - (1.0 - confidence) / 2.0, d.dof) * ratio *
                         std::sqrt(partA + partB) * 100.0;
    return d;
}

std::size_t runsToTell(const SampleSummary& a, const SampleSummary& b, double pct,
                       double confidence) {
    if (!comparable(a) || !comparable(b) || !(pct > 0.0))
        return 0;
    // Per run, relative: each set's coefficient of variation squared.
    const double cvA = a.sd * a.sd / (a.mean * a.mean);
    const double cvB = b.sd * b.sd / (b.mean * b.mean);
    const auto tells = [&](std::size_t n) {
        const double runs = static_cast<double>(n);
        const double se = std::sqrt((cvA + cvB) / runs) * 100.0;
        if (se == 0.0)
            return true;
        const double dof = welchDof(cvA / runs, n, cvB / runs, n);
        return (studentTQuantile(1.0 - (1.0 - confidence) / 2.0, dof) +
                studentTQuantile(0.80, dof)) *
                   se <=
               pct;
    };
    if (tells(2))
        return 2;
    // Doubling to a number that tells, then halving the range: the test only gets easier with n.
    std::size_t high = 4;
    while (high < kMostRunsToTell && !tells(high))
        high *= 2;
    if (high >= kMostRunsToTell)
        return kMostRunsToTell;
    std::size_t low = high / 2; // does not tell
    while (high - low > 1) {
        const std::size_t mid = low + (high - low) / 2;
        if (tells(mid))
            high = mid;
        else
            low = mid;
    }
    return high;
}

} // namespace analysis
