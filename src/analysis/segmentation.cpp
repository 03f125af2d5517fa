#include "analysis/segmentation.h"

#include "analysis/motor_fit.h"
#include "analysis/no_load_current.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

namespace analysis {

namespace {

constexpr double kRadPerSecPerRpm = 2.0 * std::numbers::pi / 60.0;
// The speed's slope for telling a climb from a hold: a straight line over this much run time.
constexpr double kSlopeWindowS = 0.2;
// A pull ends where it first reaches this share of the no-load speed or more; below, cut short.
constexpr double kReachedTopShare = 0.95;
// The full-throttle share of the climb below which the throttle, not the motor, made the peak:
// a DC motor gives its most power near half its no-load speed.
constexpr double kPeakPowerShare = 0.5;
// A pull whose last full-throttle current is at least this share of its peak was cut.
constexpr double kStillPullingShare = 0.3;
// Samples in a row off full throttle inside a full-throttle pull that make a dip of the throttle.
constexpr std::size_t kDipSamples = 3;
// Samples of a steady current at the top that make a hold there.
constexpr std::size_t kHeldTopSamples = 5;
// The least coast-down the rundown losses can be fitted on: its fall in a share of the pull's
// top speed, and its length.
constexpr double kUsableCoastShare = 0.2;
constexpr double kUsableCoastS = 0.5;
// The flywheel settings are called wrong beyond this, or beyond the check's interval.
constexpr double kMismatchShare = 0.08;
// Kv fixed no closer than this share (a pull cut short) leaves Kt, and with it the check, too
// loose for a verdict: the ratio is still given, the mismatch is not claimed.
constexpr double kVerdictKvShare = 0.02;

std::string rpmText(double rpm) {
    const long rounded = std::lround(rpm / 10.0) * 10;
    std::string digits = std::to_string(std::labs(rounded));
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ",");
    return (rounded < 0 ? "-" : "") + digits;
}

std::string fixed(double v, int decimals) {
    std::ostringstream out;
    out.setf(std::ios::fixed);
    out.precision(decimals);
    out << v;
    return out.str();
}

std::string span(const Pull& p) {
    return "from " + fixed(p.startS, 2) + " s to " + fixed(p.endS, 2) + " s";
}

// The smallest change between two records: the logged resolution.
double resolution(const std::vector<Sample>& s, double Sample::*field, double otherwise) {
    double step = 0;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const double d = std::abs(s[i].*field - s[i - 1].*field);
        if (d > 1e-6 && (step == 0 || d < step))
            step = d;
    }
    return step > 0 ? step : otherwise;
}

// The records' usual spacing: the median of the run-time steps over a spread-out share of them.
double usualSpacing(const std::vector<Sample>& s) {
    std::vector<double> steps;
    const std::size_t stride = std::max<std::size_t>(1, s.size() / 20000);
    for (std::size_t i = stride; i < s.size(); i += stride)
        if (s[i].timeS > s[i - 1].timeS)
            steps.push_back(s[i].timeS - s[i - 1].timeS);
    if (steps.empty())
        return 0.0;
    auto mid = steps.begin() + static_cast<std::ptrdiff_t>(steps.size() / 2);
    std::nth_element(steps.begin(), mid, steps.end());
    return *mid;
}

// The speed's slope about each sample, RPM/s: its change across kSlopeWindowS (the records
// that span it most nearly), NaN where the window holds no two run times.
std::vector<double> speedSlope(const std::vector<Sample>& s) {
    const std::size_t n = s.size();
    std::vector<double> slope(n, std::numeric_limits<double>::quiet_NaN());
    const double half = kSlopeWindowS / 2;
    std::size_t lo = 0, hi = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double t = s[i].timeS;
        while (lo < i && s[lo].timeS < t - half)
            ++lo;
        hi = std::max(hi, i);
        while (hi + 1 < n && s[hi + 1].timeS <= t + half && s[hi + 1].timeS >= t)
            ++hi;
        const double dt = s[hi].timeS - s[lo].timeS;
        if (dt > 0)
            slope[i] = (s[hi].rpm - s[lo].rpm) / dt;
    }
    return slope;
}

// Every rise of the speed by at least `rise` that no fall of `fall` or more interrupts: from the
// last sample at the valley before it to the first at its top.
std::vector<Segment> findRises(const std::vector<Sample>& s, double rise, double fall) {
    std::vector<Segment> out;
    const std::size_t n = s.size();
    if (n == 0)
        return out;
    bool rising = false;
    std::size_t low = 0, high = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v = s[i].rpm;
        if (!rising) {
            if (v <= s[low].rpm)
                low = i;
            if (v >= s[low].rpm + fall) {
                rising = true;
                high = i;
            }
        } else {
            if (v > s[high].rpm)
                high = i;
            if (v <= s[high].rpm - fall) {
                if (s[high].rpm - s[low].rpm >= rise)
                    out.push_back({low, high + 1});
                rising = false;
                low = i;
            }
        }
    }
    if (rising && s[high].rpm - s[low].rpm >= rise)
        out.push_back({low, high + 1});
    return out;
}

// The coasts: stretches with the current near zero, from their highest speed to where the
// speed is next to rest or at its lowest.
std::vector<Segment> findCoasts(const std::vector<Sample>& s, double ampsLimit, double restRpm) {
    std::vector<Segment> out;
    const std::size_t n = s.size();
    std::size_t i = 0;
    while (i < n) {
        while (i < n && s[i].amps > ampsLimit)
            ++i;
        const std::size_t b = i;
        while (i < n && s[i].amps <= ampsLimit)
            ++i;
        const std::size_t e = i;
        if (e - b < 3)
            continue;
        std::size_t high = b;
        for (std::size_t k = b; k < e; ++k)
            if (s[k].rpm > s[high].rpm)
                high = k;
        std::size_t end = high, low = high;
        while (end < e && s[end].rpm > restRpm) {
            if (s[end].rpm < s[low].rpm)
                low = end;
            ++end;
        }
        end = std::min(end, low + 1);
        if (high + 2 < end && s[end - 1].rpm < s[high].rpm)
            out.push_back({high, end});
    }
    return out;
}

// The main pull's hold at its top: from the last record below the top's count (where the
// speed crosses into it) on, the records at full throttle with the motor powered and the speed
// within `fall` of the top. Records missing cut it (the current across a gap is not known):
// the longest stretch of it with none missing. Empty without a main pull.
Segment mainHold(const Segmentation& seg, const std::vector<Sample>& s, double fall,
                 double spacing) {
    if (seg.mainPull >= seg.pulls.size())
        return {};
    const Segment r = seg.pulls[seg.mainPull].samples;
    if (r.size() < 2)
        return {};
    const std::size_t begin = r.end - 2;
    const double top = s[r.end - 1].rpm;
    const auto held = [&](std::size_t i) {
        return seg.fullThrottle[i] && s[i].amps >= 0.5 * seg.currentStep &&
               (i == begin || s[i].rpm > top - fall);
    };
    Segment best, stretch{begin, begin};
    for (std::size_t i = begin; i < s.size() && held(i); ++i) {
        if (i > stretch.begin && s[i].timeS - s[i - 1].timeS > 1.5 * spacing)
            stretch = {i, i};
        stretch.end = i + 1;
        if (best.empty() || s[stretch.end - 1].timeS - s[stretch.begin].timeS >
                                s[best.end - 1].timeS - s[best.begin].timeS)
            best = stretch;
    }
    return best;
}

} // namespace

Segmentation segmentRun(const RunData& run) {
    Segmentation seg;
    const std::vector<Sample>& s = run.samples;
    const std::size_t n = s.size();
    seg.fullThrottle.assign(n, 0);
    seg.speedStep = resolution(s, &Sample::rpm, 100.0);
    seg.currentStep = resolution(s, &Sample::amps, 0.1);
    double topRpm = 0, peakAmps = 0;
    for (const Sample& x : s) {
        topRpm = std::max(topRpm, x.rpm);
        peakAmps = std::max(peakAmps, x.amps);
    }

    const std::vector<double> slope = speedSlope(s);
    MotorFitInput input{s, slope, seg.speedStep, seg.currentStep, usualSpacing(s)};
    MotorFit fit = fitMotor(input);
    seg.motor = fit.motor;
    seg.fullThrottle = fit.fullThrottle;
    seg.noLoadRpm = fit.noLoadRpm;
    seg.fitResistanceOhm = fit.resistanceOhm;
    seg.fitKvRpmPerV = fit.kvRpmPerV;

    const double fall = std::max(3.0 * seg.speedStep, 0.01 * topRpm);
    const double rise = std::max(5.0 * seg.speedStep, 0.015 * topRpm);
    const std::vector<Segment> rises = findRises(s, rise, fall);

    const double kt = fit.kvRpmPerV > 0 ? 1.0 / (fit.kvRpmPerV * kRadPerSecPerRpm) : 0.0;
    const double i0 = seg.motor.noLoadCurrentA.identifiable ? seg.motor.noLoadCurrentA.value : 0.0;
    std::vector<std::string> partial, cutShort;
    // Whether a full-throttle pull holds its top, and whether one, cut with no hold, reaches the
    // no-load speed its own envelope gives (the envelope then likely of the samples at part
    // throttle after the cut, not of full throttle).
    bool heldTop = false, closedBeforeEnvelopeTop = false;
    for (const Segment& r : rises) {
        Pull p;
        p.samples = r;
        p.startS = s[r.begin].timeS;
        p.endS = s[r.end - 1].timeS;
        // The pull's full-throttle samples, the hold after its top included (a light flywheel
        // is at its top before the throttle ramp ends).
        std::size_t hold = r.end;
        while (hold < n && s[hold].rpm > s[r.end - 1].rpm - fall)
            ++hold;
        std::size_t full = 0, partAfterFull = 0, fullInHold = 0, dip = 0, longestDip = 0;
        std::size_t firstFull = hold;
        double peakW = 0, peakFullAmps = 0, lastFullAmps = 0;
        for (std::size_t i = r.begin; i < hold; ++i) {
            if (seg.fullThrottle[i]) {
                ++full;
                firstFull = std::min(firstFull, i);
                if (i < r.end) {
                    peakFullAmps = std::max(peakFullAmps, s[i].amps);
                    lastFullAmps = s[i].amps;
                } else {
                    ++fullInHold;
                }
                if (i < r.end)
                    peakW = std::max(peakW, kt * (s[i].amps - i0) * s[i].rpm * kRadPerSecPerRpm);
            } else if (i < r.end && firstFull < i && s[i].amps > seg.currentStep) {
                ++partAfterFull;
            }
            if (i < r.end && firstFull < i && !seg.fullThrottle[i]) {
                ++dip;
            } else {
                if (seg.fullThrottle[i])
                    longestDip = std::max(longestDip, dip);
                dip = 0;
            }
        }
        p.fullThrottle = full >= 3 && r.end > 0 && firstFull < hold;
        if (p.fullThrottle) {
            // A stretch of part throttle after full throttle was reached: the throttle was not
            // held. Also a dip of a few samples in a row that full throttle follows again (a
            // stutter of the hand: the throttle drops and comes back, the current with it, often
            // to nothing while the back EMF is above what the throttle gives): the pull's
            // figures there are the throttle's, and the peak may lie in it.
            if (partAfterFull * 10 > r.size() || longestDip >= kDipSamples)
                partial.push_back(span(p));
            // Cut: the top lies below the no-load speed, or the throttle closed while the motor
            // still drew a good part of its peak current (no full-throttle hold at the top).
            const double top = s[r.end - 1].rpm;
            const bool belowTop =
                std::isfinite(seg.noLoadRpm) && top < kReachedTopShare * seg.noLoadRpm;
            const bool stillPulling = fullInHold < 3 && peakFullAmps > 10 * seg.currentStep &&
                                      lastFullAmps >= kStillPullingShare * peakFullAmps;
            // At full throttle the motor holds its top with the no-load current flowing,
            // steady; a throttle closed slowly before the top lets the speed climb on at part
            // throttle while the current falls away, so the top is reached as the current
            // ends (and the envelope of those samples can pass for a full-throttle one).
            std::size_t plateau = r.end - 1;
            while (plateau > r.begin && s[plateau - 1].rpm > top - fall)
                --plateau;
            const double powered = 0.5 * seg.currentStep;
            std::size_t steady = 0, run = 0;
            for (std::size_t i = plateau; i < hold; ++i) {
                const bool held = s[i].amps >= powered && i > plateau &&
                                  std::abs(s[i].amps - s[i - 1].amps) <= 1.01 * seg.currentStep;
                run = held ? run + 1 : 0;
                steady = std::max(steady, run);
            }
            const bool unpoweredTop = hold < n && steady < kHeldTopSamples;
            heldTop = heldTop || !unpoweredTop;
            closedBeforeEnvelopeTop = closedBeforeEnvelopeTop || (unpoweredTop && !belowTop);
            if (belowTop || stillPulling || unpoweredTop)
                cutShort.push_back(span(p) + " ends at " + rpmText(top) + " RPM");
        } else {
            partial.push_back(span(p));
        }
        seg.electricalPeakW.push_back(p.fullThrottle ? peakW : 0.0);
        seg.pulls.push_back(p);
    }

    // No pull held at its top and one cut where its envelope puts the no-load speed: the
    // samples after the cut, at a throttle closing while the speed still climbs, hold a line as
    // straight as full throttle's, with a lower Kv. The run cannot tell the two apart, so it
    // gives no constants rather than the wrong ones.
    if (closedBeforeEnvelopeTop && !heldTop && seg.motor.fitted) {
        seg.motor.kvRpmPerV = {};
        seg.motor.resistanceOhm = {};
        seg.motor.noLoadCurrentA = {};
        seg.motor.note = "the throttle closed before the speed reached its top, while it still "
                         "climbed: the samples at part throttle after that cannot be told from "
                         "full throttle, so Kv, the resistance and the no-load current cannot be "
                         "told from this run";
        seg.noLoadRpm = std::numeric_limits<double>::quiet_NaN();
    }

    seg.mainPull = seg.pulls.size();
    for (std::size_t k = 0; k < seg.pulls.size(); ++k)
        if (seg.pulls[k].fullThrottle &&
            (seg.mainPull == seg.pulls.size() ||
             seg.electricalPeakW[k] > seg.electricalPeakW[seg.mainPull]))
            seg.mainPull = k;

    const double ampsLimit = std::max(0.5 * seg.currentStep, 0.02 * peakAmps);
    const std::vector<Segment> coasts = findCoasts(s, ampsLimit, 0.03 * topRpm);
    const auto fallOf = [&](Segment c) { return s[c.begin].rpm - s[c.end - 1].rpm; };
    const auto pickAfter = [&](std::size_t after) {
        Segment best;
        for (const Segment& c : coasts)
            if (c.begin + 1 >= after && (best.empty() || fallOf(c) > fallOf(best)))
                best = c;
        return best;
    };
    if (seg.mainPull < seg.pulls.size())
        seg.coast = pickAfter(seg.pulls[seg.mainPull].samples.end);
    for (std::size_t k = 0; seg.coast.empty() && k < seg.pulls.size(); ++k)
        seg.coast = pickAfter(seg.pulls[k].samples.end);
    // A fall too small or too brief to fit the rundown losses on is no coast-down (the throttle
    // closing at the end of a recording).
    const double pullTop = seg.mainPull < seg.pulls.size()
                               ? s[seg.pulls[seg.mainPull].samples.end - 1].rpm
                               : topRpm;
    if (!seg.coast.empty() &&
        (fallOf(seg.coast) < kUsableCoastShare * pullTop ||
         s[seg.coast.end - 1].timeS - s[seg.coast.begin].timeS < kUsableCoastS))
        seg.coast = {};

    // The no-load current from the coast's losses over the climb's response to the current,
    // where the coast gives it: no current step and no flywheel settings in it.
    if (seg.motor.fitted && !seg.coast.empty()) {
        const NoLoadFromCoast coasted = noLoadFromCoast(
            {s, seg.fullThrottle, seg.coast, seg.noLoadRpm, seg.speedStep, seg.currentStep,
             input.intervalS, mainHold(seg, s, fall, input.intervalS)});
        if (coasted.fitted) {
            seg.motor.noLoadCurrentA = estimateIf(
                coasted.amps, coasted.u95, coasted.u95 <= kNoLoadCurrentShare * coasted.amps);
            seg.motor.note = unknownConstantsNote(seg.motor, fit.lowAmps, fit.highAmps);
        }
        // The flywheel's response to the current, for the flywheel check, only where the coast
        // measured the losses at the top.
        if (coasted.coastReachesTop) {
            seg.rpmPerAs = coasted.rpmPerAs;
            seg.rpmPerAsU95 = coasted.rpmPerAsU95;
            seg.holdRpmPerAs = coasted.holdRpmPerAs;
            seg.holdRpmPerAsU95 = coasted.holdRpmPerAsU95;
        }
    }

    std::vector<Warning>& w = seg.warnings;
    const std::size_t fullPulls = static_cast<std::size_t>(std::count_if(
        seg.pulls.begin(), seg.pulls.end(), [](const Pull& p) { return p.fullThrottle; }));
    if (seg.pulls.empty()) {
        w.push_back({"no_pull", "the speed never rises by " + rpmText(rise) +
                                    " RPM or more: there is no pull to measure; record a run "
                                    "with the throttle opened from rest"});
    } else if (fullPulls == 0) {
        w.push_back({"no_full_throttle_pull",
                     "no pull reaches full throttle (the speed stays below what the voltage and "
                     "current give at full throttle): the figures would be the throttle's, not "
                     "the motor's; open the throttle fully for the pull"});
    }
    if (!partial.empty() && fullPulls > 0) {
        std::string list;
        for (const std::string& p : partial)
            list += (list.empty() ? "" : "; ") + p;
        w.push_back({"partial_throttle", "part throttle in the pull " + list +
                                             ": those samples are not the motor's full-throttle "
                                             "figures; hold the throttle fully open"});
    }
    if (!cutShort.empty()) {
        std::string list;
        for (const std::string& p : cutShort)
            list += (list.empty() ? "" : "; ") + p;
        w.push_back(
            {"pull_cut_short",
             "the throttle was closed before the top: the pull " + list +
                 (std::isfinite(seg.noLoadRpm) ? ", below the motor's no-load speed of about " +
                                                     rpmText(seg.noLoadRpm) + " RPM"
                                               : std::string()) +
                 "; the curves end there. Hold full throttle until the speed stops "
                 "rising"});
    }
    if (seg.pulls.size() > 1)
        w.push_back({"several_pulls", std::to_string(seg.pulls.size()) +
                                          " pulls in the run, each analysed; the figures are "
                                          "the full-throttle pull's with the highest power"});
    if (seg.mainPull < seg.pulls.size() && std::isfinite(seg.noLoadRpm)) {
        const Pull& m = seg.pulls[seg.mainPull];
        std::size_t first = m.samples.end;
        for (std::size_t i = m.samples.begin; i < m.samples.end; ++i)
            if (seg.fullThrottle[i]) {
                first = i;
                break;
            }
        if (first < m.samples.end && s[first].rpm > kPeakPowerShare * seg.noLoadRpm)
            w.push_back({"throttle_limited",
                         "full throttle was reached only at " + rpmText(s[first].rpm) +
                             " RPM, above the speed of the motor's most power (about " +
                             rpmText(kPeakPowerShare * seg.noLoadRpm) +
                             " RPM): the peak power is the throttle ramp's, below the motor's; "
                             "open the throttle faster"});
    }
    if (!seg.pulls.empty()) {
        const double top = pullTop;
        if (seg.coast.empty())
            w.push_back({"no_coast", "no coast-down after the pull (the speed never falls with "
                                     "the current near zero): the rundown losses cannot be "
                                     "measured and the figures are not corrected for them; let "
                                     "the flywheel coast down after the pull"});
        else if (fallOf(seg.coast) < top / 3.0)
            w.push_back({"coast_too_short",
                         "the coast-down falls only from " + rpmText(s[seg.coast.begin].rpm) +
                             " to " + rpmText(s[seg.coast.end - 1].rpm) +
                             " RPM: the rundown losses below that are extrapolated; let the "
                             "flywheel coast further down"});
    }
    if (!seg.motor.fitted || !seg.motor.resistanceOhm.identifiable ||
        !seg.motor.noLoadCurrentA.identifiable || !seg.motor.kvRpmPerV.identifiable) {
        if (!seg.pulls.empty())
            w.push_back({"not_identifiable",
                         seg.motor.note.empty() ? "the motor's constants cannot be told from "
                                                  "this run"
                                                : seg.motor.note});
    }
    return seg;
}

CrossCheck checkFlywheel(const MotorConstants& motor, const RunData& run, Segment pull,
                         std::span<const double> torqueMNm, std::span<const std::uint8_t> usable,
                         std::size_t first) {
    CrossCheck check;
    const auto& s = run.samples;
    if (!motor.kvRpmPerV.identifiable || pull.empty() || pull.end > s.size() ||
        pull.begin < first || torqueMNm.size() < pull.end - first)
        return check;
    const double kt = 1.0 / (motor.kvRpmPerV.value * kRadPerSecPerRpm);
    const auto trusted = [&](std::size_t i) {
        return usable.empty() || (i - first < usable.size() && usable[i - first]);
    };
    double peak = 0;
    for (std::size_t i = pull.begin; i < pull.end; ++i)
        if (trusted(i))
            peak = std::max(peak, kt * s[i].amps);
    std::vector<double> mech, elec;
    for (std::size_t i = pull.begin; i < pull.end; ++i) {
        if (!trusted(i) || !std::isfinite(torqueMNm[i - first]))
            continue;
        const double e = kt * s[i].amps * 1000.0;
        if (e < 0.3 * peak * 1000.0)
            continue;
        mech.push_back(torqueMNm[i - first]);
        elec.push_back(e);
    }
    if (mech.size() < 5)
        return check;
    double me = 0, ee = 0;
    for (std::size_t k = 0; k < mech.size(); ++k) {
        me += mech[k] * elec[k];
        ee += elec[k] * elec[k];
    }
    const double ratio = me / ee;
    std::vector<double> res(mech.size());
    double rss = 0;
    for (std::size_t k = 0; k < mech.size(); ++k) {
        res[k] = mech[k] - ratio * elec[k];
        rss += res[k] * res[k];
    }
    double lag = 0;
    for (std::size_t k = 1; k < res.size(); ++k)
        lag += res[k] * res[k - 1];
    const double rho = rss > 0 ? std::clamp(lag / rss, 0.0, 0.95) : 0.0;
    const double se = std::sqrt(rss / static_cast<double>(mech.size() - 1) / ee *
                                (1 + rho) / (1 - rho));
    const double kvShare = motor.kvRpmPerV.u95 / motor.kvRpmPerV.value;
    // The mechanical torque is the set inertia's; the electrical one follows the true
    // inertia, so their ratio is set / true.
    const double implied = 1.0 / ratio;
    const double u95 = implied * std::sqrt(4.0 * se * se / (ratio * ratio) + kvShare * kvShare);
    check.checked = true;
    check.inertiaRatio = implied;
    check.inertiaRatioU95 = u95;
    check.mismatch =
        kvShare <= kVerdictKvShare && std::abs(implied - 1.0) > std::max(kMismatchShare, u95);
    return check;
}

CrossCheck checkFlywheelResponse(const MotorConstants& motor, double rpmPerAs, double rpmPerAsU95,
                                 double inertiaKgM2) {
    CrossCheck check;
    if (!motor.kvRpmPerV.identifiable || !(rpmPerAs > 0) || !std::isfinite(rpmPerAsU95) ||
        !(inertiaKgM2 > 0))
        return check;
    const double kt = 1.0 / (motor.kvRpmPerV.value * kRadPerSecPerRpm);
    const double implied = kt / (rpmPerAs * kRadPerSecPerRpm);
    const double kvShare = motor.kvRpmPerV.u95 / motor.kvRpmPerV.value;
    const double betaShare = rpmPerAsU95 / rpmPerAs;
    check.checked = true;
    check.inertiaRatio = implied / inertiaKgM2;
    check.inertiaRatioU95 =
        check.inertiaRatio * std::sqrt(betaShare * betaShare + kvShare * kvShare);
    check.mismatch =
        kvShare <= kVerdictKvShare &&
        std::abs(check.inertiaRatio - 1.0) > std::max(kMismatchShare, check.inertiaRatioU95);
    return check;
}

Warning mismatchWarning(const CrossCheck& check) {
    const std::string ratio = fixed(check.inertiaRatio, 2);
    return {"electrical_mechanical_mismatch",
            "the flywheel behaves as " + ratio + " \u00d7 the radius and weight set (" +
                fixed(check.inertiaRatio, 2) + " \u00b1 " + fixed(check.inertiaRatioU95, 2) +
                " from the motor's current and Kv): the torque and power are off by as much; "
                "check the flywheel's radius and weight in the settings"};
}

} // namespace analysis
