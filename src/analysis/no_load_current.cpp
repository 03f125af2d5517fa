#include "analysis/no_load_current.h"

#include "analysis/group_statistics.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace analysis {

namespace {

// Rows a fit needs at the least; its interval is Student's on the degrees of freedom left. A
// slow coast of a few speed steps gives few rows (one a crossing), each timed to the interval
// over seconds between them.
constexpr std::size_t kMinCoastRows = 6;
constexpr std::size_t kMinClimbRows = 5;
// The coast's span of speed, in shares of the no-load speed, from which the losses are fitted
// as linear and as quadratic in the speed (below, as constant).
constexpr double kLinearSpan = 0.1;
constexpr double kQuadraticSpan = 0.3;
// The climb is taken from this share of the no-load speed up (and never below the coast).
constexpr double kClimbFloorShare = 0.5;
// Records missing in a climb beyond this many intervals start a new stretch of it.
constexpr double kClimbGapIntervals = 2.5;
// Records a hold at the top needs before its balance of current and losses is taken.
constexpr std::size_t kMinHoldRecords = 5;
// The share of the no-load speed the coast's highest crossing reaches for lambda at the top to
// count as measured.
constexpr double kCoastReachShare = 0.9;

// y = sum_k b_k x_k + a_s by least squares, a_s an intercept of each stretch s of the rows (the
// integrals start anew on every stretch). Rows come from a callback, so that the fit passes
// over them three times without keeping them: the stretches' means, the normal equations of the
// rows less their stretch's means, the residuals. The covariance of the b_k is widened by
// (1 + rho) / (1 - rho) for residuals that follow each other (the speed's steps); t95 is the
// factor of a 95 % half-width on it, Student's at the fit's degrees of freedom (a slow coast
// of a few steps leaves a few rows, each a crossing timed to the interval). A row may carry the
// variance its y is known to have before the fit (the count's resolution at a knot): where the
// covariance from those is the wider (a few rows can lie closer to a line than their errors
// allow), it is taken instead.
template <std::size_t M> struct StretchFit {
    bool ok = false;
    std::array<double, M> b{};
    std::array<std::array<double, M>, M> cov{};
    std::size_t rows = 0;
    double t95 = 0;

    // forEach(f) calls f(stretch, x, y) for every row, stretches numbered 0, 1, ... in order.
    template <typename ForEach> void fit(ForEach forEach, std::size_t m = M) {
        struct Mean {
            double n = 0, y = 0;
            std::array<double, M> x{};
        };
        std::vector<Mean> means;
        forEach([&](std::size_t stretch, const std::array<double, M>& x, double y, double = 0.0) {
            if (stretch >= means.size())
                means.resize(stretch + 1);
            Mean& mean = means[stretch];
            mean.n += 1;
            mean.y += y;
            for (std::size_t k = 0; k < m; ++k)
                mean.x[k] += x[k];
        });
        for (Mean& mean : means) {
            if (mean.n == 0)
                continue;
            mean.y /= mean.n;
            for (double& v : mean.x)
                v /= mean.n;
        }
        std::array<std::array<double, M>, M> a{};
        std::array<double, M> r{};
        std::size_t n = 0;
        forEach([&](std::size_t stretch, const std::array<double, M>& x, double y, double = 0.0) {
            const Mean& mean = means[stretch];
            for (std::size_t k = 0; k < m; ++k) {
                const double xk = x[k] - mean.x[k];
                r[k] += xk * (y - mean.y);
                for (std::size_t l = 0; l < m; ++l)
                    a[k][l] += xk * (x[l] - mean.x[l]);
            }
            ++n;
        });
        rows = n;
        if (n < means.size() + m + 2)
            return;
        std::array<std::array<double, M>, M> inv{};
        if (!invert(a, inv, m))
            return;
        for (std::size_t k = 0; k < m; ++k)
            for (std::size_t l = 0; l < m; ++l)
                b[k] += inv[k][l] * r[l];
        double rss = 0, lag = 0, prev = 0;
        std::size_t prevStretch = means.size();
        std::array<std::array<double, M>, M> meat{};
        forEach([&](std::size_t stretch, const std::array<double, M>& x, double y,
                    double prior = 0.0) {
            const Mean& mean = means[stretch];
            double e = y - mean.y;
            for (std::size_t k = 0; k < m; ++k) {
                e -= b[k] * (x[k] - mean.x[k]);
                for (std::size_t l = 0; l < m; ++l)
                    meat[k][l] += (x[k] - mean.x[k]) * (x[l] - mean.x[l]) * prior;
            }
            rss += e * e;
            if (stretch == prevStretch)
                lag += e * prev;
            prev = e;
            prevStretch = stretch;
        });
        const double rho = rss > 0 ? std::clamp(lag / rss, 0.0, 0.98) : 0.0;
        const double dof = static_cast<double>(n - means.size() - m);
        const double s2 = rss / dof * (1 + rho) / (1 - rho);
        t95 = studentTQuantile(0.975, dof);
        std::array<std::array<double, M>, M> known{};
        bool wider = false;
        for (std::size_t k = 0; k < m; ++k) {
            for (std::size_t l = 0; l < m; ++l) {
                cov[k][l] = s2 * inv[k][l];
                for (std::size_t i = 0; i < m; ++i)
                    for (std::size_t j = 0; j < m; ++j)
                        known[k][l] += inv[k][i] * meat[i][j] * inv[j][l];
            }
        }
        for (std::size_t k = 0; k < m; ++k)
            wider = wider || known[k][k] > cov[k][k];
        if (wider)
            cov = known;
        ok = true;
    }

    // Gauss-Jordan on the diagonally scaled matrix; false when it is singular.
    static bool invert(const std::array<std::array<double, M>, M>& a,
                       std::array<std::array<double, M>, M>& inv, std::size_t m) {
        std::array<double, M> scale{};
        for (std::size_t k = 0; k < m; ++k) {
            if (!(a[k][k] > 0))
                return false;
            scale[k] = 1.0 / std::sqrt(a[k][k]);
        }
        std::array<std::array<double, M>, M> w{};
        for (std::size_t k = 0; k < m; ++k) {
            inv[k][k] = 1.0;
            for (std::size_t l = 0; l < m; ++l)
                w[k][l] = a[k][l] * scale[k] * scale[l];
        }
        for (std::size_t c = 0; c < m; ++c) {
            std::size_t p = c;
            for (std::size_t k = c + 1; k < m; ++k)
                if (std::abs(w[k][c]) > std::abs(w[p][c]))
                    p = k;
            if (!(std::abs(w[p][c]) > 1e-12))
                return false;
            std::swap(w[p], w[c]);
            std::swap(inv[p], inv[c]);
            const double d = w[c][c];
            for (std::size_t l = 0; l < m; ++l) {
                w[c][l] /= d;
                inv[c][l] /= d;
            }
            for (std::size_t k = 0; k < m; ++k) {
                if (k == c)
                    continue;
                const double g = w[k][c];
                for (std::size_t l = 0; l < m; ++l) {
                    w[k][l] -= g * w[c][l];
                    inv[k][l] -= g * inv[c][l];
                }
            }
        }
        for (std::size_t k = 0; k < m; ++k)
            for (std::size_t l = 0; l < m; ++l)
                inv[k][l] *= scale[k] * scale[l];
        return true;
    }
};

} // namespace

NoLoadFromCoast noLoadFromCoast(const NoLoadInput& in) {
    NoLoadFromCoast out;
    const auto& s = in.samples;
    const std::size_t n = s.size();
    const double ref = in.noLoadRpm;
    if (!(ref > 0) || in.coast.empty() || in.coast.end > n || in.fullThrottle.size() != n)
        return out;
    const double maxStep = 1.5 * in.intervalS;
    // The rows are the knots of the step-crossing centreline: a record whose count differs
    // from the next one's. The count is the mean over the interval before its record, floored to
    // a whole step, so the speed at the record's moment between two such counts is their mean
    // plus half a step, to the crossing's time uniform over the interval; where the count holds,
    // the record's own count tells the speed no closer than a step, and the speed between knots
    // is the straight line through them. A record missing (a frame lost, the line paused) leaves
    // no knot; the integrals run across it.
    const auto knot = [&](std::size_t i) {
        return i + 1 < n && s[i + 1].timeS > s[i].timeS && s[i + 1].timeS - s[i].timeS <= maxStep &&
               s[i + 1].rpm != s[i].rpm;
    };
    const auto speedAt = [&](std::size_t i) {
        return 0.5 * (s[i].rpm + s[i + 1].rpm) + 0.5 * in.speedStep;
    };
    const auto unpowered = [&](std::size_t i) { return s[i].amps < 0.5 * in.currentStep; };

    // The coast: records whose count and the next one's span no current.
    const std::size_t first = in.coast.begin + 1, last = in.coast.end;
    const auto coastRow = [&](std::size_t i) {
        return i >= first && i + 1 < last && unpowered(i - 1) && unpowered(i) && unpowered(i + 1) &&
               s[i].rpm > 0 && s[i + 1].rpm > 0;
    };
    double low = ref, high = 0;
    for (std::size_t i = first; i < last; ++i)
        if (coastRow(i) && knot(i)) {
            low = std::min(low, speedAt(i));
            high = std::max(high, speedAt(i));
        }
    const double span = (high - low) / ref;
    out.coastReachesTop = high >= kCoastReachShare * ref;
    const std::size_t order = span >= kQuadraticSpan ? 2 : span >= kLinearSpan ? 1 : 0;
    // lambda(w) = c0 + c1 u + c2 u^2, u = w / w_inf, RPM/s; the rows w = w0 - c . integral,
    // the integrals exact over the centreline's straight pieces.
    StretchFit<3> coast;
    coast.fit(
        [&](auto&& f) {
            std::size_t stretch = 0;
            bool open = false;
            double t = 0, u1 = 0, u2 = 0, prevU = 0, prevT = 0;
            for (std::size_t i = first; i < last; ++i) {
                if (!coastRow(i)) {
                    stretch += open ? 1 : 0;
                    open = false;
                    continue;
                }
                if (!knot(i))
                    continue;
                const double w = speedAt(i), u = w / ref;
                if (open) {
                    const double dt = s[i].timeS - prevT;
                    t += dt;
                    u1 += 0.5 * (u + prevU) * dt;
                    u2 += (u * u + u * prevU + prevU * prevU) / 3.0 * dt;
                } else {
                    t = u1 = u2 = 0;
                    open = true;
                }
                prevU = u;
                prevT = s[i].timeS;
                f(stretch, std::array<double, 3>{-t, -u1, -u2}, w);
            }
        },
        order + 1);
    if (!coast.ok || coast.rows < kMinCoastRows)
        return out;
    const auto lambda = [&](double w) {
        const double u = w / ref;
        return coast.b[0] + coast.b[1] * u + coast.b[2] * u * u;
    };
    const double loss = lambda(ref);
    if (!(loss > 0))
        return out;
    // lambda's variance at a speed, from the coast fit's covariance.
    const auto lambdaVar = [&](double w) {
        const double u = w / ref;
        const std::array<double, 3> g{1.0, u, u * u};
        double v = 0;
        for (std::size_t k = 0; k <= order; ++k)
            for (std::size_t l = 0; l <= order; ++l)
                v += g[k] * coast.cov[k][l] * g[l];
        return std::max(0.0, v);
    };

    // The hold: beta = (w_b - w_a + integral of lambda) / Q from its first record to its last
    // (a dwell: the mean over the interval somewhere in its count's step). The first is where
    // the speed crosses into the top's count (a knot: the speed there the level crossed) when
    // the hold begins there: taking it as a dwell, where the speed has just crossed into that
    // step while the end lies anywhere in it, would make the rise half a step short. Each of
    // the two speeds is off by up to a step (uniform: q^2 / 12 each); the logged current is
    // rounded to its step, and where it holds one value the error does not average (taken as
    // common to the whole hold); lambda's error is common too.
    if (!in.hold.empty() && in.hold.end <= n && in.hold.size() >= kMinHoldRecords) {
        const std::size_t a = in.hold.begin, b = in.hold.end - 1;
        const bool crossing = knot(a) && a + 1 < in.hold.end;
        const auto holdSpeed = [&](std::size_t i) {
            return i == a && crossing ? speedAt(a) : s[i].rpm + 0.5 * in.speedStep;
        };
        double q = 0, lambdaInt = 0;
        for (std::size_t i = a + 1; i <= b; ++i) {
            const double dt = s[i].timeS - s[i - 1].timeS;
            q += 0.5 * (s[i].amps + s[i - 1].amps) * dt;
            lambdaInt += 0.5 * (lambda(holdSpeed(i)) + lambda(holdSpeed(i - 1))) * dt;
        }
        const double span = s[b].timeS - s[a].timeS;
        const double gained = holdSpeed(b) - holdSpeed(a) + lambdaInt;
        if (span > 0 && q > 0 && gained > 0) {
            const double meanAmps = q / span;
            const double meanRpm = 0.5 * (holdSpeed(a) + holdSpeed(b));
            const double speed95 = 4.0 * in.speedStep * in.speedStep / 6.0 +
                                   coast.t95 * coast.t95 * lambdaVar(meanRpm) * span * span;
            const double amps95 = 2.0 * in.currentStep / std::sqrt(12.0) / meanAmps;
            out.holdRpmPerAs = gained / q;
            out.holdRpmPerAsU95 =
                out.holdRpmPerAs * std::sqrt(speed95 / (gained * gained) + amps95 * amps95);
        }
    }

    // The climb over the coast's speeds: w + integral of lambda dt = w0 + beta Q, Q the
    // current's integral over the records.
    const double floor = std::max(low, kClimbFloorShare * ref);
    // The current across a pause is not known (at a climb it may halve): a climb stretch ends
    // where more than a record is missing.
    const auto climbRow = [&](std::size_t i) {
        return in.fullThrottle[i] && i + 1 < n && in.fullThrottle[i + 1] &&
               s[i].rpm + in.speedStep >= floor &&
               (i == 0 || s[i].timeS - s[i - 1].timeS <= kClimbGapIntervals * in.intervalS);
    };
    StretchFit<1> climb;
    climb.fit([&](auto&& f) {
        std::size_t stretch = 0;
        bool open = false, anyKnot = false;
        double q = 0, integral = 0, prevW = 0, prevT = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            if (!climbRow(i)) {
                stretch += anyKnot ? 1 : 0;
                open = anyKnot = false;
                continue;
            }
            if (open)
                q += 0.5 * (s[i].amps + s[i - 1].amps) * (s[i].timeS - s[i - 1].timeS);
            else
                q = 0;
            open = true;
            if (!knot(i))
                continue;
            const double w = speedAt(i);
            if (anyKnot)
                integral += (lambda(prevW) + 4.0 * lambda(0.5 * (w + prevW)) + lambda(w)) / 6.0 *
                            (s[i].timeS - prevT);
            else
                integral = 0;
            // The knot's speed to the count's resolution: at a slow climb the crossing's time is
            // uniform over the interval (the error the climb over it, s dt / sqrt 12); at a fast
            // one the knot is the mean of two counts uniform over a step, neighbouring knots
            // sharing one (together they err as a count, q / sqrt 12). s from the knot before;
            // a stretch's first knot has the fast bound.
            double known = in.speedStep * in.speedStep / 12.0;
            if (anyKnot && s[i].timeS > prevT) {
                const double climbed = (w - prevW) / (s[i].timeS - prevT) * in.intervalS;
                known = std::min(known, climbed * climbed / 12.0);
            }
            anyKnot = true;
            prevW = w;
            prevT = s[i].timeS;
            f(stretch, std::array<double, 1>{q}, w + integral, known);
        }
    });
    if (!climb.ok || climb.rows < kMinClimbRows || !(climb.b[0] > 0))
        return out;

    const double beta = climb.b[0];
    const double loss95 = coast.t95 * std::sqrt(lambdaVar(ref)) / loss;
    const double beta95 = climb.t95 * std::sqrt(std::max(0.0, climb.cov[0][0]));
    out.fitted = true;
    out.amps = loss / beta;
    out.u95 = out.amps * std::sqrt(loss95 * loss95 + beta95 * beta95 / (beta * beta));
    out.rpmPerAs = beta;
    out.rpmPerAsU95 = beta95;
    out.lossRpmPerS = loss;
    return out;
}

} // namespace analysis
