// Torque and power of a run from its speed alone: the speed smoothed and differentiated by
// local polynomial fits over time, the flywheel's acceleration torque from that, the pull and
// the coast-down found in the run, the rundown losses fitted on the coast and added back.

#include "analysis/analysis.h"
#include "analysis/group_statistics.h"

#include "analysis/savitzky_golay.h"
#include "analysis/segmentation.h"
#include "analysis/speed_steps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <sstream>

namespace analysis {

namespace {

constexpr double kRadPerSecPerRpm = 2.0 * std::numbers::pi / 60.0;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int kMinWindowPoints = 5;
// Ten seconds at the 10 ms the controller can send at most; the weights are points^2 doubles.
constexpr int kMaxWindowPoints = 1001;

// A per-sample quantity held over the samples [first, first + values.size()) of a run and
// `outside` at every other sample, so that a smoothing over part of a long run holds only that
// part.
template <typename T>
struct Column {
    std::size_t first = 0;
    std::vector<T> values;
    T outside{};
    T operator[](std::size_t i) const {
        return i >= first && i - first < values.size() ? values[i - first] : outside;
    }
};

// The speed smoothed and its slope, per sample of a run of `samples` samples; NaN (and
// uncertain) where no fit was made.
struct Smoothing {
    Column<double> rpm{0, {}, kNaN};   // smoothed speed, RPM
    Column<double> slope{0, {}, kNaN}; // RPM per second
    Column<std::uint8_t> uncertain{0, {}, 1};
    std::size_t samples = 0;
    double spacing = 0;
    int points = 0;
};

std::string seconds(double s) {
    std::ostringstream out;
    out.precision(6);
    out << s << " s";
    return out.str();
}

std::string number(double v) {
    std::ostringstream out;
    out.precision(6);
    out << v;
    return out.str();
}

double medianSpacing(const std::vector<Sample>& samples) {
    std::vector<double> steps;
    steps.reserve(samples.size());
    for (std::size_t i = 1; i < samples.size(); ++i) {
        double dt = samples[i].timeS - samples[i - 1].timeS;
        if (dt > 0)
            steps.push_back(dt);
    }
    if (steps.empty())
        return 0;
    auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    return *mid;
}

// The samples that enter the fits, over the run's evenly spaced stretches, with the speed's
// step-crossing centreline in place of its count. Records that repeat the run time of the one
// before are left out of the fits and take its values; the run time going back, or a gap wider
// than `breakGap`, ends a stretch, and no fit reaches across.
struct Prepared {
    std::vector<double> tk, yk;            // distinct run times and the centreline there
    std::vector<std::uint32_t> fitOf;      // per sample: index into tk of the fit it takes
    std::vector<std::size_t> stretchStart; // indices into tk where a stretch begins, then tk.size()
    std::vector<std::uint32_t> uneven;     // prefix count of spacings other than h in tk
    double spacing = 0;
    double step = 0; // the count's step, RPM
};

// The speed's resolution: the smallest change between two records (the controller sends the
// speed in steps of 100 RPM).
double speedStep(const RunData& run) {
    double step = 0;
    for (std::size_t i = 1; i < run.samples.size(); ++i) {
        const double d = std::abs(run.samples[i].rpm - run.samples[i - 1].rpm);
        if (d > 1e-6 && (step == 0 || d < step))
            step = d;
    }
    return step;
}

Prepared prepareSpeed(const RunData& run, bool centreline, std::vector<std::string>& warnings) {
    const std::vector<Sample>& s = run.samples;
    const std::size_t n = s.size();
    Prepared p;
    p.spacing = medianSpacing(s);
    p.step = speedStep(run);
    const double h = p.spacing;
    const double eps = 0.01 * h;
    const double breakGap = 3.0 * h;
    p.fitOf.resize(n);
    p.tk.reserve(n);
    p.yk.reserve(n);
    p.uneven.reserve(n);
    std::size_t repeated = 0, gaps = 0, missing = 0, backwards = 0;
    double firstRepeat = 0, longestGap = 0, longestGapAt = 0, firstBack = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!p.tk.empty()) {
            double dt = s[i].timeS - p.tk.back();
            if (std::abs(dt) <= eps) {
                if (repeated++ == 0)
                    firstRepeat = s[i].timeS;
                p.fitOf[i] = static_cast<std::uint32_t>(p.tk.size() - 1);
                continue;
            }
            if (dt < 0) {
                if (backwards++ == 0)
                    firstBack = s[i].timeS;
                p.stretchStart.push_back(p.tk.size());
            } else if (dt > breakGap) {
                ++gaps;
                if (dt > longestGap) {
                    longestGap = dt;
                    longestGapAt = p.tk.back();
                }
                p.stretchStart.push_back(p.tk.size());
            } else if (dt > 1.5 * h) {
                missing += static_cast<std::size_t>(std::round(dt / h)) - 1;
            }
            bool odd = std::abs(dt - h) > eps;
            p.uneven.push_back(p.uneven.back() + (odd ? 1 : 0));
        } else {
            p.stretchStart.push_back(0);
            p.uneven.push_back(0);
        }
        p.fitOf[i] = static_cast<std::uint32_t>(p.tk.size());
        p.tk.push_back(s[i].timeS);
        p.yk.push_back(s[i].rpm);
    }
    if (repeated > 0)
        warnings.push_back(std::to_string(repeated) +
                           " records repeat the run time of the record before them (first at " +
                           seconds(firstRepeat) + "): they are left out of the smoothing");
    if (backwards > 0)
        warnings.push_back("the run time goes back " + std::to_string(backwards) +
                           " time(s) (first at " + seconds(firstBack) +
                           "): the smoothing does not reach across");
    if (gaps > 0)
        warnings.push_back(std::to_string(gaps) + " gap(s) in the run times (the longest " +
                           seconds(longestGap) + " after " + seconds(longestGapAt) +
                           "): the smoothing does not reach across them");
    if (missing > 0)
        warnings.push_back(std::to_string(missing) +
                           " sample(s) missing where the run time skips a step: fitted at the "
                           "samples' actual times");
    p.stretchStart.push_back(p.tk.size());
    if (!centreline)
        return p;
    // A controller counts the speed as the mean over the sample interval before the frame,
    // floored to its step: the count stands for the speed half an interval earlier, half a step
    // up.
    const bool counted = isCount(p.yk.data(), p.yk.size(), p.step);
    const double lag = counted ? 0.5 * h : 0.0;
    const double lift = counted ? 0.5 * p.step : 0.0;
    std::vector<double> counts(p.yk);
    for (double& y : counts)
        y = y > 0 ? y + lift : y; // a count of 0 is the flywheel at rest
    for (std::size_t st = 0; st + 1 < p.stretchStart.size(); ++st) {
        const std::size_t b = p.stretchStart[st], e = p.stretchStart[st + 1];
        stepCentreline(&p.tk[b], &counts[b], e - b, &p.yk[b], lag);
    }
    return p;
}

// The window in samples for a window in ms (odd, at least kMinWindowPoints, at most
// kMaxWindowPoints; a bound met is said when `say`).
int windowPointsOf(double windowMs, double h, std::vector<std::string>* warnings) {
    const double halfPoints = std::round(windowMs / 1000.0 / (2.0 * h));
    int points = halfPoints > kMaxWindowPoints ? kMaxWindowPoints + 1
                                                : 2 * static_cast<int>(halfPoints) + 1;
    if (points > kMaxWindowPoints) {
        if (warnings)
            warnings->push_back("the window of " + number(windowMs) + " ms is more than " +
                                std::to_string(kMaxWindowPoints) + " samples at this run's " +
                                number(h * 1000.0) + " ms spacing: " +
                                std::to_string(kMaxWindowPoints) + " samples are used");
        points = kMaxWindowPoints;
    }
    if (points < kMinWindowPoints) {
        if (warnings)
            warnings->push_back("the window of " + number(windowMs) + " ms holds fewer than " +
                                std::to_string(kMinWindowPoints) + " samples " + "at this run's " +
                                number(h * 1000.0) + " ms spacing: " +
                                std::to_string(kMinWindowPoints) + " samples are used");
        points = kMinWindowPoints;
    }
    return points;
}

// The smoothing of the centreline with a window of `points` samples, over the fits' indices
// [from, to) of p.tk, held over the samples that take those fits (see Column). Inside a stretch
// a missing sample or two leaves the window unevenly spaced: that window is fitted on the
// samples' actual times, which is the same least-squares polynomial the evenly spaced weights
// give.
Smoothing fitSpeed(const Prepared& p, std::size_t n, int points, int order, std::size_t from = 0,
                   std::size_t to = std::numeric_limits<std::size_t>::max()) {
    Smoothing out;
    out.samples = n;
    out.spacing = p.spacing;
    out.points = points;
    const double h = p.spacing;
    const double eps = 0.01 * h;
    const double half = (points - 1) / 2.0 * h;
    const std::vector<double>& tk = p.tk;
    const std::vector<double>& yk = p.yk;
    to = std::min(to, tk.size());
    from = std::min(from, to);
    // The samples that take the fits [from, to): fitOf rises by 0 or 1 from one sample to the
    // next, so they are one stretch, and each takes a fit at or before its own index.
    const auto firstSample = std::lower_bound(p.fitOf.begin(), p.fitOf.end(), from);
    const auto endSample = std::lower_bound(firstSample, p.fitOf.end(), to);
    const std::size_t first = static_cast<std::size_t>(firstSample - p.fitOf.begin());
    const std::size_t taking = static_cast<std::size_t>(endSample - firstSample);
    const SavitzkyGolayWeights weights(points, order);
    std::vector<double> fitRpm, fitSlope;
    std::vector<std::uint8_t> fitUncertain;
    fitRpm.reserve(taking);
    fitSlope.reserve(taking);
    fitUncertain.reserve(taking);
    fitRpm.assign(to - from, kNaN);
    fitSlope.assign(to - from, kNaN);
    fitUncertain.assign(to - from, 1);
    for (std::size_t st = 0; st + 1 < p.stretchStart.size(); ++st) {
        const std::size_t b = p.stretchStart[st], e = p.stretchStart[st + 1];
        if (e <= from || b >= to)
            continue;
        const std::size_t reachBack = static_cast<std::size_t>(points);
        std::size_t lo = std::max(b, from > reachBack ? from - reachBack : b);
        std::size_t hi = lo;
        for (std::size_t i = std::max(b, from); i < std::min(e, to); ++i) {
            const double ti = tk[i];
            double wantLo = ti - half, wantHi = ti + half;
            bool off = false;
            if (wantLo < tk[b] - eps) {
                wantLo = tk[b];
                wantHi = tk[b] + 2 * half;
                off = true;
            }
            if (wantHi > tk[e - 1] + eps) {
                wantHi = tk[e - 1];
                wantLo = std::max(tk[b], tk[e - 1] - 2 * half);
                off = true;
            }
            while (lo < e - 1 && tk[lo] < wantLo - eps)
                ++lo;
            if (hi < lo)
                hi = lo;
            while (hi + 1 < e && tk[hi + 1] <= wantHi + eps)
                ++hi;
            const std::size_t count = hi - lo + 1;
            const std::size_t k = i - from;
            if (count == static_cast<std::size_t>(points) && p.uneven[hi] == p.uneven[lo]) {
                const int position = static_cast<int>(i - lo);
                const double* wv = weights.value(position);
                const double* ws = weights.slope(position);
                double v = 0, d = 0;
                for (int j = 0; j < points; ++j) {
                    v += wv[j] * yk[lo + j];
                    d += ws[j] * yk[lo + j];
                }
                fitRpm[k] = v;
                fitSlope[k] = d / h;
            } else {
                const int fitOrder = std::min<int>(order, static_cast<int>(count) - 1);
                std::optional<FitAt> fit;
                if (fitOrder >= 1)
                    fit = fitPolynomialAt(&tk[lo], &yk[lo], count, ti, half, fitOrder);
                fitRpm[k] = fit ? fit->value : yk[i];
                fitSlope[k] = fit ? fit->slope : kNaN;
                if (fitOrder < order || !fit)
                    off = true;
            }
            fitUncertain[k] = off ? 1 : 0;
        }
    }

    // The fits spread over their samples in place, from the last one back.
    fitRpm.resize(taking);
    fitSlope.resize(taking);
    fitUncertain.resize(taking);
    for (std::size_t j = taking; j-- > 0;) {
        const std::size_t i = first + j;
        const std::size_t k = p.fitOf[i] - from;
        fitRpm[j] = fitRpm[k];
        fitSlope[j] = fitSlope[k];
        fitUncertain[j] = fitUncertain[k] || (i > 0 && p.fitOf[i - 1] == p.fitOf[i]) ? 1 : 0;
    }
    out.rpm.first = out.slope.first = out.uncertain.first = first;
    out.rpm.values = std::move(fitRpm);
    out.slope.values = std::move(fitSlope);
    out.uncertain.values = std::move(fitUncertain);
    return out;
}

// The pull: from where the speed starts rising towards the top speed of the samples `within`
// up to where it comes within 1 % of it. The run log holds no throttle, so "at or near full
// throttle" is read from the speed: the rise that reaches the top.
Segment findPull(const Smoothing& sm, double step, double& topRpm,
                 Segment within = {0, std::numeric_limits<std::size_t>::max()}) {
    const std::size_t n = std::min(sm.samples, within.end);
    const std::size_t first = std::min(within.begin, n);
    topRpm = 0;
    std::size_t iTop = n;
    for (std::size_t i = first; i < n; ++i) {
        if (!std::isnan(sm.slope[i]) && (iTop == n || sm.rpm[i] > topRpm)) {
            topRpm = sm.rpm[i];
            iTop = i;
        }
    }
    if (iTop == n || topRpm <= 0)
        return {};
    std::size_t end = iTop;
    for (std::size_t i = first; i <= iTop; ++i) {
        if (!std::isnan(sm.slope[i]) && sm.rpm[i] >= 0.99 * topRpm) {
            end = i;
            break;
        }
    }
    // Back from there while the speed does not rise going back in time (a flat stretch of the
    // speed's steps near the top included), to the valley or the rest before the rise; then
    // forward past the part of it where the speed does not yet climb.
    const double tolerance = std::max(0.002 * topRpm, 0.5 * step);
    std::size_t start = end;
    while (start > first && !std::isnan(sm.slope[start - 1]) &&
           sm.rpm[start - 1] <= sm.rpm[start] + tolerance)
        --start;
    double maxSlope = 0;
    for (std::size_t i = start; i <= end; ++i)
        if (!std::isnan(sm.slope[i]))
            maxSlope = std::max(maxSlope, sm.slope[i]);
    if (maxSlope <= 0)
        return {};
    while (start < end && !(sm.slope[start] > 0.02 * maxSlope))
        ++start;
    return {start, end + 1};
}

// Where the rise runs into the top speed's plateau. Near the top the speed climbs ever more
// slowly, and once it takes longer than a window to climb one of its steps, the window sees a
// staircase rather than a slope: the derivative is a train of pulses (from 0 to several times the
// true torque) and the speed wobbles by a step, so the curves against RPM would end in vertical
// zigzags. The pull ends at the first sample after its steepest from which the smoothed speed
// takes longer than a window to climb a step, less half a window, so that no sample's window
// reaches into the plateau. Read on the speed's climb, not on the slope's value sample by
// sample, which is pulse-like there. (Measured on the simulator's three bench set-ups: the pull
// ends at 96 % of the top speed, and the torque's error over it is lower than with the pull
// running on to within 1 % of the top speed.)
Segment endAtPlateau(const RunData& run, const Smoothing& sm, Segment pull, double step) {
    if (pull.empty() || !(step > 0))
        return pull;
    const auto& s = run.samples;
    std::size_t steepest = pull.begin;
    for (std::size_t i = pull.begin; i < pull.end; ++i)
        if (!std::isnan(sm.slope[i]) &&
            (std::isnan(sm.slope[steepest]) || sm.slope[i] > sm.slope[steepest]))
            steepest = i;
    const double window = (sm.points - 1) * sm.spacing;
    // The climb over a window from each sample on (over a gap: the climb across it, in
    // proportion), against one step.
    std::size_t j = steepest;
    for (std::size_t i = steepest; i < pull.end; ++i) {
        j = std::max(j, i + 1);
        while (j < s.size() && s[j].timeS - s[i].timeS < window)
            ++j;
        if (j >= s.size())
            break;
        const double span = s[j].timeS - s[i].timeS;
        if (sm.rpm[j] - sm.rpm[i] < step * span / window) {
            const std::size_t reach = static_cast<std::size_t>(sm.points / 2);
            return {pull.begin, std::max(i > reach ? i - reach : 0, steepest + 1)};
        }
    }
    return pull;
}

// The coast-down: after the pull, the longest fall of the speed while the motor draws (next
// to) no current, so that nothing but the rundown losses slows the flywheel. Found on the
// speed's fall over the stretch, not on the slope's sign sample by sample: in a slow coast the
// speed moves one 100 RPM step in many samples, and its smoothed slope is a train of pulses.
Segment findCoast(const RunData& run, const Smoothing& sm, Segment pull, double topRpm) {
    if (pull.empty())
        return {};
    const auto& s = run.samples;
    double maxAmps = 0;
    for (std::size_t i = pull.begin; i < pull.end; ++i)
        maxAmps = std::max(maxAmps, s[i].amps);
    const double ampsLimit = std::max(0.5, 0.02 * maxAmps);
    const double tolerance = 0.01 * topRpm;
    Segment best;
    double bestFall = 0;
    std::size_t i = pull.end;
    while (i < s.size()) {
        while (i < s.size() && (s[i].amps > ampsLimit || std::isnan(sm.slope[i])))
            ++i;
        std::size_t b = i;
        while (i < s.size() && s[i].amps <= ampsLimit && !std::isnan(sm.slope[i]))
            ++i;
        std::size_t e = i;
        if (e - b < 2)
            continue;
        // From where the speed has left the stretch's highest by a little, to where it is
        // next to rest or at its lowest.
        std::size_t high = b;
        for (std::size_t k = b; k < e; ++k)
            if (sm.rpm[k] > sm.rpm[high])
                high = k;
        std::size_t begin = high;
        while (begin < e && sm.rpm[begin] > sm.rpm[high] - tolerance)
            ++begin;
        std::size_t end = begin;
        std::size_t low = begin;
        while (end < e && sm.rpm[end] > 0.03 * topRpm) {
            if (sm.rpm[end] < sm.rpm[low])
                low = end;
            ++end;
        }
        end = std::min(end, low + 1);
        if (begin < end && sm.rpm[begin] - sm.rpm[end - 1] > bestFall) {
            bestFall = sm.rpm[begin] - sm.rpm[end - 1];
            best = {begin, end};
        }
    }
    return best;
}

// a + b w + c w^2 by least squares on the coast's loss torque -I dw/dt, leaving out the samples
// within a window of the coast's ends (where the fit straddles the throttle cut or the stop)
// and the uncertain ones. Quadratic when the coast spans at least half the top speed, else
// linear; a fit that would make the losses drive the flywheel somewhere in 0 .. top speed is
// lowered in order.
LossFit fitLosses(const Smoothing& sm, Segment coast, double inertia, double topRpm,
                  double spacing) {
    LossFit fit;
    fit.note = "no usable coast-down";
    if (coast.empty() || !(inertia > 0))
        return fit;
    const std::size_t skip = static_cast<std::size_t>(sm.points);
    std::vector<double> w, loss;
    for (std::size_t i = coast.begin + std::min(skip, coast.size()); i + skip < coast.end; ++i) {
        if (sm.uncertain[i] || std::isnan(sm.slope[i]))
            continue;
        w.push_back(sm.rpm[i] * kRadPerSecPerRpm);
        loss.push_back(-inertia * sm.slope[i] * kRadPerSecPerRpm);
    }
    const double topW = topRpm * kRadPerSecPerRpm;
    if (w.size() < 20 || static_cast<double>(w.size()) * spacing < 0.5)
        return fit;
    auto [lowest, highest] = std::minmax_element(w.begin(), w.end());
    const double span = (*highest - *lowest) / topW;
    if (span < 0.2)
        return fit;
    double maxLoss = *std::max_element(loss.begin(), loss.end());
    for (int order = span >= 0.5 ? 2 : 1; order >= 0; --order) {
        auto beta = fitPolynomial(w.data(), loss.data(), w.size(), 0.0, topW, order);
        if (!beta)
            continue;
        LossFit candidate;
        candidate.valid = true;
        candidate.a = (*beta)[0];
        candidate.b = (*beta)[1] / topW;
        candidate.c = (*beta)[2] / (topW * topW);
        bool drives = false;
        for (int k = 0; k <= 50; ++k)
            drives = drives || candidate.torqueNm(topW * k / 50.0) < -0.02 * std::abs(maxLoss);
        if (drives)
            continue;
        // The fit's own uncertainty from its residuals; neighbouring residuals share a window, so
        // a window's worth of them counts as one.
        double squares = 0;
        for (std::size_t k = 0; k < w.size(); ++k)
            squares += std::pow(loss[k] - candidate.torqueNm(w[k]), 2);
        const double effective =
            std::max(1.0, static_cast<double>(w.size()) / static_cast<double>(sm.points));
        const double rms = std::sqrt(squares / static_cast<double>(w.size()));
        candidate.u95Nm = 1.96 * rms * std::sqrt((order + 1) / effective);
        return candidate;
    }
    return fit;
}

// Peaks over the pull (the curves hold the samples from `off` on), on its certain samples when
// it has any. The efficiency is a ratio that magnifies the torque's error where either side is
// small, so its peak is taken only where the input is at least a tenth of the pull's most and
// the torque at least half its peak (towards the no-load speed the torque is a few of the
// speed's steps per window, and the ratio with the rundown losses added climbs towards the back
// EMF over the bus voltage); a value above 100 % is no measurement and counted in `over100`.
Peaks peaksOf(const Curves& c, std::size_t off, Segment pull, const std::vector<double>& torque,
              const std::vector<double>& power, const std::vector<double>& efficiency,
              std::size_t* powerAt = nullptr, std::size_t* torqueAt = nullptr,
              std::size_t* over100 = nullptr, double* highest = nullptr) {
    Peaks p;
    bool anyCertain = false;
    double maxInput = 0;
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        anyCertain = anyCertain || !c.uncertain[i - off];
        maxInput = std::max(maxInput, c.inputPowerW[i - off]);
    }
    bool haveTorque = false, havePower = false, haveEfficiency = false;
    auto counted = [&](std::size_t i) {
        return !(anyCertain && c.uncertain[i - off]) && !std::isnan(torque[i - off]);
    };
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        if (!counted(i))
            continue;
        const std::size_t k = i - off;
        if (!haveTorque || torque[k] > p.torqueMNm) {
            haveTorque = true;
            p.torqueMNm = torque[k];
            p.torqueRpm = c.smoothRpm[k];
            if (torqueAt)
                *torqueAt = i;
        }
        if (!havePower || power[k] > p.powerW) {
            havePower = true;
            p.powerW = power[k];
            p.powerRpm = c.smoothRpm[k];
            p.voltsAtPeakPower = c.volts[k];
            if (powerAt)
                *powerAt = i;
        }
    }
    if (!haveTorque)
        return p;
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        const std::size_t k = i - off;
        if (!counted(i) || std::isnan(efficiency[k]) || !(c.inputPowerW[k] >= 0.1 * maxInput) ||
            !(torque[k] >= 0.5 * p.torqueMNm))
            continue;
        if (highest)
            *highest = std::max(*highest, efficiency[k]);
        if (efficiency[k] > 100.0) {
            if (over100)
                ++*over100;
            continue;
        }
        if (!haveEfficiency || efficiency[k] > p.efficiencyPct) {
            haveEfficiency = true;
            p.efficiencyPct = efficiency[k];
            p.efficiencyRpm = c.smoothRpm[k];
        }
    }
    if (!haveEfficiency)
        p.efficiencyPct = p.efficiencyRpm = kNaN;
    return p;
}

// The efficiency curve where it is measured (the rule of peaksOf with the main pull's most input
// and peak torque), NaN elsewhere and wherever it would pass 100 %.
void maskEfficiency(std::vector<double>& efficiency, const std::vector<double>& torque,
                    const std::vector<double>& input, double maxInput, double peakTorque) {
    for (std::size_t k = 0; k < efficiency.size(); ++k)
        if (!(input[k] >= 0.1 * maxInput) || !(torque[k] >= 0.5 * peakTorque) ||
            !(efficiency[k] <= 100.0))
            efficiency[k] = kNaN;
}

std::string windowText(double ms) {
    std::ostringstream out;
    out.precision(10);
    out << ms;
    return out.str();
}

std::string rounded(double v, int decimals) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << v;
    return out.str();
}

// The rise's mechanical time constant and climb, read off a smoothing over the pull: at full
// throttle a DC motor's torque falls about linearly with the speed, so the speed approaches its
// top as a first-order system and (top - w) / (dw/dt) is its time constant. Taken after the
// steepest climb (before it the throttle still ramps), as the lower quartile (the throttle's end
// has the tightest bend); the climb where the power peaks (speed times climb at its most).
struct Rise {
    double tauS = kNaN;
    double climbRpmPerS = kNaN;
};

Rise riseOf(const Smoothing& sm, Segment pull, double topRpm, double step) {
    Rise r;
    if (pull.empty())
        return r;
    std::size_t steepest = pull.end, powerAt = pull.end;
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        if (std::isnan(sm.slope[i]))
            continue;
        if (steepest == pull.end || sm.slope[i] > sm.slope[steepest])
            steepest = i;
        if (powerAt == pull.end ||
            sm.slope[i] * sm.rpm[i] > sm.slope[powerAt] * sm.rpm[powerAt])
            powerAt = i;
    }
    if (steepest == pull.end || !(sm.slope[steepest] > 0))
        return r;
    std::vector<double> taus;
    for (std::size_t i = steepest; i < pull.end; ++i)
        if (sm.slope[i] > 0 && sm.rpm[i] < topRpm - 2.0 * step)
            taus.push_back((topRpm - sm.rpm[i]) / sm.slope[i]);
    if (taus.empty())
        taus.push_back(std::max(topRpm - sm.rpm[steepest], step) / sm.slope[steepest]);
    auto q = taus.begin() + static_cast<std::ptrdiff_t>(taus.size() / 4);
    std::nth_element(taus.begin(), q, taus.end());
    r.tauS = *q;
    r.climbRpmPerS = sm.slope[powerAt] > 0 ? sm.slope[powerAt] : sm.slope[steepest];
    return r;
}

// The fits' index range around the run's main rise, read off the centreline: from where it
// last stood below a tenth of its top before reaching nine tenths, to the top; and the rise's
// duration between the two.
struct RiseRange {
    std::size_t from = 0, to = 0;
    double riseS = 0;
};

RiseRange mainRise(const Prepared& p) {
    RiseRange r;
    if (p.yk.empty())
        return r;
    const auto top = std::max_element(p.yk.begin(), p.yk.end());
    const std::size_t iTop = static_cast<std::size_t>(top - p.yk.begin());
    std::size_t j = 0;
    while (j < iTop && p.yk[j] < 0.9 * *top)
        ++j;
    std::size_t i = j;
    while (i > 0 && p.yk[i - 1] > 0.1 * *top)
        --i;
    r.riseS = p.tk[j] - p.tk[i];
    r.from = i;
    r.to = iTop + 1;
    return r;
}

} // namespace

const char* sourceName(Source source) {
    switch (source) {
    case Source::Mechanical:
        return "mechanical";
    case Source::Electrical:
        return "electrical";
    case Source::Combined:
        return "combined";
    }
    return "mechanical";
}

std::string methodText(const Options& options) {
    std::string text = "step-crossing derivative, order " + std::to_string(options.order) + ", ";
    if (!(options.windowMs > 0))
        return text + "window chosen by each run";
    return text + windowText(options.windowMs) + " ms window" +
           (options.windowChosen ? " (chosen by the run)" : "");
}

namespace {

struct Chosen {
    int points = 0;
    Rise rise;
};

// The run's own window: a pilot smoothing over the main rise (an eighth of its duration), the
// pull and its time constant and climb from that, the window that balances the slope's noise
// from the speed's steps against its bias on the rise's bend (speed_steps.h), and once more
// from that window.
Chosen chooseWindow(const RunData& run, const Prepared& p, int order) {
    Chosen c;
    const RiseRange range = mainRise(p);
    const double h = p.spacing;
    int points = windowPointsOf(range.riseS * 1000.0 / 8.0, h, nullptr);
    c.points = points;
    for (int pass = 0; pass < 3; ++pass) {
        const std::size_t margin = 2 * static_cast<std::size_t>(points);
        const Smoothing sm =
            fitSpeed(p, run.samples.size(), points, order,
                     range.from > margin ? range.from - margin : 0, range.to + margin);
        double topRpm = 0;
        const Segment pull = endAtPlateau(run, sm, findPull(sm, p.step, topRpm), p.step);
        const Rise rise = riseOf(sm, pull, topRpm, p.step);
        c.rise = rise;
        const double best = bestWindow(rise.tauS, rise.climbRpmPerS, std::max(p.step, 1.0), h);
        if (std::isnan(best))
            return c;
        if (pass == 2)
            break;
        points = windowPointsOf(best * 1000.0, h, nullptr);
        c.points = points;
    }
    return c;
}

// The corrected torque in proportion to the current over a pull's full-throttle part: there
// the battery current is the motor's, and the motor's torque is Kt I. Fitted by least squares,
// T = alpha + beta I, on the smoothed mechanical torque from half a window past the throttle's
// end (the highest current of the pull: the current rises with the throttle's ramp and falls
// with the speed after it) to the pull's end: the current, logged every sample without a
// derivative, then carries the torque's shape (no rounding at the bend, none of the speed's
// steps) and the flywheel its scale.
struct CurrentLine {
    double alpha = 0, beta = 0;
    double varAlpha = 0, varBeta = 0, covAlphaBeta = 0;
    double ampsStep = 0.1;
    double at(double amps) const { return alpha + beta * amps; }
    double sigmaAt(double amps) const {
        const double v = varAlpha + amps * amps * varBeta + 2.0 * amps * covAlphaBeta +
                         beta * beta * ampsStep * ampsStep / 12.0;
        return std::sqrt(std::max(0.0, v));
    }
};

std::optional<CurrentLine> currentLine(const Curves& c, std::size_t off, std::size_t from,
                                       std::size_t end, const Smoothing& sm, double gain) {
    double s1 = 0, sx = 0, sxx = 0, sy = 0, sxy = 0, syy = 0;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (std::size_t i = from; i < end; ++i) {
        const std::size_t k = i - off;
        if (c.uncertain[k] || std::isnan(c.torqueMNm[k]))
            continue;
        const double x = c.amps[k];
        const double y = c.torqueMNm[k] - (1.0 - 1.0 / gain) * c.accelTorqueMNm[k];
        s1 += 1;
        sx += x;
        sxx += x * x;
        sy += y;
        sxy += x * y;
        syy += y * y;
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    }
    const double effective = s1 / std::max(1.0, (sm.points + 1) / 2.0);
    if (s1 < 6 || effective < 3.0 || !(hi > 0) || hi - lo < 0.2 * hi)
        return std::nullopt;
    const double det = s1 * sxx - sx * sx;
    if (!(det > 0))
        return std::nullopt;
    CurrentLine line;
    line.beta = (s1 * sxy - sx * sy) / det;
    line.alpha = (sy - line.beta * sx) / s1;
    if (!(line.beta > 0))
        return std::nullopt;
    const double rss = std::max(0.0, syy - line.alpha * sy - line.beta * sxy);
    // Neighbouring samples share a smoothing window: s1 / effective of them count as one.
    const double variance = rss / std::max(1.0, s1 - 2.0) * s1 / effective;
    line.varBeta = variance * s1 / det;
    line.varAlpha = variance * sxx / det;
    line.covAlphaBeta = -variance * sx / det;
    return line;
}

// The pull's figures from the throttle's end on carried by the current (CurrentLine) where it
// varies enough to fit; the curves take these values. `from` is the first sample they hold for.
struct Carried {
    std::optional<CurrentLine> amps;
    std::size_t from = 0;
};

Carried carryPull(Curves& c, std::size_t off, Segment pull, const Smoothing& sm,
                  const LossFit& loss, bool corrected, double tauS,
                  const std::optional<CurrentLine>& response,
                  std::span<const std::uint8_t> fullThrottle) {
    Carried out;
    out.from = pull.end;
    if (pull.empty())
        return out;
    const std::size_t reach = static_cast<std::size_t>(sm.points / 2) + 1;
    std::size_t peakAmps = pull.begin;
    for (std::size_t i = pull.begin; i < pull.end; ++i)
        if (c.amps[i - off] > c.amps[peakAmps - off])
            peakAmps = i;
    // The window's slope of a first-order rise e^(-t/tau) over +-h is the true slope times
    // 3 (x cosh x - sinh x) / x^3, x = h / tau: taken out of the mechanical torque it is fitted on.
    double gain = 1.0;
    if (tauS > 0) {
        const double x = (sm.points - 1) / 2.0 * sm.spacing / tauS;
        gain = x > 1e-3 ? 3.0 * (x * std::cosh(x) - std::sinh(x)) / (x * x * x) : 1.0;
    }
    // The climb's response holds where the logged current is the motor's: at full throttle
    // after the highest current, every sample (a dip of the throttle in the pull, or a pull at
    // part throttle in a run that also holds a full one, keeps the fitted line's scale).
    bool responseHolds = response.has_value() && fullThrottle.size() >= pull.end;
    for (std::size_t i = peakAmps + 1; responseHolds && i < pull.end; ++i)
        responseHolds = fullThrottle[i] != 0;
    if (responseHolds) {
        out.amps = response;
    } else {
        out.amps = currentLine(c, off, peakAmps + reach, pull.end, sm, gain);
        if (!out.amps)
            return out;
    }
    out.from = peakAmps;
    for (std::size_t i = out.from; i < pull.end; ++i) {
        const std::size_t k = i - off;
        const double r = c.smoothRpm[k];
        const double w = std::max(0.0, r) * kRadPerSecPerRpm;
        const double lossMNm = corrected && w > 0 ? loss.torqueNm(w) * 1000.0 : 0.0;
        c.torqueMNm[k] = out.amps->at(c.amps[k]);
        c.accelTorqueMNm[k] = c.torqueMNm[k] - lossMNm;
        c.outputPowerW[k] = c.torqueMNm[k] / 1000.0 * w;
        c.uncorrectedPowerW[k] = c.accelTorqueMNm[k] / 1000.0 * w;
        const double input = c.inputPowerW[k];
        c.efficiencyPct[k] = input > 0 ? c.outputPowerW[k] / input * 100.0 : kNaN;
        c.uncorrectedEfficiencyPct[k] = input > 0 ? c.uncorrectedPowerW[k] / input * 100.0 : kNaN;
    }
    return out;
}

// The half-width of the 95 % interval of a peak at sample i: the slope's noise from the speed's
// steps and its bias on the rise's bend (at the window used), the fitted losses' own interval,
// and the speed's level (a step's width, uniform) that the power is the product with.
struct PeakUncertainty {
    double powerW = kNaN;
    double torqueMNm = kNaN;
};

PeakUncertainty peakU95(const Curves& c, std::size_t off, std::size_t i, const Smoothing& sm,
                        const Rise& rise, double step, const LossFit& loss, bool corrected,
                        const Carried& carried) {
    PeakUncertainty u;
    const std::size_t k = i - off;
    const double windowS = (sm.points - 1) * sm.spacing;
    const WindowError e =
        windowError(windowS, rise.tauS, sm.slope[i], std::max(step, 1.0), sm.spacing);
    if (std::isnan(e.noise))
        return u;
    const double rpm = std::max(c.smoothRpm[k], step);
    double accelSigma = std::abs(c.accelTorqueMNm[k]) * std::hypot(e.noise, e.bias);
    if (i >= carried.from && carried.amps)
        accelSigma = std::hypot(carried.amps->sigmaAt(c.amps[k]),
                                std::abs(c.accelTorqueMNm[k]) * e.bias);

    const double lossSigma = corrected && loss.valid ? loss.u95Nm / 1.96 * 1000.0 : 0.0;
    const double torqueSigma = std::hypot(accelSigma, lossSigma);
    const double w = rpm * kRadPerSecPerRpm;
    // The speed's level at the peak, the smoothed centreline's value: a local quadratic's value
    // at its centre has 9/4 of the variance of a mean over its window; the knots' noise times
    // spacing as for the slope's (speed_steps.h), a fast climb's knots counted as the counts
    // they share (each uniform over a step).
    const double climb = std::abs(sm.slope[i]);
    const double noiseSpacing = std::min(climb * sm.spacing * sm.spacing * step / 12.0,
                                         step * step * sm.spacing / 12.0);
    const double levelSigma =
        windowS > 0 ? 1.5 * std::sqrt(noiseSpacing / windowS) / rpm : step / std::sqrt(12.0) / rpm;
    const double power = corrected ? c.outputPowerW[k] : c.uncorrectedPowerW[k];
    u.torqueMNm = 1.96 * torqueSigma;
    u.powerW = 1.96 * std::hypot(torqueSigma / 1000.0 * w, power * levelSigma);
    return u;
}

// The estimate at sample i before any current carries it: the flywheel's acceleration torque
// from the smoothed speed's slope, the fitted rundown losses added where corrected (they act
// only while the flywheel turns), the powers and the input.
struct SampleEstimate {
    double accelTorqueMNm = 0, torqueMNm = 0;
    double outputPowerW = 0, uncorrectedPowerW = 0, inputPowerW = 0;
};

SampleEstimate estimateAt(const Sample& x, const Smoothing& sm, std::size_t i, double inertia,
                          const LossFit& loss, bool corrected) {
    SampleEstimate e;
    const double w = std::max(0.0, sm.rpm[i]) * kRadPerSecPerRpm;
    e.accelTorqueMNm = inertia * sm.slope[i] * kRadPerSecPerRpm * 1000.0;
    const double lossMNm = corrected && w > 0 ? loss.torqueNm(w) * 1000.0 : 0.0;
    e.torqueMNm = e.accelTorqueMNm + lossMNm;
    e.outputPowerW = e.torqueMNm / 1000.0 * w;
    e.uncorrectedPowerW = e.accelTorqueMNm / 1000.0 * w;
    e.inputPowerW = x.volts * x.amps;
    return e;
}

// The curves over the samples [begin, end) of the run.
Curves curvesOver(const RunData& run, const Smoothing& sm, std::size_t begin, std::size_t end,
                  double inertia, const LossFit& loss, bool corrected) {
    const std::vector<Sample>& s = run.samples;
    const std::size_t cn = end - begin;
    Curves c;
    c.first = begin;
    c.timeS.resize(cn);
    c.rpm.resize(cn);
    c.volts.resize(cn);
    c.amps.resize(cn);
    c.smoothRpm.resize(cn);
    c.uncertain.resize(cn);
    c.accelTorqueMNm.resize(cn);
    c.torqueMNm.resize(cn);
    c.outputPowerW.resize(cn);
    c.uncorrectedPowerW.resize(cn);
    c.inputPowerW.resize(cn);
    c.efficiencyPct.resize(cn);
    c.uncorrectedEfficiencyPct.resize(cn);
    for (std::size_t k = 0; k < cn; ++k) {
        const std::size_t i = begin + k;
        c.timeS[k] = s[i].timeS;
        c.rpm[k] = s[i].rpm;
        c.volts[k] = s[i].volts;
        c.amps[k] = s[i].amps;
        c.smoothRpm[k] = sm.rpm[i];
        c.uncertain[k] = sm.uncertain[i];
        const SampleEstimate e = estimateAt(s[i], sm, i, inertia, loss, corrected);
        c.accelTorqueMNm[k] = e.accelTorqueMNm;
        c.torqueMNm[k] = e.torqueMNm;
        c.outputPowerW[k] = e.outputPowerW;
        c.uncorrectedPowerW[k] = e.uncorrectedPowerW;
        c.inputPowerW[k] = e.inputPowerW;
        c.efficiencyPct[k] = e.inputPowerW > 0 ? e.outputPowerW / e.inputPowerW * 100.0 : kNaN;
        c.uncorrectedEfficiencyPct[k] =
            e.inputPowerW > 0 ? e.uncorrectedPowerW / e.inputPowerW * 100.0 : kNaN;
    }
    return c;
}

// The highest torque and power over a pull that the estimator's own pull does not touch, on its
// certain samples (all of them when none is).
Peaks peaksOver(const RunData& run, const Smoothing& sm, Segment pull, double inertia,
                const LossFit& loss, bool corrected) {
    Peaks p;
    bool anyCertain = false;
    for (std::size_t i = pull.begin; i < pull.end; ++i)
        anyCertain = anyCertain || !sm.uncertain[i];
    bool first = true;
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        if (anyCertain && sm.uncertain[i])
            continue;
        const SampleEstimate e = estimateAt(run.samples[i], sm, i, inertia, loss, corrected);
        if (!std::isfinite(e.outputPowerW) || !std::isfinite(e.torqueMNm))
            continue;
        if (first || e.torqueMNm > p.torqueMNm) {
            p.torqueMNm = e.torqueMNm;
            p.torqueRpm = sm.rpm[i];
        }
        if (first || e.outputPowerW > p.powerW) {
            p.powerW = e.outputPowerW;
            p.powerRpm = sm.rpm[i];
            p.voltsAtPeakPower = run.samples[i].volts;
        }
        first = false;
    }
    return p;
}

bool overlaps(Segment a, Segment b) {
    return !a.empty() && !b.empty() && a.begin < b.end && b.begin < a.end;
}

// The segmentation's codes: where the segmentation speaks, its warnings replace the estimator's.
bool segmentationCode(const Warning& w) {
    static const char* const kCodes[] = {
        "no_pull",          "no_full_throttle_pull",         "partial_throttle",
        "pull_cut_short",   "several_pulls",                 "throttle_limited",
        "no_coast",         "coast_too_short",               "not_identifiable",
        "electrical_mechanical_mismatch"};
    return std::any_of(std::begin(kCodes), std::end(kCodes),
                       [&](const char* code) { return w.code == code; });
}

} // namespace

Analysis analyse(const RunData& run, const Options& options) {
    if (options.order < 2 || options.order > 3)
        throw AnalysisError("smoothing order " + std::to_string(options.order) +
                            ": order 2 or 3 is offered");
    if (std::isnan(options.windowMs) || options.windowMs < 0 || !std::isfinite(options.windowMs))
        throw AnalysisError("smoothing window of " + number(options.windowMs) +
                            " ms: it must be more than 0 ms (or 0 for the run's own choice)");
    const std::vector<Sample>& s = run.samples;
    const std::string name = run.label.empty() ? run.source.string() : run.label;
    {
        std::size_t distinct = s.empty() ? 0 : 1;
        for (std::size_t i = 1; i < s.size(); ++i)
            distinct += s[i].timeS != s[i - 1].timeS ? 1 : 0;
        if (distinct < static_cast<std::size_t>(options.order) + 1)
            throw AnalysisError(name + ": " + std::to_string(s.size()) + " record(s) at " +
                                std::to_string(distinct) +
                                " run time(s), too few to analyse (at least " +
                                std::to_string(options.order + 1) + " run times are needed)");
    }

    Analysis a;
    a.options = options;
    a.notes = run.warnings;
    a.samplesFile = run.samplesFile;
    a.flywheel = run.flywheel;
    const std::size_t n = s.size();
    a.samples = n;
    // The pulls, the coast, the motor's constants and what is full throttle, from the raw
    // samples (its passes' own memory is let go before the smoothing's is taken).
    const Segmentation seg = segmentRun(run);
    Smoothing sm;
    Rise rise;
    double step = 0;
    {
        const Prepared prepared = prepareSpeed(run, !options.localOnly, a.notes);
        step = prepared.step;
        const Chosen chosen = chooseWindow(run, prepared, options.order);
        int points = chosen.points;
        if (options.windowMs > 0) {
            points = windowPointsOf(options.windowMs, prepared.spacing, &a.notes);
        } else {
            a.options.windowMs = (points - 1) * prepared.spacing * 1000.0;
            a.options.windowChosen = true;
        }
        sm = fitSpeed(prepared, n, points, options.order);
        rise = chosen.rise;
    }
    a.sampleSpacingS = sm.spacing;
    a.windowPoints = sm.points;
    a.timeConstantS = rise.tauS;
    a.climbRpmPerS = rise.climbRpmPerS;

    // The estimator's pull is looked for between the neighbours of the segmentation's main pull
    // (the full-throttle pull with the highest electrical peak power), so that the figures
    // given for the main pull are its own where a run holds several.
    Segment within{0, n};
    if (seg.mainPull < seg.pulls.size()) {
        if (seg.mainPull > 0)
            within.begin = seg.pulls[seg.mainPull - 1].samples.end;
        if (seg.mainPull + 1 < seg.pulls.size())
            within.end = seg.pulls[seg.mainPull + 1].samples.begin;
    }
    double topRpm = 0;
    a.pull = endAtPlateau(run, sm, findPull(sm, step, topRpm, within), step);
    if (a.pull.empty())
        a.notes.push_back("no pull: the speed never rises");
    a.coast = findCoast(run, sm, a.pull, topRpm);
    const double inertia = run.flywheel.inertia();
    a.loss = fitLosses(sm, a.coast, inertia, topRpm, sm.spacing);
    a.corrected = options.correction && a.loss.valid;
    if (options.correction && !a.loss.valid)
        a.notes.push_back(a.loss.note + ": the curves are not corrected for rundown losses");

    // The estimator's own pull: the one rise found on the smoothed speed.
    if (!a.pull.empty()) {
        Pull pull;
        pull.samples = a.pull;
        pull.startS = s[a.pull.begin].timeS;
        pull.endS = s[a.pull.end - 1].timeS;
        pull.fullThrottle = true;
        a.pulls.push_back(pull);
        a.mainPull = 0;
    } else {
        a.mainPull = 0;
        a.warnings.push_back({"no_pull", "no pull: the speed never rises"});
    }
    if (a.coast.empty())
        a.warnings.push_back(
            {"no_coast", "no coast-down after the pull: the figures are not corrected for the "
                         "rundown losses"});
    else if (!a.loss.valid)
        a.warnings.push_back({"coast_too_short",
                              "the coast-down is too short to fit the rundown losses on: the "
                              "figures are not corrected for them"});

    // The curves: over the whole run when wanted, else over the estimator's pull alone (its
    // current-carried part, its peaks and their intervals need them).
    const bool wholeCurves = options.curves && !options.curvesOverPull;
    const std::size_t cb = wholeCurves ? 0 : a.pull.begin;
    const std::size_t ce = wholeCurves ? n : std::max(a.pull.begin, a.pull.end);
    Curves c = curvesOver(run, sm, cb, ce, inertia, a.loss, a.corrected);

    // The corrected torque at full throttle is J (dw/dt + lambda) = J beta I: with the
    // climb's response beta = Kt / J (no derivative, see no_load_current.h) it is the current
    // times the set inertia's J beta, the scale the smoothed derivative gives less closely where
    // the pull is a few speed steps or a few time constants of the window long.
    std::optional<CurrentLine> response;
    if (a.corrected && std::isfinite(seg.rpmPerAs) && std::isfinite(seg.rpmPerAsU95)) {
        CurrentLine r;
        r.beta = inertia * seg.rpmPerAs * kRadPerSecPerRpm * 1000.0;
        r.varBeta = std::pow(inertia * seg.rpmPerAsU95 / 2.0 * kRadPerSecPerRpm * 1000.0, 2);
        r.ampsStep = seg.currentStep;
        response = r;
    }
    std::size_t over100 = 0;
    double highestEfficiency = 0;
    std::size_t mainPowerAt = n;
    for (Pull& pull : a.pulls) {
        PullPeaks& pp = pull.peaks;
        const Carried carried = options.localOnly ? Carried{std::nullopt, pull.samples.end}
                                                  : carryPull(c, cb, pull.samples, sm, a.loss,
                                                              a.corrected, rise.tauS, response,
                                                              seg.fullThrottle);
        std::size_t powerAt = pull.samples.begin, torqueAt = pull.samples.begin;
        const bool isMain = &pull == &a.pulls[a.mainPull];
        pp.peaks = peaksOf(c, cb, pull.samples, c.torqueMNm, c.outputPowerW, c.efficiencyPct,
                           &powerAt, &torqueAt, isMain ? &over100 : nullptr,
                           isMain ? &highestEfficiency : nullptr);
        const Peaks flywheel =
            peaksOf(c, cb, pull.samples, c.accelTorqueMNm, c.uncorrectedPowerW,
                    c.uncorrectedEfficiencyPct, nullptr, nullptr, isMain ? &over100 : nullptr,
                    isMain ? &highestEfficiency : nullptr);
        pp.peaks.noLoadRpm = topRpm;
        pp.flywheelEfficiencyPct = flywheel.efficiencyPct;
        pp.flywheelEfficiencyRpm = flywheel.efficiencyRpm;
        if (a.corrected) {
            pp.airgapEfficiencyPct = pp.peaks.efficiencyPct;
            pp.airgapEfficiencyRpm = pp.peaks.efficiencyRpm;
        }
        pp.powerU95W =
            peakU95(c, cb, powerAt, sm, rise, step, a.loss, a.corrected, carried).powerW;
        pp.torqueU95MNm =
            peakU95(c, cb, torqueAt, sm, rise, step, a.loss, a.corrected, carried).torqueMNm;
        if (carried.amps && powerAt >= carried.from)
            pp.powerSource = Source::Combined;
        if (carried.amps && torqueAt >= carried.from)
            pp.torqueSource = Source::Combined;
        if (isMain) {
            mainPowerAt = powerAt;
            a.peaks = pp.peaks;
            a.uncorrectedPeaks = flywheel;
            a.uncorrectedPeaks.noLoadRpm = topRpm;
            a.mainPeaks = pp;
            // A gap in the run times inside the window of the peak power that the smoothing
            // does not reach across (a lost frame or two it fits over), also just past the
            // pull's end: a pause that cuts the climb ends the pull there, and the peak may lie
            // in it.
            const double reach = (sm.points - 1) / 2.0 * sm.spacing + sm.spacing;
            const double at = s[powerAt].timeS;
            for (std::size_t i = pull.samples.begin; i + 1 < n && s[i].timeS <= at + reach;
                 ++i) {
                const double dt = s[i + 1].timeS - s[i].timeS;
                if (dt > 3.0 * sm.spacing && s[i + 1].timeS >= at - reach &&
                    s[i].timeS <= at + reach) {
                    a.warnings.push_back(
                        {"gap_at_peak", "the run times skip " + rounded(dt, 2) + " s after " +
                                            rounded(s[i].timeS, 2) +
                                            " s, inside the smoothing of the peak power at " +
                                            rounded(pp.peaks.powerRpm, 0) +
                                            " RPM: the peak is less certain"});
                    break;
                }
            }
        }
    }
    if (over100 > 0)
        a.warnings.push_back(
            {"implausible", "the efficiency comes out above 100 % (up to " +
                                rounded(highestEfficiency, 0) + " %) at " +
                                std::to_string(over100) +
                                " sample(s) of the pull: the flywheel's radius and weight or "
                                "the current look wrong; those samples are left out"});
    if (const Pull* m = a.main(); m && m->peaks.peaks.powerW > 0 &&
                                  m->peaks.powerU95W > 0.1 * m->peaks.peaks.powerW)
        a.warnings.push_back({"implausible", "the peak power is uncertain by \u00b1" +
                                                 rounded(m->peaks.powerU95W /
                                                             m->peaks.peaks.powerW * 100.0,
                                                         0) +
                                                 " %: the pull is too short or too coarse in "
                                                 "the speed's steps to measure it better"});
    if (a.pulls.empty()) {
        a.peaks.noLoadRpm = a.uncorrectedPeaks.noLoadRpm = topRpm;
        a.mainPull = 0;
    }

    double maxInput = 0;
    for (std::size_t i = a.pull.begin; i < a.pull.end; ++i)
        maxInput = std::max(maxInput, s[i].volts * s[i].amps);
    maskEfficiency(c.efficiencyPct, c.torqueMNm, c.inputPowerW, maxInput, a.peaks.torqueMNm);
    maskEfficiency(c.uncorrectedEfficiencyPct, c.accelTorqueMNm, c.inputPowerW, maxInput,
                   a.uncorrectedPeaks.torqueMNm);

    // The segmentation's pulls replace the estimator's one: the pull it lies in takes its peaks
    // and intervals, every other pull the highest torque and power of its own samples; the main
    // pull is the full-throttle pull with the highest peak power: the segmentation's (its
    // electrical peak power, the same measure for every pull), which the estimator's pull lies
    // in, else the highest of these peaks.
    a.motor = seg.motor;
    a.pulls = seg.pulls;
    std::size_t main = a.pulls.size();
    for (std::size_t k = 0; k < a.pulls.size(); ++k) {
        Pull& p = a.pulls[k];
        if (overlaps(p.samples, a.pull)) {
            p.peaks = a.mainPeaks;
            p.peaks.peaks = a.peaks;
        } else {
            p.peaks.peaks = peaksOver(run, sm, p.samples, inertia, a.loss, a.corrected);
        }
        if (p.fullThrottle &&
            (main == a.pulls.size() || p.peaks.peaks.powerW > a.pulls[main].peaks.peaks.powerW))
            main = k;
    }
    if (seg.mainPull < a.pulls.size() && overlaps(a.pulls[seg.mainPull].samples, a.pull))
        main = seg.mainPull;
    a.mainPull = main;
    a.warnings.erase(std::remove_if(a.warnings.begin(), a.warnings.end(), segmentationCode),
                     a.warnings.end());
    a.warnings.insert(a.warnings.end(), seg.warnings.begin(), seg.warnings.end());
    // The peak power taken where the throttle was not yet full (the throttle opened slowly, or
    // dropped on the way and opened again near the speed of the motor's most power): the
    // figure is the throttle's, below the motor's. A sample off the envelope next to one on it
    // is the speed's noise, so the samples either side count too.
    const bool throttleKnown = seg.motor.fitted && seg.motor.kvRpmPerV.identifiable;
    if (throttleKnown && mainPowerAt < n && main < a.pulls.size() &&
        overlaps(a.pulls[main].samples, a.pull) &&
        std::none_of(a.warnings.begin(), a.warnings.end(),
                     [](const Warning& w) { return w.code == "throttle_limited"; })) {
        const std::size_t from = mainPowerAt > 0 ? mainPowerAt - 1 : 0;
        const std::size_t to = std::min(n, mainPowerAt + 2);
        bool full = false;
        for (std::size_t i = from; i < to; ++i)
            full = full || seg.fullThrottle[i] != 0;
        if (!full)
            a.warnings.push_back(
                {"throttle_limited", "the peak power at " + rounded(a.peaks.powerRpm, 0) +
                                         " RPM lies where the throttle was not full: it is the "
                                         "throttle's, below the motor's; open the throttle "
                                         "fully and hold it"});
    }

    // The flywheel check over the main pull's full-throttle samples whose torque is certain:
    // the curves' torque where they hold it (carried by the current there), else the estimate.
    if (main < a.pulls.size()) {
        const Segment m = a.pulls[main].samples;
        std::vector<double> torque(m.size());
        std::vector<std::uint8_t> usable(m.size());
        for (std::size_t i = m.begin; i < m.end; ++i) {
            torque[i - m.begin] =
                i >= cb && i < ce
                    ? c.torqueMNm[i - cb]
                    : estimateAt(s[i], sm, i, inertia, a.loss, a.corrected).torqueMNm;
            usable[i - m.begin] = seg.fullThrottle[i] && !sm.uncertain[i] ? 1 : 0;
        }
        // Three ways to the same ratio: the torque over the pull, the climb's response to the
        // current and the hold at the top (these two need no derivative and no flywheel
        // settings but the inertia compared with). The narrowest interval is the check.
        const CrossCheck checks[] = {
            checkFlywheel(a.motor, run, m, torque, usable, m.begin),
            checkFlywheelResponse(a.motor, seg.rpmPerAs, seg.rpmPerAsU95, inertia),
            checkFlywheelResponse(a.motor, seg.holdRpmPerAs, seg.holdRpmPerAsU95, inertia)};
        for (const CrossCheck& check : checks)
            if (check.checked &&
                (!a.check.checked || check.inertiaRatioU95 < a.check.inertiaRatioU95))
                a.check = check;
        if (a.check.mismatch)
            a.warnings.push_back(mismatchWarning(a.check));
    }
    if (options.curves)
        a.curves = std::move(c);
    applySheet(a, run.sheet);
    return a;
}

Spread peakPowerSpread(std::span<const Peaks> peaks) {
    Spread spread;
    spread.runs = peaks.size();
    if (peaks.empty())
        return spread;
    std::vector<double> powers;
    powers.reserve(peaks.size());
    for (const Peaks& p : peaks)
        powers.push_back(p.powerW);
    const auto [least, most] = std::minmax_element(powers.begin(), powers.end());
    spread.minW = *least;
    spread.maxW = *most;
    // The sample standard deviation: the runs are a sample of what the set-up does.
    const SampleSummary s = summarise(powers);
    spread.meanW = s.mean;
    spread.sdW = s.n > 1 ? s.sd : 0.0;
    spread.cvPct = spread.meanW != 0 ? spread.sdW / std::abs(spread.meanW) * 100.0 : 0.0;
    return spread;
}

bool hasMainPull(const Analysis& a) {
    if (!a.pulls.empty())
        return a.main() != nullptr;
    const auto warned = [&a](const char* code) {
        return std::any_of(a.warnings.begin(), a.warnings.end(),
                           [code](const Warning& w) { return w.code == code; });
    };
    return !a.pull.empty() && !warned("no_pull") && !warned("no_full_throttle_pull");
}

Spread peakPowerSpread(std::span<const Analysis> analyses) {
    std::vector<Peaks> peaks;
    peaks.reserve(analyses.size());
    for (const Analysis& a : analyses)
        peaks.push_back(a.peaks);
    return peakPowerSpread(std::span<const Peaks>(peaks));
}

} // namespace analysis
