#pragma once
// The analysis core: a second, physical estimate of torque and power beside the run report.
// Plain C++ with doubles, no Qt. Reads what the recording program leaves and never writes into it.
//
// STABLE INTERFACE: the plot module, `tx9 analyse`/`tx9 plot` and the curves window are written
// against the names below at the same time as the implementation. Add freely; do not rename or
// remove without telling the integrator.

#include "analysis/motor_sheet.h"
#include "run/motor_sheet.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace analysis {

// The analysis's version: raised with every change that makes any figure of a run come out
// otherwise, so that figures kept from an earlier version (a run.json's "figures", the run
// catalogue) are made again rather than shown.
inline constexpr int kVersion = 5;

// A run file that cannot be read: the message names the file, the line (1-based) and the item.
class AnalysisError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One run-log record, as doubles.
struct Sample {
    double timeS = 0;
    double volts = 0;
    double amps = 0;
    double rpm = 0;
};

struct Flywheel {
    double radiusMm = 0;
    double weightG = 0;
    // Solid disc: 1/2 m r^2, kg m^2.
    double inertia() const;
};

// A run as read from disk.
struct RunData {
    std::filesystem::path source; // what was given: a run folder, a save.csv or a Temp.dat
    std::string label;            // run.json's label; else the folder or file name
    std::string startTime;        // run.json's start (ISO 8601), else empty
    // The file the samples were read from: the run log, or the report where that is what was read.
    std::filesystem::path samplesFile;
    Flywheel flywheel;
    std::vector<Sample> samples;
    // The maker's sheet of the run's motor, from run.json's "sheet" (empty when none is given).
    run::MotorSheet sheet;
    // What the reader left out and why (an incomplete last line of a run log still growing).
    std::vector<std::string> warnings;
};

// Temp.dat with the flywheel given (the run log carries no settings). A last line without its
// line end is a record when it reads as one, as the export reads it, unless the log may still be
// growing (an application folder's Temp.dat while its run is in progress, see
// run::runInProgress): then it is left out with a warning, as is a last line that is less than
// a record. Only regular files are read; run.json within the limits of run::readJsonFile.
RunData readRunLog(const std::filesystem::path& tempDat, Flywheel flywheel);
// save.csv: the rows and, from its footer, the flywheel.
RunData readReport(const std::filesystem::path& saveCsv);
// A run folder (runs/<start time>/): run.json for label, start time and flywheel settings,
// Temp.dat for the samples (save.csv when Temp.dat is absent).
RunData readRunFolder(const std::filesystem::path& dir);
// A file that readRun reads as a report: its name ends in .csv, in any letter case.
bool isReportName(const std::filesystem::path& path);
// Any of the three: a folder, a file named save.csv (or *.csv), or a run log (needs flywheel).
RunData readRun(const std::filesystem::path& path, std::optional<Flywheel> flywheel = {});

// The speed's derivative: the speed's step-crossing centreline (see speed_steps.h) smoothed and
// differentiated by local polynomial fits over time. The window is chosen by each run from its
// own climb (its mechanical time constant and climb rate, see docs/analysis.md) unless one is
// given.
inline constexpr double kAutomaticWindow = 0.0; // Options::windowMs: each run chooses
inline constexpr double kDefaultWindowMs = kAutomaticWindow;
inline constexpr int kDefaultOrder = 2;

struct Options {
    // The smoothing window in ms; kAutomaticWindow (0) lets each run choose it. A window given
    // here overrides the run's choice.
    double windowMs = kDefaultWindowMs;
    int order = kDefaultOrder; // 2 or 3
    bool correction = true;    // add the fitted rundown losses to the pull's torque
    // Fill Analysis::curves. Off, the curves are left empty and every other result is the same:
    // a table or JSON of the figures needs no per-sample curves, and the analysis then holds no
    // more than a few quantities per sample of the run while it works.
    bool curves = true;
    // With curves: the curves hold the samples of the pull alone ([pull.begin, pull.end) of the
    // run), what a picture against RPM draws; every other result is the same.
    bool curvesOverPull = false;
    // The local smoothing alone: the counts as they are (no centreline across the speed's holds)
    // and no pull carried by the current, so that each sample's values depend only on the
    // records within half a window of it, as a run estimated piece by piece while it is
    // recorded needs (give it a window: with 0 each call chooses its own).
    bool localOnly = false;
    // Set by the analysis in Analysis::options: the window above was chosen by the run.
    bool windowChosen = false;
    // How far the motor's constants may lie from the run's sheet (Analysis::sheetComparison).
    SheetTolerances sheetTolerances;
};

// "step-crossing derivative, order 2, 140 ms window (chosen by the run)" for the options as
// applied (Analysis::options); "... window chosen by each run" before any run chose one.
std::string methodText(const Options& options);

// A half-open index range into the samples; empty when begin == end.
struct Segment {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool empty() const { return begin >= end; }
    std::size_t size() const { return empty() ? 0 : end - begin; }
};

// Rundown losses fitted on the coast-down: loss torque (N m) = a + b w + c w^2, w in rad/s.
struct LossFit {
    bool valid = false;
    double a = 0, b = 0, c = 0;
    std::string note; // why there is no fit ("no usable coast-down"), else empty
    // Half-width of the 95 % interval of the fitted loss torque over the coast's speeds, N m.
    double u95Nm = std::numeric_limits<double>::quiet_NaN();
    double torqueNm(double omega) const { return valid ? a + b * omega + c * omega * omega : 0.0; }
};

// Per-sample curves, all vectors the size of the run's samples (columnar, for plotting); the
// pull's size under Options::curvesOverPull, empty when Options::curves is off. Over a pull's full-throttle part (from its highest current on)
// the torque is the current's shape at the flywheel's scale (see docs/analysis.md).
struct Curves {
    // The run's sample (as the Analysis's segments count them) at index 0 of the vectors: 0, or
    // the pull's first sample under Options::curvesOverPull.
    std::size_t first = 0;
    std::vector<double> timeS, rpm, volts, amps;
    std::vector<double> smoothRpm;          // the smoothed speed
    std::vector<double> accelTorqueMNm;     // I dw/dt, uncorrected torque
    std::vector<double> torqueMNm;          // accel + fitted loss (equals accel when not corrected)
    std::vector<double> outputPowerW;       // torqueMNm/1000 * w
    std::vector<double> uncorrectedPowerW;  // accelTorqueMNm/1000 * w
    std::vector<double> inputPowerW;        // volts * amps
    // The air-gap efficiency, outputPowerW / inputPowerW * 100 (the upper bound of the shaft
    // efficiency when corrected), where it is measured: NaN where the input is under a tenth of
    // the pull's most or the torque under half the pull's peak (there the ratio is the error of a
    // small torque; see Peaks) and wherever it would pass 100 %.
    std::vector<double> efficiencyPct;
    // The flywheel efficiency, uncorrectedPowerW / inputPowerW * 100 (the lower bound), by the
    // same rule.
    std::vector<double> uncorrectedEfficiencyPct;
    // Per sample: the smoothing window ran off the run's ends or across a gap, so the value is
    // less certain (still given, drawn differently).
    std::vector<std::uint8_t> uncertain;
};

// Over the pull's certain samples. The efficiency's peak is the highest of its curve, which is
// given only where the input is at least a tenth of the pull's most and the torque at least half
// its peak: beyond that the ratio is the speed's 100 RPM steps over a small torque.
struct Peaks {
    double torqueMNm = 0, torqueRpm = 0;
    double powerW = 0, powerRpm = 0;
    double efficiencyPct = 0, efficiencyRpm = 0;
    double noLoadRpm = 0;         // highest steady speed reached
    double voltsAtPeakPower = 0;
};

// The 95 % interval of a figure: value +- u95. A figure the run cannot identify has
// identifiable = false and no number (value and u95 are NaN).
struct Estimate {
    double value = std::numeric_limits<double>::quiet_NaN();
    double u95 = std::numeric_limits<double>::quiet_NaN();
    bool identifiable = false;
};

// The motor's constants as the run's full-throttle samples show them, from V = w/Kv + I R
// (w the back-EMF speed, R all that lies between the logged voltage and the back EMF: winding,
// controller, wires) and the current at the no-load speed (the motor's own losses and the
// flywheel's drag on this bench).
struct MotorConstants {
    bool fitted = false; // enough full-throttle samples to fit at all
    Estimate kvRpmPerV;
    Estimate resistanceOhm;
    Estimate noLoadCurrentA;
    std::size_t samples = 0; // full-throttle samples the fit used
    std::string note;        // why there is no fit, or what was not identifiable; else empty
};

// Which estimate a figure comes from.
enum class Source {
    Mechanical, // the flywheel's speed derivative (and the rundown losses when corrected)
    Electrical, // Kt I from the fitted Kv and the current (no derivative)
    Combined,   // both, weighted by their uncertainties
};
// "mechanical", "electrical", "combined".
const char* sourceName(Source source);

// Peaks of one pull with their intervals.
struct PullPeaks {
    Peaks peaks;                 // value and RPM of each peak (as in Analysis::peaks)
    double powerU95W = std::numeric_limits<double>::quiet_NaN();
    double torqueU95MNm = std::numeric_limits<double>::quiet_NaN();
    Source powerSource = Source::Mechanical;
    Source torqueSource = Source::Mechanical;
    // Efficiency as two named bounds of the motor's shaft efficiency, never above 100 %: at the
    // flywheel (flywheel power over input, a lower bound) and with the rundown losses added (an
    // upper bound). NaN where not measured.
    double flywheelEfficiencyPct = std::numeric_limits<double>::quiet_NaN();
    double flywheelEfficiencyRpm = std::numeric_limits<double>::quiet_NaN();
    double airgapEfficiencyPct = std::numeric_limits<double>::quiet_NaN();
    double airgapEfficiencyRpm = std::numeric_limits<double>::quiet_NaN();
};

// One acceleration stretch of the run, in time order among the run's pulls.
struct Pull {
    Segment samples;
    double startS = 0, endS = 0;
    bool fullThrottle = false; // V = w/Kv + I R holds over it
    PullPeaks peaks;
};

// The corrected mechanical torque against the electrical Kt I over the main pull: on a bench
// whose flywheel settings are right they agree within a few %.
struct CrossCheck {
    bool checked = false;
    // The inertia the run implies over the one set (the flywheel behaves as ratio x the radius
    // and weight set), with its 95 % interval.
    double inertiaRatio = std::numeric_limits<double>::quiet_NaN();
    double inertiaRatioU95 = std::numeric_limits<double>::quiet_NaN();
    bool mismatch = false; // the settings look wrong: warned as electrical_mechanical_mismatch
};

// A departure from a plain full-throttle pull with a coast-down, or a figure that cannot be
// trusted. The codes are a stable contract (scripts read them): no_pull, no_full_throttle_pull,
// partial_throttle, pull_cut_short, several_pulls, gap_at_peak, throttle_limited, no_coast,
// coast_too_short, not_identifiable, electrical_mechanical_mismatch, implausible.
struct Warning {
    std::string code;
    std::string text;
    bool operator==(const Warning&) const = default;
};

struct Analysis {
    Options options; // as applied: windowMs is the window used, windowChosen whether the run chose it
    std::size_t samples = 0; // the run's samples (records) analysed
    Segment pull;   // at or near full throttle, speed rising; ends before the top speed's plateau
    Segment coast;  // the coast-down after the pull
    LossFit loss;
    bool corrected = false;          // the rundown correction was applied
    Curves curves;
    Peaks peaks;                     // of the corrected curves (uncorrected when not corrected)
    Peaks uncorrectedPeaks;
    // What the reading and the smoothing left out or noticed (gaps, repeated times, a window
    // clipped): information about the data, not about the run's figures.
    std::vector<std::string> notes;
    // Coded warnings about the run's figures (see Warning).
    std::vector<Warning> warnings;
    // Every acceleration stretch in time order, and which of them is the main pull (the
    // full-throttle pull with the highest peak power); mainPull == pulls.size() when there is
    // none, and then `peaks` describe no pull (warned as no_full_throttle_pull or no_pull).
    std::vector<Pull> pulls;
    std::size_t mainPull = 0;
    const Pull* main() const { return mainPull < pulls.size() ? &pulls[mainPull] : nullptr; }
    MotorConstants motor;
    // The run's sheet (RunData::sheet) and the motor's constants against it; see motor_sheet.h.
    run::MotorSheet sheet;
    SheetComparison sheetComparison;
    CrossCheck check;
    // The main pull's peaks with their intervals and the two efficiency bounds.
    PullPeaks mainPeaks;
    // The smoothing as applied: the run's nominal sample spacing and the window in samples
    // (odd; the window in ms rounded to whole spacings).
    double sampleSpacingS = 0;
    int windowPoints = 0;
    // What chose the window: the main rise's mechanical time constant (s) and its climb rate at
    // half the top speed (RPM/s), NaN when there is no rise.
    double timeConstantS = std::numeric_limits<double>::quiet_NaN();
    double climbRpmPerS = std::numeric_limits<double>::quiet_NaN();
    // What the figures stand on, from the run as read: the file of its samples (RunData's) and
    // the flywheel whose inertia turns the speed's derivative into torque.
    std::filesystem::path samplesFile;
    Flywheel flywheel;
};

// The run has a main pull (a full-throttle pull whose peaks `peaks` describe). Without one,
// every figure of the main pull is missing.
bool hasMainPull(const Analysis& analysis);

// Throws AnalysisError when the run has too few samples to analyse at all.
Analysis analyse(const RunData& run, const Options& options = {});

// Savitzky–Golay derivative of y over evenly spaced x (spacing dx), window of `points` samples
// (odd), polynomial order `order`; the ends use the fitted polynomial of the nearest full window.
std::vector<double> savitzkyGolayDerivative(std::span<const double> y, double dx, int points, int order);
// The same fit's value: y smoothed.
std::vector<double> savitzkyGolaySmooth(std::span<const double> y, double dx, int points, int order);

// Spread of peak output power across runs.
struct Spread {
    std::size_t runs = 0;
    double meanW = 0, minW = 0, maxW = 0;
    double sdW = 0;   // sample standard deviation: the band mean +- sdW beside min .. max
    double cvPct = 0; // standard deviation / mean * 100
};
Spread peakPowerSpread(std::span<const Analysis> analyses);
// The same over the runs' peaks alone (corrected or not, as the caller chooses).
Spread peakPowerSpread(std::span<const Peaks> peaks);

} // namespace analysis
