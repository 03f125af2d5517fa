// Torque and power of a run from its speed alone: the speed smoothed and differentiated by
// local polynomial fits over time, the flywheel's acceleration torque from that, the pull and
// the coast-down found in the run, the rundown losses fitted on the coast and added back.

#include "analysis/analysis.h"

#include "analysis/savitzky_golay.h"
#include "analysis/segmentation.h"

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

// The speed smoothed and its slope, per sample.
struct Smoothing {
    std::vector<double> rpm;   // smoothed speed, RPM
    std::vector<double> slope; // RPM per second; NaN where no fit exists
    std::vector<std::uint8_t> uncertain;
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

// The smoothing over the run's evenly spaced stretches. Records that repeat the run time of the
// one before are left out of the fits and take its values; the run time going back, or a gap
// wider than half the window, ends a stretch, and no fit reaches across. Inside a stretch a
// missing sample or two leaves the window unevenly spaced: that window is fitted on the samples'
// actual times, which is the same least-squares polynomial the evenly spaced weights give.
Smoothing smoothSpeed(const RunData& run, const Options& options,
                      std::vector<std::string>& warnings) {
    const std::vector<Sample>& s = run.samples;
    const std::size_t n = s.size();
    Smoothing out;
    out.spacing = medianSpacing(s);
    const double h = out.spacing;
    const double eps = 0.01 * h;

    const double halfPoints = std::round(options.windowMs / 1000.0 / (2.0 * h));
    int points = halfPoints > kMaxWindowPoints ? kMaxWindowPoints + 1
                                                : 2 * static_cast<int>(halfPoints) + 1;
    if (points > kMaxWindowPoints) {
        warnings.push_back("the window of " + number(options.windowMs) + " ms is more than " +
                           std::to_string(kMaxWindowPoints) + " samples at this run's " +
                           number(h * 1000.0) + " ms spacing: " +
                           std::to_string(kMaxWindowPoints) + " samples are used");
        points = kMaxWindowPoints;
    }
    if (points < kMinWindowPoints) {
        warnings.push_back("the window of " + number(options.windowMs) + " ms holds fewer than " +
                           std::to_string(kMinWindowPoints) + " samples " + "at this run's " +
                           number(h * 1000.0) + " ms spacing: " +
                           std::to_string(kMinWindowPoints) + " samples are used");
        points = kMinWindowPoints;
    }
    out.points = points;
    const double half = (points - 1) / 2.0 * h;
    const double breakGap = std::max(3.0 * h, half);

    // The samples that enter the fits, and where each sample's fit comes from.
    std::vector<double> tk, yk;
    std::vector<std::size_t> fitOf(n);     // index into tk of the fit each sample takes
    std::vector<std::size_t> stretchStart; // indices into tk where a stretch begins
    std::vector<std::uint32_t> uneven;     // prefix count of spacings other than h in tk
    tk.reserve(n);
    yk.reserve(n);
    uneven.reserve(n);
    std::size_t repeated = 0, gaps = 0, missing = 0, backwards = 0;
    double firstRepeat = 0, longestGap = 0, longestGapAt = 0, firstBack = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!tk.empty()) {
            double dt = s[i].timeS - tk.back();
            if (std::abs(dt) <= eps) {
                if (repeated++ == 0)
                    firstRepeat = s[i].timeS;
                fitOf[i] = tk.size() - 1;
                continue;
            }
            if (dt < 0) {
                if (backwards++ == 0)
                    firstBack = s[i].timeS;
                stretchStart.push_back(tk.size());
            } else if (dt > breakGap) {
                ++gaps;
                if (dt > longestGap) {
                    longestGap = dt;
                    longestGapAt = tk.back();
                }
                stretchStart.push_back(tk.size());
            } else if (dt > 1.5 * h) {
                missing += static_cast<std::size_t>(std::round(dt / h)) - 1;
            }
            bool odd = std::abs(dt - h) > eps;
            uneven.push_back(uneven.back() + (odd ? 1 : 0));
        } else {
            stretchStart.push_back(0);
            uneven.push_back(0);
        }
        fitOf[i] = tk.size();
        tk.push_back(s[i].timeS);
        yk.push_back(s[i].rpm);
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

    const SavitzkyGolayWeights weights(points, options.order);
    std::vector<double> fitRpm(tk.size()), fitSlope(tk.size());
    std::vector<std::uint8_t> fitUncertain(tk.size(), 0);
    stretchStart.push_back(tk.size());
    for (std::size_t st = 0; st + 1 < stretchStart.size(); ++st) {
        const std::size_t b = stretchStart[st], e = stretchStart[st + 1];
        std::size_t lo = b, hi = b;
        for (std::size_t i = b; i < e; ++i) {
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
            if (count == static_cast<std::size_t>(points) && uneven[hi] == uneven[lo]) {
                const int position = static_cast<int>(i - lo);
                const double* wv = weights.value(position);
                const double* ws = weights.slope(position);
                double v = 0, d = 0;
                for (int j = 0; j < points; ++j) {
                    v += wv[j] * yk[lo + j];
                    d += ws[j] * yk[lo + j];
                }
                fitRpm[i] = v;
                fitSlope[i] = d / h;
            } else {
                const int order = std::min<int>(options.order, static_cast<int>(count) - 1);
                std::optional<FitAt> fit;
                if (order >= 1)
                    fit = fitPolynomialAt(&tk[lo], &yk[lo], count, ti, half, order);
                fitRpm[i] = fit ? fit->value : yk[i];
                fitSlope[i] = fit ? fit->slope : kNaN;
                if (order < options.order || !fit)
                    off = true;
            }
            fitUncertain[i] = off ? 1 : 0;
        }
    }

    out.rpm.resize(n);
    out.slope.resize(n);
    out.uncertain.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t k = fitOf[i];
        out.rpm[i] = fitRpm[k];
        out.slope[i] = fitSlope[k];
        out.uncertain[i] = fitUncertain[k] || (i > 0 && fitOf[i - 1] == k);
    }
    return out;
}

// The pull: from where the speed starts rising towards the run's top speed up to where it
// comes within 1 % of it. The run log holds no throttle, so "at or near full throttle" is read
// from the speed: the rise that reaches the top.
Segment findPull(const Smoothing& sm, double& topRpm) {
    const std::size_t n = sm.rpm.size();
    topRpm = 0;
    std::size_t iTop = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isnan(sm.slope[i]) && (iTop == n || sm.rpm[i] > topRpm)) {
            topRpm = sm.rpm[i];
            iTop = i;
        }
    }
    if (iTop == n || topRpm <= 0)
        return {};
    std::size_t end = iTop;
    for (std::size_t i = 0; i <= iTop; ++i) {
        if (!std::isnan(sm.slope[i]) && sm.rpm[i] >= 0.99 * topRpm) {
            end = i;
            break;
        }
    }
    // Back from there while the speed does not rise going back in time (a flat stretch of the
    // speed's steps near the top included), to the valley or the rest before the rise; then
    // forward past the part of it where the speed does not yet climb.
    const double tolerance = 0.002 * topRpm;
    std::size_t start = end;
    while (start > 0 && !std::isnan(sm.slope[start - 1]) &&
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
Segment endAtPlateau(const RunData& run, const Smoothing& sm, Segment pull) {
    const double step = speedStep(run);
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
        if (!drives)
            return candidate;
    }
    return fit;
}

// Peaks over the pull, on its certain samples when it has any. The efficiency is a ratio that
// magnifies the torque's error where either side is small, so it is kept only where the input is
// at least a tenth of the pull's most and the torque at least half its peak, and is NaN
// elsewhere (in the whole run, the coast and the hold at top speed too); its peak is the highest
// kept value. Towards the no-load speed the torque is a few of the speed's 100 RPM steps per
// window while the true efficiency, with the rundown losses added, is over 90 %: measured on
// simulated runs the ratio there went past 100 %, and its peak was 6 to 14 points too high with
// a quarter of the peak torque as the bound.
Peaks peaksOf(const Curves& c, Segment pull, const std::vector<double>& torque,
              const std::vector<double>& power, std::vector<double>& efficiency) {
    Peaks p;
    bool anyCertain = false;
    double maxInput = 0;
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        anyCertain = anyCertain || !c.uncertain[i];
        maxInput = std::max(maxInput, c.inputPowerW[i]);
    }
    bool haveTorque = false, havePower = false, haveEfficiency = false;
    auto counted = [&](std::size_t i) {
        return !(anyCertain && c.uncertain[i]) && !std::isnan(torque[i]);
    };
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        if (!counted(i))
            continue;
        if (!haveTorque || torque[i] > p.torqueMNm) {
            haveTorque = true;
            p.torqueMNm = torque[i];
            p.torqueRpm = c.smoothRpm[i];
        }
        if (!havePower || power[i] > p.powerW) {
            havePower = true;
            p.powerW = power[i];
            p.powerRpm = c.smoothRpm[i];
            p.voltsAtPeakPower = c.volts[i];
        }
    }
    if (!haveTorque)
        return p;
    for (std::size_t i = 0; i < efficiency.size(); ++i)
        if (!(c.inputPowerW[i] >= 0.1 * maxInput) || !(torque[i] >= 0.5 * p.torqueMNm))
            efficiency[i] = kNaN;
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        if (!counted(i) || std::isnan(efficiency[i]))
            continue;
        if (!haveEfficiency || efficiency[i] > p.efficiencyPct) {
            haveEfficiency = true;
            p.efficiencyPct = efficiency[i];
            p.efficiencyRpm = c.smoothRpm[i];
        }
    }
    return p;
}

std::string windowText(double ms) {
    std::ostringstream out;
    out.precision(10);
    out << ms;
    return out.str();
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
    return "Savitzky\u2013Golay derivative, order " + std::to_string(options.order) + ", " +
           windowText(options.windowMs) + " ms window";
}

Analysis analyse(const RunData& run, const Options& options) {
    if (options.order < 2 || options.order > 3)
        throw AnalysisError("smoothing order " + std::to_string(options.order) +
                            ": order 2 or 3 is offered");
    if (!(options.windowMs > 0) || !std::isfinite(options.windowMs))
        throw AnalysisError("smoothing window of " + number(options.windowMs) +
                            " ms: it must be more than 0 ms");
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
    const Smoothing sm = smoothSpeed(run, options, a.notes);
    a.sampleSpacingS = sm.spacing;
    a.windowPoints = sm.points;

    double topRpm = 0;
    a.pull = endAtPlateau(run, sm, findPull(sm, topRpm));
    if (a.pull.empty())
        a.notes.push_back("no pull: the speed never rises");
    a.coast = findCoast(run, sm, a.pull, topRpm);
    const double inertia = run.flywheel.inertia();
    a.loss = fitLosses(sm, a.coast, inertia, topRpm, sm.spacing);
    a.corrected = options.correction && a.loss.valid;
    if (options.correction && !a.loss.valid)
        a.notes.push_back(a.loss.note + ": the curves are not corrected for rundown losses");

    const std::size_t n = s.size();
    Curves& c = a.curves;
    c.timeS.resize(n);
    c.rpm.resize(n);
    c.volts.resize(n);
    c.amps.resize(n);
    c.smoothRpm = sm.rpm;
    c.uncertain = sm.uncertain;
    c.accelTorqueMNm.resize(n);
    c.torqueMNm.resize(n);
    c.outputPowerW.resize(n);
    c.uncorrectedPowerW.resize(n);
    c.inputPowerW.resize(n);
    c.efficiencyPct.resize(n);
    c.uncorrectedEfficiencyPct.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        c.timeS[i] = s[i].timeS;
        c.rpm[i] = s[i].rpm;
        c.volts[i] = s[i].volts;
        c.amps[i] = s[i].amps;
        const double w = std::max(0.0, sm.rpm[i]) * kRadPerSecPerRpm;
        const double accel = inertia * sm.slope[i] * kRadPerSecPerRpm * 1000.0;
        // The losses act only while the flywheel turns.
        const double loss = a.corrected && w > 0 ? a.loss.torqueNm(w) * 1000.0 : 0.0;
        const double input = s[i].volts * s[i].amps;
        c.accelTorqueMNm[i] = accel;
        c.torqueMNm[i] = accel + loss;
        c.outputPowerW[i] = c.torqueMNm[i] / 1000.0 * w;
        c.uncorrectedPowerW[i] = accel / 1000.0 * w;
        c.inputPowerW[i] = input;
        c.efficiencyPct[i] = input != 0 ? c.outputPowerW[i] / input * 100.0 : 0.0;
        c.uncorrectedEfficiencyPct[i] = input != 0 ? c.uncorrectedPowerW[i] / input * 100.0 : 0.0;
    }

    a.peaks = peaksOf(c, a.pull, c.torqueMNm, c.outputPowerW, c.efficiencyPct);
    a.uncorrectedPeaks =
        peaksOf(c, a.pull, c.accelTorqueMNm, c.uncorrectedPowerW, c.uncorrectedEfficiencyPct);
    a.peaks.noLoadRpm = a.uncorrectedPeaks.noLoadRpm = topRpm;
    attachSegmentation(a, run);
    return a;
}

Spread peakPowerSpread(std::span<const Peaks> peaks) {
    Spread spread;
    spread.runs = peaks.size();
    if (peaks.empty())
        return spread;
    double sum = 0;
    spread.minW = spread.maxW = peaks.front().powerW;
    for (const Peaks& p : peaks) {
        sum += p.powerW;
        spread.minW = std::min(spread.minW, p.powerW);
        spread.maxW = std::max(spread.maxW, p.powerW);
    }
    spread.meanW = sum / static_cast<double>(peaks.size());
    double squares = 0;
    for (const Peaks& p : peaks)
        squares += (p.powerW - spread.meanW) * (p.powerW - spread.meanW);
    // The sample standard deviation: the runs are a sample of what the set-up does.
    const double sd =
        peaks.size() > 1 ? std::sqrt(squares / static_cast<double>(peaks.size() - 1)) : 0.0;
    spread.sdW = sd;
    spread.cvPct = spread.meanW != 0 ? sd / std::abs(spread.meanW) * 100.0 : 0.0;
    return spread;
}

Spread peakPowerSpread(std::span<const Analysis> analyses) {
    std::vector<Peaks> peaks;
    peaks.reserve(analyses.size());
    for (const Analysis& a : analyses)
        peaks.push_back(a.peaks);
    return peakPowerSpread(std::span<const Peaks>(peaks));
}

} // namespace analysis
