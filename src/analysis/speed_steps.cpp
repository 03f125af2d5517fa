#include "analysis/speed_steps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace analysis {

namespace {

struct Knot {
    double t;
    double v;
};

} // namespace

void stepCentreline(const double* t, const double* y, std::size_t n, double* out, double lagS) {
    if (n == 0)
        return;
    std::vector<Knot> knots;
    knots.reserve(n);
    std::size_t a = 0;
    while (a < n) {
        std::size_t c = a;
        while (c + 1 < n && y[c + 1] == y[a])
            ++c;
        const bool first = a == 0, last = c + 1 == n;
        const bool extremum =
            !first && !last && ((y[a - 1] < y[a]) == (y[c + 1] < y[a]));
        if (first || extremum)
            knots.push_back({t[a] - lagS, y[a]});
        if ((last || extremum) && (c != a || !(first || extremum)))
            knots.push_back({t[c] - lagS, y[c]});
        if (!last)
            knots.push_back({0.5 * (t[c] + t[c + 1]) - lagS, 0.5 * (y[c] + y[c + 1])});
        a = c + 1;
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        while (k + 1 < knots.size() && knots[k + 1].t <= t[i])
            ++k;
        if (t[i] <= knots[k].t || k + 1 >= knots.size()) {
            out[i] = knots[k].v;
            continue;
        }
        const Knot& p = knots[k];
        const Knot& q = knots[k + 1];
        out[i] = p.v + (q.v - p.v) * (t[i] - p.t) / (q.t - p.t);
    }
}

bool isCount(const double* rpm, std::size_t n, double stepRpm) {
    if (!(stepRpm >= 1.0) || n == 0)
        return false;
    std::size_t off = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double k = rpm[i] / stepRpm;
        off += std::abs(k - std::round(k)) > 1e-6 ? 1 : 0;
    }
    return off * 100 <= n;
}

WindowError windowError(double windowS, double tauS, double climbRpmPerS, double stepRpm,
                        double spacingS) {
    WindowError e;
    const double s = std::abs(climbRpmPerS);
    if (!(windowS > 0) || !(s > 0) || !(spacingS > 0))
        return {std::nan(""), std::nan("")};
    // Knot noise times knot spacing: a slow climb's knots are a step apart with the crossing
    // time uniform over the sample interval; a fast climb's are a sample apart, each the mean of
    // two counts uniform over a step.
    const double slow = s * spacingS * spacingS * stepRpm / 12.0;
    const double fast = stepRpm * stepRpm * spacingS / 24.0;
    const double noiseSpacing = std::min(slow, fast);
    e.noise = std::sqrt(12.0 * noiseSpacing / (windowS * windowS * windowS)) / s;
    const double half = windowS / 2.0;
    e.bias = tauS > 0 ? half * half / (10.0 * tauS * tauS) : 0.0;
    return e;
}

double bestWindow(double tauS, double climbRpmPerS, double stepRpm, double spacingS) {
    const WindowError unit = windowError(1.0, tauS, climbRpmPerS, stepRpm, spacingS);
    if (std::isnan(unit.noise))
        return std::nan("");
    // noise^2 = B / W^3, bias^2 = A W^4: the sum is least at W^7 = 3 B / (4 A).
    const double b = unit.noise * unit.noise;
    const double a = unit.bias * unit.bias;
    if (!(a > 0))
        return std::nan("");
    return std::pow(3.0 * b / (4.0 * a), 1.0 / 7.0);
}

} // namespace analysis
