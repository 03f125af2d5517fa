/*
 * Turns the growing run log into bounded series for drawing, with a running estimate of torque and
 * output power. Each poll takes the new samples from the tail, adds speed, voltage and current to
 * their series at once, and queues the same samples for the estimate. With a usable flywheel the
 * queue goes through the analysis, and only samples with enough neighbours after them reach the
 * torque and power series. The free functions at the end convert the result into the chosen units
 * and change nothing in the run.
 */
#include "curves/live_run.h"

#include <algorithm>
#include <exception>

namespace curves {

namespace {

// Samples kept for the estimate while the flywheel is not known yet (about a minute at the
// line rate): the estimate starts from them once it is.
constexpr std::size_t kWaitingSamples = 65536;

// Only y is converted; x stays the run log's time. The points are a copy, so the series keeps its
// own units.
std::vector<plot::Point> pointsIn(const plot::Decimated& series, const output::Units& units,
                                  output::Quantity quantity) {
    std::vector<plot::Point> points = series.points();
    for (plot::Point& p : points)
        p.y = output::in(units, quantity, p.y);
    return points;
}

std::string captionOf(const char* what, const output::Units& units, output::Quantity quantity) {
    return std::string(what) + " (" + output::unitOf(units, quantity)->text + ")";
}

} // namespace

LiveRun::LiveRun(std::filesystem::path runLog, std::size_t capacity)
    : m_tail(std::move(runLog)), m_rpm(capacity), m_volts(capacity), m_amps(capacity),
      m_torque(capacity), m_power(capacity) {}

// Forgets the run but not the place in the file: the tail, m_initial and m_seen are left to the
// callers, which set them differently.
void LiveRun::clear() {
    for (plot::Decimated* s : {&m_rpm, &m_volts, &m_amps, &m_torque, &m_power})
        s->clear();
    m_recent.clear();
    m_context = 0;
    m_estimating = false;
    m_firstTime.reset();
    m_lastTime = 0;
    m_peakPowerW = m_peakPowerRpm = 0;
    m_windowMs = 0;
    m_problems.clear();
    m_problemCount = 0;
    m_estimateProblem.clear();
}

void LiveRun::handOver() {
    clear();
    m_seen = false;
    // The tail reads on from here, so only records beyond this offset mark the next run as seen.
    m_initial = m_tail.offset();
}

std::optional<std::pair<double, double>> LiveRun::timeSpan() const {
    if (!m_firstTime)
        return std::nullopt;
    return std::pair{*m_firstTime, m_lastTime};
}

LiveRun::Change LiveRun::poll(const std::optional<analysis::Flywheel>& flywheel,
                              const analysis::Options& options) {
    LiveTail::Update update = m_tail.poll();
    Change change;
    if (update.restarted) {
        clear();
        // The file began again, so nothing in it belongs to an earlier run and its first record
        // counts.
        m_initial = 0;
        m_seen = true;
        change.restarted = true;
    }
    for (std::string& p : update.problems) {
        ++m_problemCount;
        m_problems.push_back(std::move(p));
    }
    // Drops the oldest: with 18 kept and 5 new, the first 3 go and the latest 20 stay.
    if (m_problems.size() > kKeptProblems)
        m_problems.erase(m_problems.begin(),
                         m_problems.end() - static_cast<std::ptrdiff_t>(kKeptProblems));
    change.added = update.added.size();
    // Both conditions are needed: reading what the log held at opening adds samples too, without
    // going past m_initial.
    if (!update.added.empty() && m_tail.offset() > m_initial)
        m_seen = true;
    for (const analysis::Sample& s : update.added) {
        if (!m_firstTime)
            m_firstTime = s.timeS;
        m_lastTime = s.timeS;
        m_rpm.add(s.timeS, s.rpm);
        m_volts.add(s.timeS, s.volts);
        m_amps.add(s.timeS, s.amps);
    }
    m_recent.insert(m_recent.end(), update.added.begin(), update.added.end());
    if (flywheel && flywheel->radiusMm > 0 && flywheel->weightG > 0) {
        // The estimate can return without adding a point, so the series' own count tells whether
        // it gained.
        const std::size_t before = m_torque.added();
        estimate(*flywheel, options);
        change.estimated = m_torque.added() != before;
    } else if (m_recent.size() > kWaitingSamples) {
        m_recent.erase(m_recent.begin(),
                       m_recent.end() - static_cast<std::ptrdiff_t>(kWaitingSamples));
        // The trim cuts from the front, where the context lies, so what is left counts as not
        // estimated yet.
        m_context = 0;
    }
    return change;
}

// The samples after the context are estimated, but for the last half window (whose acceleration
// the samples still to come will change); those and a window's worth before them stay for the
// next estimate.
void LiveRun::estimate(const analysis::Flywheel& flywheel, const analysis::Options& options) {
    // The minimum applies to context and fresh samples together, and to later estimates as well as
    // the first.
    const std::size_t fresh = m_recent.size() - m_context;
    if (m_recent.size() < kEstimateSamples || fresh == 0)
        return;
    analysis::RunData data;
    data.flywheel = flywheel;
    data.samples = m_recent;
    analysis::Options local = options;
    local.localOnly = true;
    // Still 0 on the first piece, which leaves the choice to the analysis; later pieces pass the
    // kept width, so the whole run is smoothed alike.
    if (!(local.windowMs > 0))
        local.windowMs = m_windowMs;
    analysis::Analysis a;
    try {
        a = analysis::analyse(data, local);
        // A window the run chooses is chosen on the first piece and kept for the rest.
        if (a.options.windowChosen)
            m_windowMs = a.options.windowMs;
        m_estimateProblem.clear();
    } catch (const std::exception& e) {
        // Returning here leaves m_recent and m_context as they were, so the same samples are tried
        // again with those still to come.
        m_estimateProblem = e.what();
        return;
    }
    const analysis::Curves& c = a.curves;
    const std::size_t n = m_recent.size();
    // The loop below indexes these three curves by sample, so their lengths must match m_recent.
    if (c.timeS.size() != n || c.accelTorqueMNm.size() != n || c.uncorrectedPowerW.size() != n) {
        m_estimateProblem = "the estimate's curves do not match the samples";
        return;
    }
    const std::size_t half = static_cast<std::size_t>(std::max(a.windowPoints, 1) / 2);
    if (n <= half + m_context)
        return;
    const std::size_t end = n - half;
    m_estimating = true;
    for (std::size_t i = m_context; i < end; ++i) {
        m_torque.add(c.timeS[i], c.accelTorqueMNm[i]);
        m_power.add(c.timeS[i], c.uncorrectedPowerW[i]);
        // The finite test keeps an infinite value from becoming a peak that no later sample could
        // beat.
        if (std::isfinite(c.uncorrectedPowerW[i]) && c.uncorrectedPowerW[i] > m_peakPowerW) {
            m_peakPowerW = c.uncorrectedPowerW[i];
            m_peakPowerRpm = i < c.smoothRpm.size() ? c.smoothRpm[i] : 0;
        }
    }
    // With an 11-point window half is 5: of 1000 samples, end is 995 and keepFrom 983. The 17 kept
    // are 12 of context and the 5 not estimated yet, so the next loop starts exactly at the first
    // of those 5 and no sample is added twice.
    const std::size_t keepFrom = end > 2 * half + 2 ? end - 2 * half - 2 : 0;
    m_recent.erase(m_recent.begin(), m_recent.begin() + static_cast<std::ptrdiff_t>(keepFrom));
    m_context = end - keepFrom;
}

LivePicture livePicture(const LiveRun& live, const output::Units& units) {
    using output::Quantity;
    LivePicture picture;
    picture.rpm = live.rpm().points();
    picture.volts = live.volts().points();
    picture.amps = live.amps().points();
    picture.torque = pointsIn(live.torqueMNm(), units, Quantity::Torque);
    picture.power = pointsIn(live.powerW(), units, Quantity::Power);
    picture.torqueCaption = captionOf("Torque estimate", units, Quantity::Torque);
    picture.powerCaption = captionOf("Output power estimate", units, Quantity::Power);
    picture.torqueAxisTop = output::in(units, Quantity::Torque, 1.0);
    picture.powerAxisTop = output::in(units, Quantity::Power, 1.0);
    picture.timeSpan = live.timeSpan();
    return picture;
}

std::optional<LivePeak> livePeak(const LiveRun& live, const output::Units& units) {
    using output::Quantity;
    // The peak starts at 0 and only rises, so 0 means that no positive power has been estimated.
    if (!(live.peakPowerW() > 0))
        return std::nullopt;
    return LivePeak{output::in(units, Quantity::Power, live.peakPowerW()),
                    output::decimalsIn(units, Quantity::Power, 1),
                    output::unitOf(units, Quantity::Power)->text, live.peakPowerRpm()};
}

} // namespace curves
