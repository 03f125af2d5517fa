#include "analysis/motor_fit.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace analysis {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Samples the envelope needs before the constants mean anything.
constexpr std::size_t kMinSamples = 8;
// A resistance is given when its 95 % interval is within this share of it; a no-load current
// within the second. Wider, the run does not identify it.
constexpr double kResistanceShare = 0.10;
constexpr double kNoLoadShare = 0.20;
constexpr double kKvShare = 0.05;
// Speed bands of loaded full-throttle samples the resistance needs.
constexpr long kMinLoadedBands = 8;
// The share of the top full-throttle speed above which the no-load point is fitted.
constexpr double kTopShare = 0.8;

// Sums of one speed band's samples: the fits weigh each band once, so that a long hold at one
// speed does not outweigh the pull that crosses many.
struct Band {
    double n = 0, volts = 0, amps = 0, rpm = 0, slope = 0, slopeN = 0;
};

// y = a x1 + b x2 through the origin, or y = a + b x with x1 = 1, by least squares over the bands.
struct LineFit {
    bool ok = false;
    double a = 0, b = 0;
    double vaa = 0, vbb = 0, vab = 0; // covariance of a and b
    double scatter = 0;               // residual standard deviation
    std::size_t points = 0;
};

LineFit fitTwo(const std::vector<double>& x1, const std::vector<double>& x2,
               const std::vector<double>& y) {
    LineFit f;
    double s11 = 0, s12 = 0, s22 = 0, s1y = 0, s2y = 0;
    const std::size_t n = y.size();
    for (std::size_t i = 0; i < n; ++i) {
        s11 += x1[i] * x1[i];
        s12 += x1[i] * x2[i];
        s22 += x2[i] * x2[i];
        s1y += x1[i] * y[i];
        s2y += x2[i] * y[i];
    }
    const double det = s11 * s22 - s12 * s12;
    if (n < 3 || !(std::abs(det) > 1e-12 * s11 * s22))
        return f;
    f.a = (s22 * s1y - s12 * s2y) / det;
    f.b = (s11 * s2y - s12 * s1y) / det;
    double rss = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double e = y[i] - f.a * x1[i] - f.b * x2[i];
        rss += e * e;
    }
    const double s2 = rss / static_cast<double>(n - 2);
    f.scatter = std::sqrt(s2);
    f.vaa = s2 * s22 / det;
    f.vbb = s2 * s11 / det;
    f.vab = -s2 * s12 / det;
    f.ok = true;
    f.points = n;
    return f;
}

// y = c + sum_k b_k x_k by least squares, the regressors centred; the covariance of the b_k,
// widened by (1 + rho) / (1 - rho) for residuals that follow each other (the speed's steps).
struct MultiFit {
    bool ok = false;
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

Estimate estimate(double value, double u95, bool identifiable) {
    Estimate e;
    if (identifiable && std::isfinite(value) && std::isfinite(u95)) {
        e.value = value;
        e.u95 = u95;
        e.identifiable = true;
    }
    return e;
}

} // namespace

std::vector<double> instantRpm(std::span<const Sample> samples, std::span<const double> slope,
                               double speedStep) {
    std::vector<double> out(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double interval = i > 0 ? samples[i].timeS - samples[i - 1].timeS : 0.0;
        const double climb = i < slope.size() && std::isfinite(slope[i]) && interval > 0
                                 ? slope[i] * interval / 2
                                 : 0.0;
        out[i] = samples[i].rpm + 0.5 * speedStep + climb;
    }
    return out;
}

MotorFit fitMotor(const MotorFitInput& in) {
    MotorFit out;
    const auto& s = in.samples;
    const std::size_t n = s.size();
    out.fullThrottle.assign(n, 0);
    const std::vector<double> speed = instantRpm(s, in.slopeRpmPerS, in.speedStep);

    std::vector<std::size_t> cand;
    std::vector<double> ratio;
    double topRpm = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i].amps >= 0.5 * in.currentStep && s[i].rpm > 0 && s[i].volts > 0 &&
            std::isfinite(s[i].amps) && std::isfinite(s[i].volts)) {
            cand.push_back(i);
            ratio.push_back(speed[i] / s[i].volts);
            topRpm = std::max(topRpm, s[i].rpm);
        }
    }
    if (cand.size() < kMinSamples) {
        out.motor.note = "too few samples with the motor drawing current to fit its constants";
        return out;
    }
    const double width = std::max(in.speedStep, topRpm / 300.0);
    const auto bandOf = [&](double rpm) {
        return static_cast<std::size_t>(std::max(0.0, rpm) / width);
    };
    const std::size_t bands = bandOf(topRpm + in.speedStep) + 1;

    // Start from the samples most consistent with full throttle: Kv from the highest speeds per
    // volt, the resistance from the lowest voltage drop per ampere among the high currents.
    double kv = quantile(ratio, 0.99);
    double peakAmps = 0;
    std::vector<double> volts;
    for (std::size_t i : cand) {
        volts.push_back(s[i].volts);
        peakAmps = std::max(peakAmps, s[i].amps);
    }
    std::vector<double> drops;
    for (std::size_t i : cand)
        if (s[i].amps >= 0.3 * peakAmps && s[i].amps > 2 * in.currentStep)
            drops.push_back((s[i].volts - speed[i] / kv) / s[i].amps);
    double r = drops.size() >= 3 ? std::max(0.0, quantile(drops, 0.05)) : 0.0;
    double tolerance = 0.1 * kv * quantile(volts, 0.5);
    const double floorTolerance = 0.5 * in.speedStep;
    double scatter = in.speedStep;
    std::vector<std::uint8_t> selected(cand.size(), 0);
    LineFit fit;
    std::vector<double> fv, fa, fy;
    for (int pass = 0; pass < 60; ++pass) {
        fv.clear();
        fa.clear();
        fy.clear();
        bool changed = false;
        for (std::size_t k = 0; k < cand.size(); ++k) {
            const Sample& x = s[cand[k]];
            const double y = speed[cand[k]];
            const double e = y - kv * (x.volts - r * x.amps);
            const std::uint8_t within = e > -tolerance ? 1 : 0;
            changed = changed || within != selected[k];
            selected[k] = within;
            if (!within)
                continue;
            fv.push_back(x.volts);
            fa.push_back(x.amps);
            fy.push_back(y);
        }
        const LineFit next = fitTwo(fv, fa, fy);
        if (!next.ok || !(next.a > 0))
            break;
        fit = next;
        kv = fit.a;
        r = -fit.b / fit.a;
        double above = 0, aboveN = 0;
        for (std::size_t k = 0; k < fy.size(); ++k) {
            const double e = fy[k] - kv * (fv[k] - r * fa[k]);
            if (e > 0) {
                above += e * e;
                aboveN += 1;
            }
        }
        scatter = aboveN > 0 ? std::sqrt(above / aboveN) : in.speedStep;
        const double wanted = std::max(0.7 * tolerance, 4.0 * scatter + floorTolerance);
        const bool settled = wanted >= tolerance;
        tolerance = std::min(tolerance, wanted);
        if (settled && !changed && pass > 2)
            break;
    }
    // Neighbouring samples share their speed step: the fit's spread counts speed bands, not
    // samples.
    std::vector<Band> band(bands);
    for (std::size_t k = 0; k < fy.size(); ++k)
        band[bandOf(fy[k])].n += 1;
    const auto bandsUsed = static_cast<double>(
        std::count_if(band.begin(), band.end(), [](const Band& b) { return b.n > 0; }));
    if (fit.ok && bandsUsed > 2) {
        const double inflate = static_cast<double>(fy.size()) / bandsUsed;
        fit.vaa *= inflate;
        fit.vbb *= inflate;
        fit.vab *= inflate;
    }

    std::size_t used = 0;
    double topFullRpm = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const Sample& x = s[i];
        if (!(x.amps >= 0.5 * in.currentStep && x.rpm > 0 && x.volts > 0))
            continue;
        const double e = speed[i] - kv * (x.volts - r * x.amps);
        if (e > -tolerance) {
            out.fullThrottle[i] = 1;
            ++used;
            topFullRpm = std::max(topFullRpm, x.rpm);
        }
    }
    out.motor.samples = used;
    out.scatterRpm = scatter;
    if (!fit.ok || !(kv > 0) || used < kMinSamples) {
        out.motor.note = "the run's samples show no full-throttle envelope to fit the motor to";
        std::fill(out.fullThrottle.begin(), out.fullThrottle.end(), 0);
        out.motor.samples = 0;
        return out;
    }
    out.motor.fitted = true;
    out.kvRpmPerV = kv;
    out.resistanceOhm = r;

    // The quantisation of the speed is the same in every band: a part of a step stays in the
    // intercept the fit has not got, so it enters the interval of Kv as it shifts the speed.
    double meanRpm = 0;
    for (double y : fy)
        meanRpm += y / static_cast<double>(fy.size());
    const double kvSystematic = 0.3 * in.speedStep / meanRpm * kv;
    const double kvU95 = std::sqrt(4.0 * fit.vaa + kvSystematic * kvSystematic);
    const double dRda = fit.b / (fit.a * fit.a), dRdb = -1.0 / fit.a;
    const double rVar = dRda * dRda * fit.vaa + dRdb * dRdb * fit.vbb + 2.0 * dRda * dRdb * fit.vab;
    const double rU95 = 2.0 * std::sqrt(std::max(0.0, rVar));
    out.motor.kvRpmPerV = estimate(kv, kvU95, kvU95 <= kKvShare * kv);
    // The resistance rests on the samples well above the no-load current: a handful of them
    // (a light flywheel's pull) leaves it to the speed's steps whatever the interval says.
    double lowFa = std::numeric_limits<double>::infinity(), highFa = 0;
    for (double a : fa) {
        lowFa = std::min(lowFa, a);
        highFa = std::max(highFa, a);
    }
    std::vector<Band> loaded(bands);
    for (std::size_t k = 0; k < fa.size(); ++k)
        if (fa[k] >= lowFa + 0.25 * (highFa - lowFa))
            loaded[bandOf(fy[k])].n += 1;
    const auto loadedBands =
        std::count_if(loaded.begin(), loaded.end(), [](const Band& b) { return b.n > 0; });
    const bool rKnown = r > 0 && rU95 <= kResistanceShare * r && loadedBands >= kMinLoadedBands &&
                        highFa - lowFa >= 20 * in.currentStep;
    out.motor.resistanceOhm = estimate(r, rU95, rKnown);

    // The no-load point. At full throttle the current's excess over the losses drives the
    // flywheel: J dw/dt = Kt (I - I0). Integrated over a stretch of run time that is
    // w(t) = w0 + (Kt/J) (Q(t) - I0 t) with Q the current's integral: a straight-line fit of the
    // speed on Q and t gives I0 with no derivative, from the speed's steps and the current's as
    // they come (the hold alone would leave the current at its logged step). Fitted over the
    // longest full-throttle stretch of the top fifth of the speed, where the losses barely
    // change with the speed.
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
    std::vector<std::vector<double>> x(3);
    std::vector<double> y, amps;
    double charge = 0, turns = 0, meanRpmTop = 0;
    for (std::size_t i = bestBegin; i < bestEnd; ++i) {
        const double rpm = speed[i];
        if (i > bestBegin) {
            const double dt = s[i].timeS - s[i - 1].timeS;
            charge += 0.5 * (s[i].amps + s[i - 1].amps) * dt;
            turns += 0.5 * (rpm + speed[i - 1]) * dt;
        }
        x[0].push_back(charge);
        x[1].push_back(s[i].timeS - s[bestBegin].timeS);
        x[2].push_back(turns);
        y.push_back(rpm);
        amps.push_back(s[i].amps);
        meanRpmTop += rpm;
    }
    double highRpm = y.empty() ? 0 : *std::max_element(y.begin(), y.end());
    const bool withSpeedTerm = false;
    if (!withSpeedTerm)
        x.pop_back();
    const MultiFit ballistic = fitMany(x, y);
    std::sort(amps.begin(), amps.end());
    const auto distinct =
        static_cast<double>(std::unique(amps.begin(), amps.end()) - amps.begin());
    amps.resize(static_cast<std::size_t>(distinct));
    if (ballistic.ok && ballistic.b[0] > 0) {
        // w' = beta (I - I0 - k w): b0 = beta, b1 = -beta I0, b2 = -beta k; the no-load current
        // is I0 + k w at the top of the stretch.
        const double at = highRpm;
        const double beta = ballistic.b[0];
        const double num = -(ballistic.b[1] + (withSpeedTerm ? ballistic.b[2] * at : 0.0));
        const double i0 = num / beta;
        // d i0 / d b = (i0 / -beta ... ): gradient of -(b1 + b2 at) / b0.
        std::vector<double> g{-i0 / beta, -1.0 / beta};
        if (withSpeedTerm)
            g.push_back(-at / beta);
        double var = 0;
        for (std::size_t k = 0; k < g.size(); ++k)
            for (std::size_t l = 0; l < g.size(); ++l)
                var += g[k] * g[l] * ballistic.cov[k][l];
        const double quant =
            in.currentStep / std::sqrt(12.0) / std::sqrt(std::max(1.0, distinct));
        const double i0U95 = 2.0 * std::sqrt(std::max(0.0, var) + quant * quant);
        out.motor.noLoadCurrentA = estimate(i0, i0U95, i0 > 0 && i0U95 <= kNoLoadShare * i0);
        out.mechanicalRpmPerAs = beta;
        out.noLoadCurrentGuessA = i0;
    }
    (void)meanRpmTop;
    // The no-load speed on the full-throttle line at that current: the battery's voltage
    // sags in a straight line with the current.
    {
        std::vector<double> one, ampsAll, voltsAll;
        for (std::size_t i = 0; i < n; ++i)
            if (out.fullThrottle[i]) {
                one.push_back(1.0);
                ampsAll.push_back(s[i].amps);
                voltsAll.push_back(s[i].volts);
            }
        const LineFit sag = fitTwo(one, ampsAll, voltsAll);
        const double i0 = std::isfinite(out.noLoadCurrentGuessA) ? out.noLoadCurrentGuessA : 0.0;
        const double v0 = sag.ok ? sag.a + sag.b * i0 : quantile(voltsAll, 0.5);
        out.noLoadRpm = std::max(kv * (v0 - r * i0), y.empty() ? 0.0 : y.back() - in.speedStep);
    }

    std::string unknown;
    if (!out.motor.resistanceOhm.identifiable)
        unknown = "the resistance";
    if (!out.motor.noLoadCurrentA.identifiable)
        unknown += std::string(unknown.empty() ? "" : " and ") + "the no-load current";
    if (!out.motor.kvRpmPerV.identifiable)
        unknown = "Kv" + std::string(unknown.empty() ? "" : ", ") + unknown;
    if (!unknown.empty())
        out.motor.note = unknown + " cannot be told from this run (over " + std::to_string(used) +
                         " full-throttle samples, the current between " +
                         text(amps.empty() ? 0.0 : amps.front(), 3) + " and " +
                         text(amps.empty() ? 0.0 : amps.back(), 3) +
                         " A near the top speed)";
    return out;
}

} // namespace analysis
