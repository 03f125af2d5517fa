#include "analysis/motor_fit.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Samples the envelope needs before the constants mean anything.
constexpr std::size_t kMinSamples = 8;
// A resistance is given when its 95 % interval is within this share of it, Kv within the
// second. Wider, the run does not identify it.
constexpr double kResistanceShare = 0.10;
constexpr double kKvShare = 0.05;
// Speed bands of loaded full-throttle samples the resistance needs.
constexpr long kMinLoadedBands = 8;
// The share of the top full-throttle speed above which the no-load point is fitted.
constexpr double kTopShare = 0.5;
// Samples that find the envelope before the whole run settles it.
constexpr std::size_t kEnvelopeSubset = 20000;
constexpr int kMaxPasses = 60;
constexpr int kFullPasses = 1;
// Resistances tried for the envelope's start, from a ten-thousandth of the most to the most.
constexpr int kResistanceGrid = 48;
// The warming resistance is taken when it leaves at most this share of the residuals.
constexpr double kWarmGain = 0.8;
// The narrowed envelope is taken when its scatter is below this share of the envelope's.
constexpr double kTightGain = 0.3;
// ... and when at least this many samples lie clear above the envelope, by four times the
// narrowed one's scatter and two speed steps: no upper envelope leaves them there.
constexpr std::size_t kTightAbove = 5;

// y = a x1 + b x2 through the origin, or y = a + b x with x1 = 1, by least squares over the bands.
struct LineFit {
    bool ok = false;
    double a = 0, b = 0;
    double vaa = 0, vbb = 0, vab = 0; // covariance of a and b
    double scatter = 0;               // residual standard deviation
    std::size_t points = 0;
};

// The sums of y = a x1 + b x2 through the origin, gathered sample by sample.
struct Sums {
    double s11 = 0, s12 = 0, s22 = 0, s1y = 0, s2y = 0, syy = 0;
    std::size_t n = 0;
    void add(double x1, double x2, double y) {
        s11 += x1 * x1;
        s12 += x1 * x2;
        s22 += x2 * x2;
        s1y += x1 * y;
        s2y += x2 * y;
        syy += y * y;
        ++n;
    }
    LineFit fit() const {
        LineFit f;
        const double det = s11 * s22 - s12 * s12;
        if (n < 3 || !(std::abs(det) > 1e-12 * s11 * s22))
            return f;
        f.a = (s22 * s1y - s12 * s2y) / det;
        f.b = (s11 * s2y - s12 * s1y) / det;
        const double rss = std::max(0.0, syy - f.a * s1y - f.b * s2y);
        const double s2 = rss / static_cast<double>(n - 2);
        f.scatter = std::sqrt(s2);
        f.vaa = s2 * s22 / det;
        f.vbb = s2 * s11 / det;
        f.vab = -s2 * s12 / det;
        f.ok = true;
        f.points = n;
        return f;
    }
};

// Samples in columns: volts, amps, the speed they stand for.
struct Columns {
    std::vector<double> v, a, y;
    void reserve(std::size_t n) {
        v.reserve(n);
        a.reserve(n);
        y.reserve(n);
    }
    void add(double volts, double amps, double rpm) {
        v.push_back(volts);
        a.push_back(amps);
        y.push_back(rpm);
    }
    std::size_t size() const { return y.size(); }
};

// The full-throttle envelope: speed = Kv (V - I R) over the samples no further below it than
// the tolerance. Each pass refits on the samples within, and narrows the tolerance towards four
// times the scatter above the line (part throttle lies only below it) plus half a speed step.
struct Envelope {
    double kv = 0, r = 0, tolerance = 0, floor = 0, scatter = 0;
    bool ok = false;
    // The residuals' standard deviation over the samples the envelope takes (both sides).
    template <typename ForEach> double spread(ForEach forEach) const {
        double sum = 0, count = 0;
        forEach([&](double v, double a, double y) {
            const double e = y - kv * (v - r * a);
            if (e > -tolerance) {
                sum += e * e;
                count += 1;
            }
        });
        return count > 0 ? std::sqrt(sum / count) : 0.0;
    }
    // forEach(f) calls f(volts, amps, rpm) for every sample the fit may take.
    template <typename ForEach> void settle(ForEach forEach, int passes) {
        for (int pass = 0; pass < passes; ++pass) {
            Sums sums;
            double above = 0, aboveN = 0;
            forEach([&](double v, double a, double y) {
                const double e = y - kv * (v - r * a);
                if (e <= -tolerance)
                    return;
                sums.add(v, a, y);
                if (e > 0) {
                    above += e * e;
                    aboveN += 1;
                }
            });
            const LineFit next = sums.fit();
            if (!next.ok || !(next.a > 0))
                return;
            ok = true;
            const bool same = next.a == kv && -next.b / next.a == r;
            kv = next.a;
            r = -next.b / next.a;
            scatter = aboveN > 0 ? std::sqrt(above / aboveN) : scatter;
            const double wanted = std::max(0.7 * tolerance, 4.0 * scatter + floor);
            const bool settled = wanted >= 0.98 * tolerance;
            tolerance = std::min(tolerance, wanted);
            if (settled && same)
                return;
        }
    }
};

// A pull cut before the top with the throttle then closing slowly: the speed climbs on at part
// throttle, often for longer than it did at full throttle, and those samples can hold the
// envelope tilted through both, the full-throttle samples lying above it by many times the
// speed's noise (which no upper envelope allows). The envelope narrowed about its line: the
// samples within a band on both sides refitted, the band shrunk towards four times their
// scatter (never below two speed steps), until it settles. It replaces the envelope when it
// fits its samples several times closer and leaves no more samples well above it.
template <typename ForEach> Envelope narrowed(Envelope e, ForEach forEach, double speedStep) {
    const double least = 2.0 * speedStep;
    for (int pass = 0; pass < kMaxPasses; ++pass) {
        Sums sums;
        forEach([&](double v, double a, double y) {
            if (std::abs(y - e.kv * (v - e.r * a)) < e.tolerance)
                sums.add(v, a, y);
        });
        const LineFit next = sums.fit();
        if (!next.ok || !(next.a > 0) || sums.n < kMinSamples) {
            e.ok = false;
            return e;
        }
        e.kv = next.a;
        e.r = -next.b / next.a;
        e.scatter = next.scatter;
        const double wanted =
            std::max(least, std::min(0.8 * e.tolerance, 4.0 * e.scatter + e.floor));
        if (wanted >= 0.98 * e.tolerance)
            return e;
        e.tolerance = wanted;
    }
    return e;
}

// y = c + sum_k b_k x_k by least squares, the regressors centred; the covariance of the b_k,
// widened by (1 + rho) / (1 - rho) for residuals that follow each other (the speed's steps).
struct MultiFit {
    bool ok = false;
    double rss = 0;
    std::vector<double> b;
    std::vector<std::vector<double>> cov;
};

MultiFit fitMany(const std::vector<std::vector<double>>& x, const std::vector<double>& y) {
    MultiFit f;
    const std::size_t n = y.size(), m = x.size();
    if (n < m + 4)
        return f;
    std::vector<double> mean(m, 0.0);
    double my = 0;
    for (std::size_t i = 0; i < n; ++i) {
        my += y[i];
        for (std::size_t k = 0; k < m; ++k)
            mean[k] += x[k][i];
    }
    my /= static_cast<double>(n);
    for (double& v : mean)
        v /= static_cast<double>(n);
    // Normal equations [A | I | r], scaled so that the diagonal is 1.
    std::vector<std::vector<double>> a(m, std::vector<double>(m, 0.0));
    std::vector<double> r(m, 0.0);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t k = 0; k < m; ++k) {
            const double xk = x[k][i] - mean[k];
            r[k] += xk * (y[i] - my);
            for (std::size_t l = 0; l <= k; ++l)
                a[k][l] += xk * (x[l][i] - mean[l]);
        }
    std::vector<double> scale(m);
    for (std::size_t k = 0; k < m; ++k) {
        for (std::size_t l = 0; l < k; ++l)
            a[l][k] = a[k][l];
        if (!(a[k][k] > 0))
            return f;
        scale[k] = 1.0 / std::sqrt(a[k][k]);
    }
    std::vector<std::vector<double>> inv(m, std::vector<double>(m, 0.0));
    for (std::size_t k = 0; k < m; ++k) {
        inv[k][k] = 1.0;
        for (std::size_t l = 0; l < m; ++l)
            a[k][l] *= scale[k] * scale[l];
    }
    for (std::size_t c = 0; c < m; ++c) {
        std::size_t p = c;
        for (std::size_t k = c + 1; k < m; ++k)
            if (std::abs(a[k][c]) > std::abs(a[p][c]))
                p = k;
        if (!(std::abs(a[p][c]) > 1e-10))
            return f;
        std::swap(a[p], a[c]);
        std::swap(inv[p], inv[c]);
        const double d = a[c][c];
        for (std::size_t l = 0; l < m; ++l) {
            a[c][l] /= d;
            inv[c][l] /= d;
        }
        for (std::size_t k = 0; k < m; ++k) {
            if (k == c)
                continue;
            const double g = a[k][c];
            for (std::size_t l = 0; l < m; ++l) {
                a[k][l] -= g * a[c][l];
                inv[k][l] -= g * inv[c][l];
            }
        }
    }
    f.b.assign(m, 0.0);
    for (std::size_t k = 0; k < m; ++k)
        for (std::size_t l = 0; l < m; ++l)
            f.b[k] += inv[k][l] * scale[k] * scale[l] * r[l];
    double rss = 0, lag = 0, prev = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double e = y[i] - my;
        for (std::size_t k = 0; k < m; ++k)
            e -= f.b[k] * (x[k][i] - mean[k]);
        rss += e * e;
        if (i > 0)
            lag += e * prev;
        prev = e;
    }
    const double rho = rss > 0 ? std::clamp(lag / rss, 0.0, 0.98) : 0.0;
    const double s2 = rss / static_cast<double>(n - m - 1) * (1 + rho) / (1 - rho);
    f.cov.assign(m, std::vector<double>(m, 0.0));
    for (std::size_t k = 0; k < m; ++k)
        for (std::size_t l = 0; l < m; ++l)
            f.cov[k][l] = s2 * inv[k][l] * scale[k] * scale[l];
    f.ok = true;
    return f;
}

// The normal equations of y = sum_k b_k x_k through the origin, gathered sample by sample.
template <std::size_t M> struct OriginSums {
    double a[M][M] = {};
    double r[M] = {};
    double yy = 0;
    std::size_t n = 0;
    void add(const double (&x)[M], double y) {
        for (std::size_t k = 0; k < M; ++k) {
            r[k] += x[k] * y;
            for (std::size_t l = 0; l < M; ++l)
                a[k][l] += x[k] * x[l];
        }
        yy += y * y;
        ++n;
    }
    // The b_k with their covariance and the residual sum of squares.
    MultiFit solve() const {
        MultiFit f;
        if (n < M + 4)
            return f;
        double w[M][M], inv[M][M] = {}, scale[M];
        for (std::size_t k = 0; k < M; ++k) {
            if (!(a[k][k] > 0))
                return f;
            scale[k] = 1.0 / std::sqrt(a[k][k]);
        }
        for (std::size_t k = 0; k < M; ++k) {
            inv[k][k] = 1.0;
            for (std::size_t l = 0; l < M; ++l)
                w[k][l] = a[k][l] * scale[k] * scale[l];
        }
        for (std::size_t c = 0; c < M; ++c) {
            std::size_t p = c;
            for (std::size_t k = c + 1; k < M; ++k)
                if (std::abs(w[k][c]) > std::abs(w[p][c]))
                    p = k;
            if (!(std::abs(w[p][c]) > 1e-12))
                return f;
            for (std::size_t l = 0; l < M; ++l) {
                std::swap(w[p][l], w[c][l]);
                std::swap(inv[p][l], inv[c][l]);
            }
            const double d = w[c][c];
            for (std::size_t l = 0; l < M; ++l) {
                w[c][l] /= d;
                inv[c][l] /= d;
            }
            for (std::size_t k = 0; k < M; ++k) {
                if (k == c)
                    continue;
                const double g = w[k][c];
                for (std::size_t l = 0; l < M; ++l) {
                    w[k][l] -= g * w[c][l];
                    inv[k][l] -= g * inv[c][l];
                }
            }
        }
        f.b.assign(M, 0.0);
        for (std::size_t k = 0; k < M; ++k)
            for (std::size_t l = 0; l < M; ++l)
                f.b[k] += inv[k][l] * scale[k] * scale[l] * r[l];
        double fitted = 0;
        for (std::size_t k = 0; k < M; ++k)
            fitted += f.b[k] * r[k];
        f.rss = std::max(0.0, yy - fitted);
        const double s2 = f.rss / static_cast<double>(n - M);
        f.cov.assign(M, std::vector<double>(M, 0.0));
        for (std::size_t k = 0; k < M; ++k)
            for (std::size_t l = 0; l < M; ++l)
                f.cov[k][l] = s2 * inv[k][l] * scale[k] * scale[l];
        f.ok = true;
        return f;
    }
};

double quantile(std::vector<double> v, double q) {
    if (v.empty())
        return kNaN;
    auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
}

std::string text(double v, int precision) {
    std::ostringstream out;
    out.precision(precision);
    out << v;
    return out.str();
}

} // namespace

Estimate estimateIf(double value, double u95, bool identifiable) {
    Estimate e;
    if (identifiable && std::isfinite(value) && std::isfinite(u95)) {
        e.value = value;
        e.u95 = u95;
        e.identifiable = true;
    }
    return e;
}

MotorFit fitMotor(const MotorFitInput& in) {
    MotorFit out;
    const auto& s = in.samples;
    const std::size_t n = s.size();
    out.fullThrottle.assign(n, 0);
    // The speed a sample's count stands for at the sample's moment: the controller sends the
    // mean over its interval floored to a whole step, so half a step is added back, and the mean
    // lags the moment by half the interval, so half the interval's climb is added too.
    // The controller's interval, not the time since the record before: across a pause of the
    // line that would be the pause.
    const auto speedAt = [&](std::size_t i) {
        const double slope = i < in.slopeRpmPerS.size() ? in.slopeRpmPerS[i] : 0.0;
        return s[i].rpm + 0.5 * in.speedStep +
               (std::isfinite(slope) ? slope * in.intervalS / 2 : 0.0);
    };
    const auto candidate = [&](std::size_t i) {
        return s[i].amps >= 0.5 * in.currentStep && s[i].rpm > 0 && s[i].volts > 0 &&
               std::isfinite(s[i].amps) && std::isfinite(s[i].volts);
    };

    std::size_t candidates = 0;
    double topRpm = 0, peakAmps = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (candidate(i)) {
            ++candidates;
            topRpm = std::max(topRpm, s[i].rpm);
            peakAmps = std::max(peakAmps, s[i].amps);
        }
    if (candidates < kMinSamples) {
        out.motor.note = "too few samples with the motor drawing current to fit its constants";
        return out;
    }
    const double width = std::max(in.speedStep, topRpm / 300.0);
    // The bands span the logged speeds; a speed read back at a sample's moment (its climb over
    // half an interval added, a long one across a gap) may lie above them and counts in the top.
    const std::size_t bands = static_cast<std::size_t>((topRpm + in.speedStep) / width) + 1;
    const auto bandOf = [&](double rpm) {
        return std::min(bands - 1, static_cast<std::size_t>(std::max(0.0, rpm) / width));
    };

    // A spread-out share of the samples with current finds the envelope; the whole settles it.
    const std::size_t stride = std::max<std::size_t>(1, candidates / kEnvelopeSubset);
    Columns some;
    some.reserve(candidates / stride + 1);
    for (std::size_t i = 0, k = 0; i < n; ++i)
        if (candidate(i) && k++ % stride == 0)
            some.add(s[i].volts, s[i].amps, speedAt(i));

    const auto overSome = [&](auto&& f) {
        for (std::size_t k = 0; k < some.size(); ++k)
            f(some.v[k], some.a[k], some.y[k]);
    };
    std::vector<double> volts(some.v);
    const double medianVolts = quantile(volts, 0.5);
    // Two starts. The first from the highest speeds per volt and the lowest voltage drop per
    // ampere among the high currents: right when the run holds its no-load speed. The second
    // from the samples most consistent with full throttle: for the right resistance the
    // full-throttle samples all have the same speed per volt of back EMF, the highest of the run
    // (part throttle gives less), so among resistances from none to half the voltage at the
    // highest current it takes the one that gathers the most samples within the speed's noise
    // of the top speed per volt of back EMF: right when the pull never reaches the top.
    Envelope first;
    {
        std::vector<double> ratio(some.size());
        for (std::size_t k = 0; k < some.size(); ++k)
            ratio[k] = some.y[k] / some.v[k];
        first.kv = quantile(ratio, 0.99);
        std::vector<double> drops;
        for (std::size_t k = 0; k < some.size(); ++k)
            if (some.a[k] >= 0.3 * peakAmps && some.a[k] > 2 * in.currentStep)
                drops.push_back((some.v[k] - some.y[k] / first.kv) / some.a[k]);
        first.r = drops.size() >= 3 ? std::max(0.0, quantile(drops, 0.05)) : 0.0;
        first.tolerance = 0.1 * first.kv * medianVolts;
    }
    Envelope second;
    {
        double rMax = 0;
        for (std::size_t k = 0; k < some.size(); ++k)
            if (some.a[k] > 2 * in.currentStep)
                rMax = std::max(rMax, 0.5 * some.v[k] / some.a[k]);
        const std::size_t rank = std::max<std::size_t>(3, some.size() / 500);
        std::vector<double> ratio(some.size());
        std::size_t bestCount = 0;
        for (int g = -1; g < kResistanceGrid; ++g) {
            const double r = g < 0 ? 0.0
                                   : rMax * std::pow(1e-4, 1.0 - static_cast<double>(g) /
                                                               (kResistanceGrid - 1));
            std::size_t m = 0;
            for (std::size_t k = 0; k < some.size(); ++k) {
                const double emf = some.v[k] - r * some.a[k];
                if (emf > 0)
                    ratio[m++] = some.y[k] / emf;
            }
            if (m < rank)
                continue;
            const auto at = ratio.begin() + static_cast<std::ptrdiff_t>(m - rank);
            std::nth_element(ratio.begin(), at, ratio.begin() + static_cast<std::ptrdiff_t>(m));
            const double kv = *at;
            std::size_t count = 0;
            for (std::size_t k = 0; k < some.size(); ++k) {
                const double emf = some.v[k] - r * some.a[k];
                count += some.y[k] - kv * emf > -(1.5 * in.speedStep + 0.005 * kv * emf) ? 1 : 0;
            }
            if (count > bestCount) {
                bestCount = count;
                second.kv = kv;
                second.r = r;
            }
        }
        // Of the run's top speed, not of the start's Kv times the voltage: the start can take a
        // resistance that leaves only the lowest currents with a back EMF, and a Kv far off.
        second.tolerance = 0.03 * topRpm;
    }
    // Full throttle is the upper envelope: of the two, the one fewer samples lie well above.
    const auto above = [&](const Envelope& e) {
        std::size_t count = 0;
        const double margin = std::max(3.0 * e.scatter, 2.0 * in.speedStep);
        for (std::size_t k = 0; k < some.size(); ++k)
            count += some.y[k] - e.kv * (some.v[k] - e.r * some.a[k]) > margin ? 1 : 0;
        return count;
    };
    for (Envelope* e : {&first, &second}) {
        e->floor = 0.5 * in.speedStep;
        e->scatter = in.speedStep;
        if (e->kv > 0)
            e->settle(overSome, kMaxPasses);
    }
    Envelope env = first;
    if (second.ok && (!first.ok || above(second) < above(first)))
        env = second;
    if (env.ok) {
        const Envelope tight = narrowed(env, overSome, in.speedStep);
        std::size_t aboveEnv = 0;
        const double clear = 4.0 * tight.scatter + 2.0 * in.speedStep;
        overSome([&](double v, double a, double y) {
            aboveEnv += y - env.kv * (v - env.r * a) > clear ? 1 : 0;
        });
        if (tight.ok && tight.scatter < kTightGain * env.spread(overSome) &&
            above(tight) <= above(env) && aboveEnv >= kTightAbove)
            env = tight;
    }
    if (stride > 1)
        env.settle(
            [&](auto&& f) {
                for (std::size_t i = 0; i < n; ++i)
                    if (candidate(i))
                        f(s[i].volts, s[i].amps, speedAt(i));
            },
            kFullPasses);
    double kv = env.kv, r = env.r;

    // The full-throttle samples, and what the intervals and the no-load point need of them.
    std::vector<std::uint32_t> inBand(bands, 0), loadedBand(bands, 0);
    Sums final;
    Sums sag; // the bus voltage against the current: 1 and I
    double lowAmps = std::numeric_limits<double>::infinity(), highAmps = 0, sumRpm = 0;
    double topFullRpm = 0;
    // The heat put into the winding by each sample, in ampere-squared seconds (see below), and
    // the full-throttle fit with the resistance warming with it.
    const auto heatStep = [&](std::size_t i) {
        return i == 0 ? 0.0
                      : 0.5 * (s[i].amps * s[i].amps + s[i - 1].amps * s[i - 1].amps) *
                            std::clamp(s[i].timeS - s[i - 1].timeS, 0.0, 1.0);
    };
    OriginSums<3> warmSums;
    double heat = 0, heatAtPeak = 0, peakPower = -1;
    for (std::size_t i = 0; i < n; ++i) {
        heat += heatStep(i);
        if (!candidate(i) || speedAt(i) - kv * (s[i].volts - r * s[i].amps) <= -env.tolerance)
            continue;
        out.fullThrottle[i] = 1;
        warmSums.add({s[i].volts, s[i].amps, s[i].amps * heat}, speedAt(i));
        if (s[i].amps * speedAt(i) > peakPower) {
            peakPower = s[i].amps * speedAt(i);
            heatAtPeak = heat;
        }
        final.add(s[i].volts, s[i].amps, speedAt(i));
        sag.add(1.0, s[i].amps, s[i].volts);
        inBand[bandOf(speedAt(i))] = 1;
        lowAmps = std::min(lowAmps, s[i].amps);
        highAmps = std::max(highAmps, s[i].amps);
        sumRpm += speedAt(i);
        topFullRpm = std::max(topFullRpm, s[i].rpm);
    }
    const std::size_t used = final.n;
    out.motor.samples = used;
    out.scatterRpm = env.scatter;
    LineFit fit = final.fit();
    if (!fit.ok || !(kv > 0) || used < kMinSamples) {
        out.motor.note = "the run's samples show no full-throttle envelope to fit the motor to";
        std::fill(out.fullThrottle.begin(), out.fullThrottle.end(), 0);
        out.motor.samples = 0;
        return out;
    }
    for (std::size_t i = 0; i < n; ++i)
        if (out.fullThrottle[i] && s[i].amps >= lowAmps + 0.25 * (highAmps - lowAmps))
            loadedBand[bandOf(speedAt(i))] = 1;
    out.motor.fitted = true;

    // The winding warms with the current it carries, and its resistance with it (copper +0.39 %
    // a degree): over a hard pull and a long hold it can change by half. The resistance is
    // taken as R0 + R1 h(t), h the current squared integrated over the run up to t (the heat put
    // in, cooling left out), where that fits the full-throttle samples better; the resistance
    // given is the one at the run's highest full-throttle power.
    double kvVar = 0, rVar = 0;
    {
        const double dRda = fit.b / (fit.a * fit.a), dRdb = -1.0 / fit.a;
        kvVar = fit.vaa;
        rVar = dRda * dRda * fit.vaa + dRdb * dRdb * fit.vbb + 2.0 * dRda * dRdb * fit.vab;
    }
    const MultiFit warm = warmSums.solve();
    if (warm.ok && warm.b[0] > 0 && warm.b[2] < 0 && warm.rss < kWarmGain * fit.scatter *
                                                                fit.scatter *
                                                                static_cast<double>(used - 2)) {
        const double a0 = warm.b[0], b0 = warm.b[1], c0 = warm.b[2];
        // Full throttle told again with the resistance as it warms, and fitted again.
        std::vector<std::uint8_t> take(n, 0);
        OriginSums<3> againSums;
        double h = 0;
        for (std::size_t i = 0; i < n; ++i) {
            h += heatStep(i);
            const double rt = -(b0 + c0 * h) / a0;
            if (!candidate(i) ||
                speedAt(i) - a0 * (s[i].volts - rt * s[i].amps) <= -env.tolerance)
                continue;
            take[i] = 1;
            againSums.add({s[i].volts, s[i].amps, s[i].amps * h}, speedAt(i));
        }
        const MultiFit again = againSums.solve();
        if (again.ok && again.b[0] > 0 && again.b[2] < 0) {
            out.fullThrottle = take;
            const double a1 = again.b[0], b1 = again.b[1], c1 = again.b[2];
            kv = a1;
            r = -(b1 + c1 * heatAtPeak) / a1;
            // dR/da, dR/db, dR/dc at the peak's heat.
            const double g[3] = {(b1 + c1 * heatAtPeak) / (a1 * a1), -1.0 / a1, -heatAtPeak / a1};
            kvVar = again.cov[0][0];
            rVar = 0;
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l)
                    rVar += g[k] * g[l] * again.cov[static_cast<std::size_t>(k)]
                                                   [static_cast<std::size_t>(l)];
        }
    }
    out.kvRpmPerV = kv;
    out.resistanceOhm = r;

    // Neighbouring samples share their speed step: the fit's spread counts speed bands, not
    // samples.
    const auto bandsUsed = static_cast<double>(std::count(inBand.begin(), inBand.end(), 1u));
    if (bandsUsed > 2) {
        const double inflate = static_cast<double>(used) / bandsUsed;
        kvVar *= inflate;
        rVar *= inflate;
    }
    // The quantisation of the speed is the same in every band: a part of a step stays in the
    // intercept the fit has not got, so it enters the interval of Kv as it shifts the speed.
    const double meanRpm = sumRpm / static_cast<double>(used);
    const double kvSystematic = 0.3 * in.speedStep / meanRpm * kv;
    const double kvU95 = std::sqrt(4.0 * kvVar + kvSystematic * kvSystematic);
    const double rU95 = 2.0 * std::sqrt(std::max(0.0, rVar));
    out.motor.kvRpmPerV = estimateIf(kv, kvU95, kvU95 <= kKvShare * kv);
    // The resistance rests on the samples well above the no-load current: a handful of them
    // (a light flywheel's pull) leaves it to the speed's steps whatever the interval says.
    const auto loadedBands = std::count(loadedBand.begin(), loadedBand.end(), 1u);
    const bool rKnown = r > 0 && rU95 <= kResistanceShare * r && loadedBands >= kMinLoadedBands &&
                        highAmps - lowAmps >= 20 * in.currentStep;
    out.motor.resistanceOhm = estimateIf(r, rU95, rKnown);

    // The no-load point. At full throttle the current's excess over the losses drives the
    // flywheel: J dw/dt = Kt (I - I0). Integrated over a stretch of run time that is
    // w(t) = w0 + (Kt/J) (Q(t) - I0 t) with Q the current's integral: a straight-line fit of the
    // speed on Q and t gives I0 with no derivative, from the speed's steps and the current's as
    // they come (the hold alone would leave the current at its logged step). Fitted over the
    // longest full-throttle stretch of the upper half of the speed: wide enough in current to
    // pin the flywheel's response, narrow enough for losses that change little with the speed.
    std::size_t bestBegin = 0, bestEnd = 0;
    for (std::size_t i = 0; i < n;) {
        while (i < n && !(out.fullThrottle[i] && s[i].rpm >= kTopShare * topFullRpm))
            ++i;
        const std::size_t b0 = i;
        while (i < n && out.fullThrottle[i] && s[i].rpm >= 0.95 * kTopShare * topFullRpm)
            ++i;
        if (i - b0 > bestEnd - bestBegin) {
            bestBegin = b0;
            bestEnd = i;
        }
    }
    std::vector<std::vector<double>> x(2);
    std::vector<double> y, amps;
    double charge = 0;
    for (std::size_t i = bestBegin; i < bestEnd; ++i) {
        if (i > bestBegin)
            charge += 0.5 * (s[i].amps + s[i - 1].amps) * (s[i].timeS - s[i - 1].timeS);
        x[0].push_back(charge);
        x[1].push_back(s[i].timeS - s[bestBegin].timeS);
        y.push_back(speedAt(i));
        amps.push_back(s[i].amps);
    }
    const MultiFit ballistic = fitMany(x, y);
    std::sort(amps.begin(), amps.end());
    amps.erase(std::unique(amps.begin(), amps.end()), amps.end());
    if (ballistic.ok && ballistic.b[0] > 0) {
        // w' = beta (I - I0): b0 = beta, b1 = -beta I0.
        const double beta = ballistic.b[0];
        const double i0 = -ballistic.b[1] / beta;
        const double g0 = -i0 / beta, g1 = -1.0 / beta;
        const double var = g0 * g0 * ballistic.cov[0][0] + g1 * g1 * ballistic.cov[1][1] +
                           2.0 * g0 * g1 * ballistic.cov[0][1];
        const double quant = in.currentStep / std::sqrt(12.0) /
                             std::sqrt(std::max(1.0, static_cast<double>(amps.size())));
        const double i0U95 = 2.0 * std::sqrt(std::max(0.0, var) + quant * quant);
        out.motor.noLoadCurrentA =
            estimateIf(i0, i0U95, i0 > 0 && i0U95 <= kNoLoadCurrentShare * i0);
        out.mechanicalRpmPerAs = beta;
        out.noLoadCurrentGuessA = i0;
    }
    // The no-load speed on the full-throttle line at that current: the battery's voltage
    // sags in a straight line with the current.
    const LineFit line = sag.fit();
    const double i0 = std::isfinite(out.noLoadCurrentGuessA) ? out.noLoadCurrentGuessA : lowAmps;
    const double v0 = line.ok ? line.a + line.b * i0 : final.s1y / std::max<double>(1, final.n);
    out.noLoadRpm = std::max(kv * (v0 - r * i0), y.empty() ? 0.0 : y.back() - in.speedStep);

    out.lowAmps = lowAmps;
    out.highAmps = highAmps;
    out.motor.note = unknownConstantsNote(out.motor, lowAmps, highAmps);
    return out;
}

std::string unknownConstantsNote(const MotorConstants& motor, double lowAmps, double highAmps) {
    std::string unknown;
    if (!motor.resistanceOhm.identifiable)
        unknown = "the resistance";
    if (!motor.noLoadCurrentA.identifiable)
        unknown += std::string(unknown.empty() ? "" : " and ") + "the no-load current";
    if (!motor.kvRpmPerV.identifiable)
        unknown = "Kv" + std::string(unknown.empty() ? "" : ", ") + unknown;
    if (unknown.empty())
        return {};
    return unknown + " cannot be told from this run (" + std::to_string(motor.samples) +
           " full-throttle samples, the current between " + text(lowAmps, 3) + " and " +
           text(highAmps, 3) + " A)";
}

} // namespace analysis
