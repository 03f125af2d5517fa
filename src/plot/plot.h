#pragma once
// The one drawing of analysed runs: torque, output power, efficiency and input power against
// speed or time, each run in its own colour, overlaid. `tx9 plot` draws into a plot of its own
// and saves it; the curves window draws into the plot it shows and saves exactly that.
//
// The drawing reads the analysis core's curves and computes nothing new: against RPM it draws
// the pull (speed rising at full throttle), x being the smoothed speed; against time it draws the
// whole run. Raw points are the samples at their measured speed (or, against time, the measured
// speed itself), faint behind the smoothed curves. Where the rundown correction was applied the
// corrected curve is drawn in the run's full colour and the uncorrected one light beside it.
// Samples the analysis marks less certain (its window ran off the run's ends or across a gap)
// are drawn faint. Each quantity has its line style (torque solid, output power dashed,
// efficiency dotted, input power dash-dot, speed dash-dot-dot). An efficiency above 100 % is
// not drawn nor read (the error of a small torque, not a measurement).

#include "analysis/analysis.h"
#include "output/peak_columns.h"
#include "output/units.h"

#include <QColor>
#include <QSize>
#include <QString>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class QCustomPlot;
class QCPGraph;

namespace plot {

// A picture that cannot be made or saved; the message names the file and the reason.
class PlotError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class XAxis { Rpm, Time };

// The quantities a picture can show; combine as flags.
enum Series : unsigned {
    kTorque = 1u << 0,
    kOutputPower = 1u << 1,
    kEfficiency = 1u << 2,
    kInputPower = 1u << 3,
    kSpeed = 1u << 4, // smoothed speed with the measured speed as raw points; against time only
};
using SeriesSet = unsigned;
inline constexpr SeriesSet kDefaultSeries = kTorque | kOutputPower | kEfficiency;
inline constexpr Series kAllSeries[] = {kTorque, kOutputPower, kEfficiency, kInputPower, kSpeed};

// "torque", "power", "efficiency", "input", "speed": the names `tx9 plot --series` takes.
std::string seriesName(Series series);
// A comma-separated list of those names; throws PlotError naming the unknown one.
SeriesSet parseSeries(const std::string& list);

// The units of torque and power and their conversions are output/units.h's.
using output::PowerUnit;
using output::powerIn;
using output::TorqueUnit;
using output::torqueIn;

QString unitText(TorqueUnit unit); // "mNm", "N·m", "oz·in", "kgf·cm"
QString unitText(PowerUnit unit);  // "W", "hp"

struct Options;

// A peak column's heading and cell in the units of `options` (with the decimals each unit takes),
// as the curves window's peak table shows them.
QString peakHeading(const output::PeakColumn& column, const Options& options);
QString peakCellText(const output::PeakColumn& column, const analysis::Analysis& analysis,
                     const Options& options);

struct Options {
    XAxis x = XAxis::Rpm;
    SeriesSet series = kDefaultSeries;
    TorqueUnit torqueUnit = TorqueUnit::MilliNewtonMetre;
    PowerUnit powerUnit = PowerUnit::Watt;
    output::Units units() const { return {torqueUnit, powerUnit}; }
    bool uncorrected = true; // also the uncorrected curve, light, where the run was corrected
    bool rawPoints = true;
    // Against RPM, the curves a run's maker's sheet predicts (the DC motor model from its
    // constants on the run's supply, analysis/motor_sheet.h), wide and faint behind the run's
    // own, where the sheet gives Kv and the resistance.
    bool sheet = true;
    // Each run's peak figures (peak_columns.h's picture columns) and warnings under the method
    // text: `tx9 plot`'s pictures carry them, the curves window shows them in its table instead.
    bool peakText = false;
    // Against RPM with two runs or more: beside the runs' own curves, the group's mean torque and
    // output power over the speeds every pull covers (analysis/group_curves.h), dark and wide,
    // over a light band of ±2σ; its legend entry says how many runs and how they were corrected
    // (a group mixing corrected and uncorrected runs is averaged on every run's flywheel
    // curves, and says so). Where there is no mean the picture text says why.
    bool groupMean = false;
};

// One run to show. `analysis` must outlive the drawing's use of it (draw copies the points).
struct Run {
    std::string label;
    const analysis::Analysis* analysis = nullptr;
    int colour = -1; // index into the palette; -1: the run's place in the list
};

// The run colours, in order; a list longer than the palette starts over.
QColor runColour(std::size_t index);

// Every graph `draw` adds carries these properties, for the window and tests to find them:
//   "tx9.run" (int, place in the list), "tx9.series" (QString, seriesName),
//   "tx9.kind" (QString: "corrected" — the run's main curve, corrected or not as the run was
//   analysed, with gaps where its samples are less certain — "uncertain" — the same curve on
//   those samples alone, faint; only where the run has any — "uncorrected", "raw", or "sheet":
//   the curve the run's sheet predicts). The group's mean curves are "group mean" and the edges
//   of their band "group band", with "tx9.run" -1.
inline constexpr char kRunProperty[] = "tx9.run";
inline constexpr char kSeriesProperty[] = "tx9.series";
inline constexpr char kKindProperty[] = "tx9.kind";

// Clears `target` and draws the runs on it: axes with their units, a legend from the labels (one
// entry a run), the smoothing method and window above the curves, axis ranges fitted to the data.
// Adaptive sampling is on for every graph, so a long run redraws quickly.
void draw(QCustomPlot& target, std::span<const Run> runs, const Options& options);

// The text printed above the curves: the smoothing method and window of the runs (each distinct
// one once), the correction and what the line styles mean; with options.peakText, then each run's
// peak figures ("LABEL: peak torque ... · peak power ... · Kv ...", broken between figures) and
// its warnings ("LABEL: warning: TEXT [CODE]").
QString pictureText(std::span<const Run> runs, const Options& options);

// One run's values at a point of the x axis (RPM or seconds, as options.x), read off the curves
// that `draw` draws: linear between the two samples around x, a sample's own value at its x.
// Base units (mNm, W, %, RPM) whatever the picture's units. inRange is false when x lies outside
// the run's curve (then the values are 0).
struct Reading {
    bool inRange = false;
    double torqueMNm = 0, outputPowerW = 0, efficiencyPct = 0, inputPowerW = 0, rpm = 0;
    double uncorrectedTorqueMNm = 0, uncorrectedPowerW = 0, uncorrectedEfficiencyPct = 0;
};
std::vector<Reading> valuesAt(std::span<const Run> runs, double x, const Options& options);

enum class Format { Png, Svg, Pdf };
// By the file name's extension (.png, .svg, .pdf, any letter case); none for anything else.
std::optional<Format> formatOf(const std::filesystem::path& file);

// Saves what `target` shows to `file` in the format of its extension, at `size` pixels (an empty
// size: the plot's own size, i.e. exactly what is on screen). PNG and PDF are QCustomPlot's own
// export, SVG goes through QSvgGenerator. Throws PlotError naming the file.
void save(QCustomPlot& target, const std::filesystem::path& file, QSize size = {});

// `tx9 plot` in one call: a plot of `size`, the runs drawn, saved to `file`. Needs a
// QApplication.
void render(std::span<const Run> runs, const Options& options, const std::filesystem::path& file,
            QSize size);

} // namespace plot
