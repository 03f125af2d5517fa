#pragma once
// The run being recorded as the curves window follows it, plain C++: the run log (Temp.dat)
// read as it grows (LiveTail), its speed, voltage and current, and the torque and output power
// estimate from the analysis core once the flywheel is known.
//
// Memory stays flat however long the run: each quantity is kept as a plot::Decimated series (at
// most some thousands of points, the envelope of the samples), and the estimate is made on the
// samples that came since the last one with the smoothing window's worth before them (the
// acceleration at a sample needs only its neighbours), so neither the samples nor the analysis
// of the whole run are held.
//
// The run in progress is told by the recording program's note in runs/ (its start names the
// kept run it becomes); the note may carry the controller's flywheel settings as they arrive,
// which then give the estimate before any run is kept.
//
// The series are kept in the analysis's units (mNm, W); livePicture() and livePeak() give them
// in the units the window has chosen, converted as every other view converts them.

#include "analysis/analysis.h"
#include "curves/live_tail.h"
#include "output/units.h"
#include "plot/axis_scale.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace curves {

class LiveRun {
public:
    explicit LiveRun(std::filesystem::path runLog, std::size_t capacity = 4096);

    struct Change {
        bool restarted = false; // the run log began again: everything before is gone
        std::size_t added = 0;  // records read in this poll
        bool estimated = false; // the torque and power series gained points
    };

    // The run log's size when the window opened: what it held then belongs to an earlier run.
    void setInitialSize(std::uint64_t bytes) { m_initial = bytes; }
    // Reads what the run log gained. `flywheel`: the flywheel to estimate with, when known.
    Change poll(const std::optional<analysis::Flywheel>& flywheel,
                const analysis::Options& options);
    // The run log grew past what it held when the window opened, or began again.
    bool seen() const { return m_seen; }
    // A new run follows: what was followed is dropped, the next growth is a new live run.
    void handOver();

    std::uint64_t records() const { return m_tail.records(); }
    const std::filesystem::path& path() const { return m_tail.path(); }

    // The series, in the run log's time (s).
    const plot::Decimated& rpm() const { return m_rpm; }
    const plot::Decimated& volts() const { return m_volts; }
    const plot::Decimated& amps() const { return m_amps; }
    const plot::Decimated& torqueMNm() const { return m_torque; }
    const plot::Decimated& powerW() const { return m_power; }
    bool estimating() const { return m_estimating; }
    // The highest output power estimated so far (W) and its speed; 0 before any.
    double peakPowerW() const { return m_peakPowerW; }
    double peakPowerRpm() const { return m_peakPowerRpm; }
    // The first and last sample's time, when there is one.
    std::optional<std::pair<double, double>> timeSpan() const;

    // Lines of the run log that were no record, since the run began ("FILE, line N: ..."), the
    // latest last, at most kKeptProblems of them; problemCount() counts them all.
    const std::vector<std::string>& problems() const { return m_problems; }
    std::size_t problemCount() const { return m_problemCount; }
    // Why the estimate could not be made the last time it was tried; empty when it was.
    const std::string& estimateProblem() const { return m_estimateProblem; }

    static constexpr std::size_t kKeptProblems = 20;
    // Samples needed before the first estimate.
    static constexpr std::size_t kEstimateSamples = 100;

private:
    void clear();
    void estimate(const analysis::Flywheel& flywheel, const analysis::Options& options);

    LiveTail m_tail;
    std::uint64_t m_initial = 0;
    bool m_seen = false;
    plot::Decimated m_rpm, m_volts, m_amps, m_torque, m_power;
    // The samples not estimated yet, after the context the smoothing window needs before them.
    std::vector<analysis::Sample> m_recent;
    std::size_t m_context = 0; // how many of m_recent are context, estimated already
    bool m_estimating = false;
    std::optional<double> m_firstTime;
    double m_lastTime = 0;
    double m_peakPowerW = 0, m_peakPowerRpm = 0;
    double m_windowMs = 0; // the smoothing window, once chosen (0: not yet)
    std::vector<std::string> m_problems;
    std::size_t m_problemCount = 0;
    std::string m_estimateProblem;
};

// The live run as the live view draws it: each series in the run log's time, the torque and
// output power estimate in `units` (speed, voltage and current as recorded), and the axes'
// captions naming those units.
struct LivePicture {
    std::vector<plot::Point> rpm, volts, amps, torque, power;
    std::string torqueCaption; // "Torque estimate (N·m)"
    std::string powerCaption;  // "Output power estimate (hp)"
    // The least top their axes take, 1 mNm and 1 W in the units shown, so that a run still at
    // rest is drawn on a scale of its own and a small motor's curves in N·m or hp are not
    // squeezed under a top of 1.
    double torqueAxisTop = 1, powerAxisTop = 1;
    std::optional<std::pair<double, double>> timeSpan; // LiveRun::timeSpan()
};
LivePicture livePicture(const LiveRun& live, const output::Units& units);

// The highest output power estimated so far, in `units`' power unit, shown with `decimals`, and
// its speed (RPM); nothing before any estimate.
struct LivePeak {
    double power = 0;
    int decimals = 0;
    std::string unit; // "hp"
    double rpm = 0;
};
std::optional<LivePeak> livePeak(const LiveRun& live, const output::Units& units);

} // namespace curves
