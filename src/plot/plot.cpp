#include "plot/plot.h"

#include "analysis/group_curves.h"
#include "analysis/motor_sheet.h"
#include "analysis/run_groups.h"
#include "plot/axis_scale.h"
#include "run/path_in_folder.h"

#include <qcustomplot.h>

#include <QFile>
#include <QSvgGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace plot {
namespace {

constexpr int kRawAlpha = 45;
constexpr int kUncorrectedAlpha = 110;
constexpr int kUncertainAlpha = 60;
// The curves a run's sheet predicts: faint and wide, so they read as a reference behind the
// measured ones; drawn at kSheetPoints speeds over the pull's range (a few hundred points, so
// the wide pen costs nothing).
constexpr int kSheetAlpha = 70;
constexpr double kSheetWidth = 3.0;
constexpr int kSheetPoints = 200;
// Every curve is one pixel wide: Qt strokes wider antialiased lines through a general path
// stroker, five times slower on a long run's dense curve (measured on the longest run: 42 ms
// against 190 ms for the picture), which a window redrawing eight runs cannot afford.
constexpr double kCurveWidth = 1.0;
// The group's mean: dark and two pixels wide over a light band (a couple of hundred points).
constexpr double kGroupMeanWidth = 2.0;
constexpr int kGroupBandAlpha = 45;
const QColor kGroupColour(40, 40, 40);
constexpr char kPictureTextName[] = "tx9.pictureText";
constexpr int kPngQuality = 80;

// Quantities that share an axis: input and output power both go on the power axis.
enum class AxisGroup { Torque, Power, Efficiency, Speed };

AxisGroup groupOf(Series series) {
    switch (series) {
    case kTorque: return AxisGroup::Torque;
    case kOutputPower:
    case kInputPower: return AxisGroup::Power;
    case kEfficiency: return AxisGroup::Efficiency;
    case kSpeed: return AxisGroup::Speed;
    }
    return AxisGroup::Torque;
}

Qt::PenStyle penStyleOf(Series series) {
    switch (series) {
    case kTorque: return Qt::SolidLine;
    case kOutputPower: return Qt::DashLine;
    case kEfficiency: return Qt::DotLine;
    case kInputPower: return Qt::DashDotLine;
    case kSpeed: return Qt::DashDotDotLine;
    }
    return Qt::SolidLine;
}

QString styleWord(Series series) {
    switch (series) {
    case kTorque: return QStringLiteral("solid");
    case kOutputPower: return QStringLiteral("dashed");
    case kEfficiency: return QStringLiteral("dotted");
    case kInputPower: return QStringLiteral("dash-dot");
    case kSpeed: return QStringLiteral("dash-dot-dot");
    }
    return {};
}

QString quantityText(Series series) {
    switch (series) {
    case kTorque: return QStringLiteral("torque");
    case kOutputPower: return QStringLiteral("output power");
    case kEfficiency: return QStringLiteral("efficiency");
    case kInputPower: return QStringLiteral("input power");
    case kSpeed: return QStringLiteral("speed");
    }
    return {};
}

bool shown(Series series, const Options& options) {
    if ((options.series & series) == 0)
        return false;
    return series != kSpeed || options.x == XAxis::Time; // speed against speed says nothing
}

// The run's main curve, where certain; the same curve where the smoothing window ran off the
// run's ends or across a gap (less certain, drawn faint); the uncorrected curve; the samples.
enum class Kind { Corrected, Uncertain, Uncorrected, Raw };

QString kindName(Kind kind) {
    switch (kind) {
    case Kind::Corrected: return QStringLiteral("corrected");
    case Kind::Uncertain: return QStringLiteral("uncertain");
    case Kind::Uncorrected: return QStringLiteral("uncorrected");
    case Kind::Raw: return QStringLiteral("raw");
    }
    return {};
}

// The per-sample values of a series, in base units; null where the series has no such kind.
const std::vector<double>* valuesOf(const analysis::Curves& c, Series series, Kind kind) {
    const bool uncorrected = kind == Kind::Uncorrected;
    switch (series) {
    case kTorque: return uncorrected ? &c.accelTorqueMNm : &c.torqueMNm;
    case kOutputPower: return uncorrected ? &c.uncorrectedPowerW : &c.outputPowerW;
    case kEfficiency: return uncorrected ? &c.uncorrectedEfficiencyPct : &c.efficiencyPct;
    case kInputPower: return uncorrected ? nullptr : &c.inputPowerW;
    case kSpeed:
        if (uncorrected)
            return nullptr;
        return kind == Kind::Raw ? &c.rpm : &c.smoothRpm;
    }
    return nullptr;
}

double displayValue(Series series, double value, const Options& options) {
    switch (groupOf(series)) {
    case AxisGroup::Torque: return torqueIn(options.torqueUnit, value);
    case AxisGroup::Power: return powerIn(options.powerUnit, value);
    case AxisGroup::Efficiency: return output::shownEfficiency(value);
    case AxisGroup::Speed: return value;
    }
    return value;
}

// The samples a run's curves are drawn from, in the order of their x: against RPM the pull,
// sorted by smoothed speed; against time the whole run in time order. One ordering serves both
// the drawing and the readings, so a reading is what the picture shows.
struct Ordering {
    std::vector<std::size_t> indices;
    const std::vector<double>* keys = nullptr; // the x of each sample (smoothed speed or time)
};

Ordering orderingOf(const analysis::Analysis& a, XAxis x) {
    const analysis::Curves& c = a.curves;
    Ordering o;
    std::size_t begin = 0;
    std::size_t end = c.timeS.size();
    if (x == XAxis::Rpm) {
        o.keys = &c.smoothRpm;
        const auto index = [&](std::size_t sample) {
            return std::min(sample >= c.first ? sample - c.first : 0, end);
        };
        begin = index(a.pull.begin);
        end = a.pull.empty() ? begin : index(a.pull.end);
    } else {
        o.keys = &c.timeS;
    }
    end = std::min(end, o.keys->size());
    o.indices.resize(end > begin ? end - begin : 0);
    std::iota(o.indices.begin(), o.indices.end(), begin);
    const auto& keys = *o.keys;
    const auto byKey = [&keys](std::size_t l, std::size_t r) { return keys[l] < keys[r]; };
    if (!std::is_sorted(o.indices.begin(), o.indices.end(), byKey))
        std::stable_sort(o.indices.begin(), o.indices.end(), byKey);
    return o;
}

bool anyUncertain(const analysis::Analysis& a, const Ordering& o) {
    const auto& flags = a.curves.uncertain;
    return std::any_of(o.indices.begin(), o.indices.end(),
                       [&](std::size_t i) { return i < flags.size() && flags[i] != 0; });
}

// A series' value at x on the ordered samples: linear between the neighbours, exact at a sample.
std::optional<double> interpolate(const Ordering& o, const std::vector<double>& values, double x) {
    if (o.indices.empty())
        return std::nullopt;
    const auto& keys = *o.keys;
    const auto it = std::lower_bound(o.indices.begin(), o.indices.end(), x,
                                     [&keys](std::size_t i, double v) { return keys[i] < v; });
    if (it == o.indices.end())
        return std::nullopt;
    const std::size_t hi = *it;
    if (keys[hi] == x)
        return values.at(hi);
    if (it == o.indices.begin())
        return std::nullopt;
    const std::size_t lo = *(it - 1);
    const double t = (x - keys[lo]) / (keys[hi] - keys[lo]);
    return values.at(lo) + t * (values.at(hi) - values.at(lo));
}

QCPRange axisRange(const Extent& e, bool withZero) {
    const Range r = rangeOf(e, withZero);
    return QCPRange(r.lower, r.upper);
}

QString axisLabel(AxisGroup group, const Options& options) {
    switch (group) {
    case AxisGroup::Torque:
        return QStringLiteral("Torque (%1)").arg(unitText(options.torqueUnit));
    case AxisGroup::Power: {
        const bool out = shown(kOutputPower, options);
        const bool in = shown(kInputPower, options);
        const QString what = out && in ? QStringLiteral("Output and input power")
                             : in      ? QStringLiteral("Input power")
                                       : QStringLiteral("Output power");
        return QStringLiteral("%1 (%2)").arg(what, unitText(options.powerUnit));
    }
    case AxisGroup::Efficiency: return QStringLiteral("Efficiency (%)");
    case AxisGroup::Speed: return QStringLiteral("Speed (RPM)");
    }
    return {};
}

// Row 0 the picture text, row 1 the curves, row 2 the legend; made once per plot.
QCPTextElement* layOut(QCustomPlot& target) {
    QCPLayoutGrid* grid = target.plotLayout();
    for (QCPLayoutElement* e : grid->elements(false))
        if (auto* text = qobject_cast<QCPTextElement*>(e); text && text->objectName() == kPictureTextName)
            return text;
    grid->insertRow(0);
    auto* text = new QCPTextElement(&target, QString(), QFont(target.font().family(), 9));
    text->setObjectName(kPictureTextName);
    text->setTextColor(QColor(60, 60, 60));
    grid->addElement(0, 0, text);
    if (target.legend->layout() != nullptr)
        target.legend->layout()->take(target.legend);
    grid->addElement(2, 0, target.legend);
    grid->setRowStretchFactor(0, 0.001);
    grid->setRowStretchFactor(2, 0.001);
    target.legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    target.legend->setWrap(4);
    target.legend->setBorderPen(Qt::NoPen);
    // Room below the legend's last line: its row is sized from the screen's font metrics, and a
    // picture saved at another resolution measures the text a few pixels taller.
    target.legend->setMargins(QMargins(6, 2, 6, 8));
    grid->setMargins(QMargins(0, 0, 0, 2));
    return text;
}

void removeExtraAxes(QCustomPlot& target) {
    QCPAxisRect* rect = target.axisRect();
    for (QCPAxis* axis : rect->axes())
        if (axis != target.xAxis && axis != target.yAxis && axis != target.xAxis2 &&
            axis != target.yAxis2)
            rect->removeAxis(axis);
}

QString runLegend(const Run& run, const Options& options) {
    QString text = QString::fromStdString(run.label);
    const analysis::Analysis& a = *run.analysis;
    if (options.x == XAxis::Rpm && a.pull.empty())
        text += QStringLiteral(" (no pull found)");
    else if (a.options.correction && !a.corrected)
        text += QStringLiteral(" (uncorrected: %1)")
                    .arg(QString::fromStdString(a.loss.note.empty() ? "no usable coast-down"
                                                                    : a.loss.note));
    return text;
}

} // namespace

std::string seriesName(Series series) {
    switch (series) {
    case kTorque: return "torque";
    case kOutputPower: return "power";
    case kEfficiency: return "efficiency";
    case kInputPower: return "input";
    case kSpeed: return "speed";
    }
    return {};
}

SeriesSet parseSeries(const std::string& list) {
    SeriesSet set = 0;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = list.substr(start, comma - start);
        const auto* found = std::find_if(std::begin(kAllSeries), std::end(kAllSeries),
                                         [&](Series s) { return seriesName(s) == name; });
        if (found == std::end(kAllSeries))
            throw PlotError("unknown series \"" + name +
                            "\" (known: torque, power, efficiency, input, speed)");
        set |= *found;
        start = comma + 1;
    }
    return set;
}

QString unitText(TorqueUnit unit) {
    return QString::fromUtf8(output::unitOf(unit).text);
}

QString unitText(PowerUnit unit) {
    return QString::fromUtf8(output::unitOf(unit).text);
}

QString peakHeading(const output::PeakColumn& column, const Options& options) {
    const QString unit = QString::fromStdString(output::unitText(column, options.units()));
    QString text = QString::fromUtf8(column.caption);
    text[0] = text[0].toUpper();
    return unit.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, unit);
}

QString peakCellText(const output::PeakColumn& column, const analysis::Analysis& analysis,
                     const Options& options) {
    return QString::fromStdString(output::cellText(column, analysis, options.units()));
}

QColor runColour(std::size_t index) {
    static const std::array<QColor, 8> palette = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xff, 0x7f, 0x0e), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf)};
    return palette[index % palette.size()];
}

namespace {

// `head` and the pieces joined by `separator`, broken between pieces into lines of at most
// kPictureLineLength characters (so a picture of the default size holds them), the lines after
// the first indented.
QString packed(const QString& head, const QStringList& pieces, const QString& separator) {
    constexpr qsizetype kPictureLineLength = 110;
    QString text;
    QString line = head;
    bool first = true;
    for (const QString& piece : pieces) {
        if (!first && line.size() + separator.size() + piece.size() > kPictureLineLength) {
            text += line + QStringLiteral("\n");
            line = QStringLiteral("   ") + piece;
        } else {
            line += (first ? QStringLiteral(" ") : separator) + piece;
        }
        first = false;
    }
    return text + line;
}

} // namespace

QString pictureText(std::span<const Run> runs, const Options& options) {
    QStringList methods;
    bool anyCorrected = false;
    bool uncertain = false;
    for (const Run& run : runs) {
        const QString method = QString::fromStdString(analysis::methodText(run.analysis->options));
        if (!methods.contains(method))
            methods << method;
        anyCorrected = anyCorrected || run.analysis->corrected;
        uncertain = uncertain || anyUncertain(*run.analysis, orderingOf(*run.analysis, options.x));
    }
    QString text = methods.join(QStringLiteral("; "));
    if (anyCorrected)
        text += options.uncorrected ? QStringLiteral(" \u00b7 rundown losses added (light: uncorrected)")
                                    : QStringLiteral(" \u00b7 rundown losses added");
    QStringList key;
    for (Series s : kAllSeries)
        if (shown(s, options))
            key << QStringLiteral("%1 %2").arg(styleWord(s), quantityText(s));
    if (!key.isEmpty())
        text += QStringLiteral("\n") + key.join(QStringLiteral(" \u00b7 "));
    if (options.rawPoints)
        text += options.x == XAxis::Rpm ? QStringLiteral(" \u00b7 dots: samples at measured speed")
                                        : QString();
    if (uncertain)
        text += QStringLiteral(" \u00b7 faint: less certain");
    if (options.x == XAxis::Rpm && options.sheet &&
        std::any_of(runs.begin(), runs.end(),
                    [](const Run& r) { return analysis::predictsCurves(r.analysis->sheet); }))
        text += QStringLiteral(" \u00b7 wide faint: as the motor's sheet predicts");
    if (options.peakText)
        for (const Run& run : runs) {
            const QString label = QString::fromStdString(run.label);
            const QStringList figures =
                QString::fromStdString(peakLine(*run.analysis, options.units()))
                    .split(QStringLiteral(" \u00b7 "), Qt::SkipEmptyParts);
            if (!figures.isEmpty())
                text += QStringLiteral("\n") +
                        packed(label + QStringLiteral(":"), figures, QStringLiteral(" \u00b7 "));
            for (const analysis::Warning& w : run.analysis->warnings)
                text +=
                    QStringLiteral("\n") +
                    packed(label + QStringLiteral(": warning:"),
                           QString::fromStdString(output::warningText(w)).split(QLatin1Char(' ')),
                           QStringLiteral(" "));
        }
    return text;
}

namespace {

// The graphs of one picture as they are added: the value axis of each quantity shown and the
// extents the axes are fitted to.
struct Canvas {
    QCustomPlot& target;
    const Options& options;
    std::array<QCPAxis*, 4> axisOf{};
    std::vector<AxisGroup> groups;
    Extent x;
    std::array<Extent, 4> y;
};

// One value axis per quantity shown: the first on the left, the second on the right, any
// further ones outside it on the right.
void setUpAxes(Canvas& canvas) {
    QCustomPlot& target = canvas.target;
    for (Series s : kAllSeries)
        if (shown(s, canvas.options) &&
            std::find(canvas.groups.begin(), canvas.groups.end(), groupOf(s)) == canvas.groups.end())
            canvas.groups.push_back(groupOf(s));
    target.yAxis2->setVisible(false);
    for (std::size_t i = 0; i < canvas.groups.size(); ++i) {
        QCPAxis* axis = i == 0   ? target.yAxis
                        : i == 1 ? target.yAxis2
                                 : target.axisRect()->addAxis(QCPAxis::atRight);
        axis->setVisible(true);
        axis->setTickLabels(true);
        axis->setLabel(axisLabel(canvas.groups[i], canvas.options));
        canvas.axisOf[static_cast<std::size_t>(canvas.groups[i])] = axis;
    }
    if (canvas.groups.empty())
        target.yAxis->setLabel(QString());
    target.xAxis->setLabel(canvas.options.x == XAxis::Rpm ? QStringLiteral("Speed (RPM)")
                                                          : QStringLiteral("Time (s)"));
}

// The points of one graph: the ordered samples' x and display value, NaN where the graph leaves a
// gap (the main curve leaves its less certain samples to the faint one, and the other way).
// Every value counts in the axes' extents, gaps included.
struct GraphPoints {
    QVector<double> xs, ys;
};

GraphPoints pointsOf(Canvas& canvas, const Run& run, const Ordering& o, Series s, Kind kind,
                     const std::vector<double>& values) {
    const analysis::Curves& c = run.analysis->curves;
    const bool split = (kind == Kind::Corrected || kind == Kind::Uncertain) && s != kSpeed;
    const std::vector<double>& keys =
        kind == Kind::Raw && canvas.options.x == XAxis::Rpm ? c.rpm : *o.keys;
    GraphPoints g;
    g.xs.reserve(static_cast<qsizetype>(o.indices.size()));
    g.ys.reserve(static_cast<qsizetype>(o.indices.size()));
    Extent& y = canvas.y[static_cast<std::size_t>(groupOf(s))];
    for (std::size_t i : o.indices) {
        if (i >= values.size() || i >= keys.size())
            continue;
        const double key = keys[i];
        double value = displayValue(s, values[i], canvas.options);
        canvas.x.add(key);
        y.add(value);
        if (split) {
            const bool uncertain = i < c.uncertain.size() && c.uncertain[i] != 0;
            if (kind == Kind::Corrected ? uncertain : !uncertain)
                value = std::numeric_limits<double>::quiet_NaN();
        }
        // A run of gaps draws as one: its first and its last point are kept (the graph keeps
        // its extent), the points between left out. A faint curve is mostly gap, and against
        // time a long run has half a million points a graph.
        if (std::isnan(value) && g.ys.size() >= 2 && std::isnan(g.ys.back()) &&
            std::isnan(g.ys[g.ys.size() - 2])) {
            g.xs.back() = key;
            continue;
        }
        g.xs.push_back(key);
        g.ys.push_back(value);
    }
    return g;
}

// The samples as dots, faint; the curves in their line style, lighter where uncorrected or
// less certain.
void styleGraph(QCPGraph& graph, Series s, Kind kind, QColor colour) {
    if (kind == Kind::Raw) {
        colour.setAlpha(kRawAlpha);
        graph.setLineStyle(QCPGraph::lsNone);
        graph.setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, colour, colour, 3));
        graph.setPen(QPen(colour));
        return;
    }
    if (kind == Kind::Uncorrected)
        colour.setAlpha(kUncorrectedAlpha);
    if (kind == Kind::Uncertain)
        colour.setAlpha(kUncertainAlpha);
    QPen pen(colour, kCurveWidth, penStyleOf(s));
    // Qt's dots are one pen width apart, which at one pixel reads as a solid line.
    if (s == kEfficiency)
        pen.setDashPattern({1.5, 2.5});
    graph.setPen(pen);
}

int colourOf(const Run& run, std::size_t runIndex) {
    return run.colour >= 0 ? run.colour : static_cast<int>(runIndex);
}

QCPGraph* addGraph(Canvas& canvas, std::size_t runIndex, const Run& run, const Ordering& o,
                   Series s, Kind kind) {
    // Raw points are the samples of the series' main curve at their measured speed.
    const std::vector<double>* values =
        valuesOf(run.analysis->curves, s, kind == Kind::Raw && s != kSpeed ? Kind::Corrected : kind);
    if (values == nullptr)
        return nullptr;
    const GraphPoints points = pointsOf(canvas, run, o, s, kind, *values);
    QCPGraph* graph = canvas.target.addGraph(canvas.target.xAxis,
                                             canvas.axisOf[static_cast<std::size_t>(groupOf(s))]);
    // Raw keys against RPM are the measured speeds: sorted again, by the graph.
    graph->setData(points.xs, points.ys, !(kind == Kind::Raw && canvas.options.x == XAxis::Rpm));
    graph->setAdaptiveSampling(true);
    styleGraph(*graph, s, kind, runColour(static_cast<std::size_t>(colourOf(run, runIndex))));
    graph->setProperty(kRunProperty, static_cast<int>(runIndex));
    graph->setProperty(kSeriesProperty, QString::fromStdString(seriesName(s)));
    graph->setProperty(kKindProperty, kindName(kind));
    graph->setName(
        QStringLiteral("%1: %2").arg(QString::fromStdString(run.label), quantityText(s)));
    return graph;
}

bool hasRaw(Series s, const Options& options) {
    return options.x == XAxis::Rpm ? s != kSpeed : s == kSpeed;
}

// The curves the run's sheet predicts on the run's supply, against RPM over the pull's speeds, for
// the series shown that the model gives (not the speed); none when the sheet predicts none.
void drawSheet(Canvas& canvas, std::size_t runIndex, const Run& run, const Ordering& o) {
    const analysis::Analysis& a = *run.analysis;
    if (canvas.options.x != XAxis::Rpm || !canvas.options.sheet || o.indices.empty() ||
        !analysis::predictsCurves(a.sheet))
        return;
    const auto& keys = *o.keys;
    const double low = keys[o.indices.front()];
    const double high = keys[o.indices.back()];
    if (!(high > low))
        return;
    std::vector<double> rpm(kSheetPoints);
    for (int k = 0; k < kSheetPoints; ++k)
        rpm[static_cast<std::size_t>(k)] = low + (high - low) * k / (kSheetPoints - 1);
    const analysis::SheetCurves predicted =
        analysis::sheetCurves(a.sheet, analysis::supplyOf(a), rpm);
    QColor colour = runColour(static_cast<std::size_t>(colourOf(run, runIndex)));
    colour.setAlpha(kSheetAlpha);
    const QVector<double> xs(rpm.begin(), rpm.end());
    for (Series s : kAllSeries) {
        if (!shown(s, canvas.options) || s == kSpeed)
            continue;
        const std::vector<double>& values = s == kTorque        ? predicted.torqueMNm
                                            : s == kOutputPower ? predicted.outputPowerW
                                            : s == kEfficiency  ? predicted.efficiencyPct
                                                                : predicted.inputPowerW;
        QVector<double> ys;
        ys.reserve(kSheetPoints);
        for (double v : values)
            ys.push_back(displayValue(s, v, canvas.options));
        QCPGraph* graph = canvas.target.addGraph(
            canvas.target.xAxis, canvas.axisOf[static_cast<std::size_t>(groupOf(s))]);
        graph->setData(xs, ys, true);
        QPen pen(colour, kSheetWidth, penStyleOf(s));
        if (s == kEfficiency)
            pen.setDashPattern({0.5, 1.0});
        graph->setPen(pen);
        graph->setProperty(kRunProperty, static_cast<int>(runIndex));
        graph->setProperty(kSeriesProperty, QString::fromStdString(seriesName(s)));
        graph->setProperty(kKindProperty, QStringLiteral("sheet"));
        graph->setName(QStringLiteral("%1: %2 by its sheet")
                           .arg(QString::fromStdString(run.label), quantityText(s)));
    }
}

// A run's curves: the uncorrected ones light beneath, the main ones, the faint less certain
// parts; its legend entry on its first curve (an empty graph when none is shown).
void drawRun(Canvas& canvas, std::size_t r, const Run& run, const Ordering& o) {
    const Options& options = canvas.options;
    drawSheet(canvas, r, run, o);
    if (options.uncorrected && run.analysis->corrected)
        for (Series s : kAllSeries)
            if (shown(s, options))
                addGraph(canvas, r, run, o, s, Kind::Uncorrected);
    QCPGraph* first = nullptr;
    for (Series s : kAllSeries)
        if (shown(s, options))
            if (QCPGraph* g = addGraph(canvas, r, run, o, s, Kind::Corrected); g && !first)
                first = g;
    if (anyUncertain(*run.analysis, o))
        for (Series s : kAllSeries)
            if (shown(s, options) && s != kSpeed)
                addGraph(canvas, r, run, o, s, Kind::Uncertain);
    if (first == nullptr) {
        first = canvas.target.addGraph(canvas.target.xAxis, canvas.target.yAxis);
        first->setPen(QPen(runColour(static_cast<std::size_t>(colourOf(run, r))), kCurveWidth));
        first->setProperty(kRunProperty, static_cast<int>(r));
    }
    first->setName(runLegend(run, options));
    first->addToLegend();
}

// The group's mean curves, on the corrected curves when every run with a pull was corrected,
// else on every run's flywheel (uncorrected) curves; `corrected` counts the runs corrected.
struct Group {
    analysis::GroupCurve curve;
    bool flywheel = false;
    std::size_t corrected = 0;
};

std::optional<Group> groupMeanOf(std::span<const Run> runs, std::span<const Ordering> orderings,
                             const Options& options) {
    if (!options.groupMean || options.x != XAxis::Rpm || runs.size() < 2)
        return std::nullopt;
    std::vector<analysis::GroupRun> members;
    for (const Run& run : runs)
        members.push_back({run.label, run.analysis});
    Group g;
    g.flywheel = analysis::peakBasis(members) == analysis::PeakBasis::Flywheel;
    struct Samples {
        std::vector<double> rpm, torque, power;
    };
    std::vector<Samples> samples(runs.size());
    std::vector<analysis::RunCurve> curves;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const analysis::Curves& c = runs[r].analysis->curves;
        if (runs[r].analysis->corrected)
            ++g.corrected;
        const std::vector<double>& torque = g.flywheel ? c.accelTorqueMNm : c.torqueMNm;
        const std::vector<double>& power = g.flywheel ? c.uncorrectedPowerW : c.outputPowerW;
        Samples& s = samples[r];
        for (std::size_t i : orderings[r].indices)
            if (i < torque.size() && i < power.size() && i < c.smoothRpm.size()) {
                s.rpm.push_back(c.smoothRpm[i]);
                s.torque.push_back(torque[i]);
                s.power.push_back(power[i]);
            }
        curves.push_back({runs[r].label, s.rpm, s.torque, s.power});
    }
    g.curve = analysis::groupCurve(curves);
    return g;
}

QString groupLegend(const Group& g) {
    const std::size_t n = g.curve.runs;
    QString basis = g.corrected == n  ? QStringLiteral("corrected")
                    : g.corrected == 0 ? QStringLiteral("not corrected")
                                       : QStringLiteral("mixed: %1 of %2 corrected")
                                             .arg(g.corrected)
                                             .arg(n);
    if (g.flywheel && g.corrected > 0)
        basis += QStringLiteral("; the flywheel's curves of all");
    return QStringLiteral("Mean of %1 runs \u00b1 2\u03c3 (%2)").arg(n).arg(basis);
}

// The band of one series, light behind the runs' curves: its lower and upper edges, the space
// between them filled.
void drawGroupBand(Canvas& canvas, const Group& g, Series s) {
    const analysis::GroupCurve& c = g.curve;
    const std::vector<double>& mean = s == kTorque ? c.meanTorqueMNm : c.meanPowerW;
    const std::vector<double>& sd = s == kTorque ? c.sdTorqueMNm : c.sdPowerW;
    QVector<double> xs(c.rpm.begin(), c.rpm.end()), lower, upper;
    Extent& y = canvas.y[static_cast<std::size_t>(groupOf(s))];
    for (std::size_t k = 0; k < c.rpm.size(); ++k) {
        lower.push_back(displayValue(s, mean[k] - 2 * sd[k], canvas.options));
        upper.push_back(displayValue(s, mean[k] + 2 * sd[k], canvas.options));
        canvas.x.add(c.rpm[k]);
        y.add(lower.back());
        y.add(upper.back());
    }
    QCPAxis* axis = canvas.axisOf[static_cast<std::size_t>(groupOf(s))];
    QCPGraph* low = canvas.target.addGraph(canvas.target.xAxis, axis);
    QCPGraph* high = canvas.target.addGraph(canvas.target.xAxis, axis);
    low->setData(xs, lower, true);
    high->setData(xs, upper, true);
    QColor fill = kGroupColour;
    fill.setAlpha(kGroupBandAlpha);
    for (QCPGraph* edge : {low, high}) {
        edge->setPen(Qt::NoPen);
        edge->setProperty(kRunProperty, -1);
        edge->setProperty(kSeriesProperty, QString::fromStdString(seriesName(s)));
        edge->setProperty(kKindProperty, QStringLiteral("group band"));
        edge->setName(QStringLiteral("group %1 \u00b1 2\u03c3").arg(quantityText(s)));
    }
    high->setBrush(QBrush(fill));
    high->setChannelFillGraph(low);
}

QCPGraph* drawGroupMean(Canvas& canvas, const Group& g, Series s) {
    const analysis::GroupCurve& c = g.curve;
    const std::vector<double>& mean = s == kTorque ? c.meanTorqueMNm : c.meanPowerW;
    QVector<double> xs(c.rpm.begin(), c.rpm.end()), ys;
    for (double v : mean)
        ys.push_back(displayValue(s, v, canvas.options));
    QCPGraph* graph = canvas.target.addGraph(canvas.target.xAxis,
                                             canvas.axisOf[static_cast<std::size_t>(groupOf(s))]);
    graph->setData(xs, ys, true);
    graph->setPen(QPen(kGroupColour, kGroupMeanWidth, penStyleOf(s)));
    graph->setProperty(kRunProperty, -1);
    graph->setProperty(kSeriesProperty, QString::fromStdString(seriesName(s)));
    graph->setProperty(kKindProperty, QStringLiteral("group mean"));
    graph->setName(QStringLiteral("group mean: %1").arg(quantityText(s)));
    return graph;
}

constexpr Series kGroupSeries[] = {kTorque, kOutputPower};

} // namespace

void draw(QCustomPlot& target, std::span<const Run> runs, const Options& options) {
    target.clearPlottables();
    target.setAutoAddPlottableToLegend(false);
    target.setPlottingHint(QCP::phFastPolylines, true);
    removeExtraAxes(target);
    layOut(target)->setText(pictureText(runs, options));
    Canvas canvas{target, options, {}, {}, {}, {}};
    setUpAxes(canvas);

    std::vector<Ordering> orderings;
    orderings.reserve(runs.size());
    for (const Run& run : runs)
        orderings.push_back(orderingOf(*run.analysis, options.x));
    // Raw points of every run first, so that no run's dots cover another run's curves.
    if (options.rawPoints)
        for (std::size_t r = 0; r < runs.size(); ++r)
            for (Series s : kAllSeries)
                if (shown(s, options) && hasRaw(s, options))
                    addGraph(canvas, r, runs[r], orderings[r], s, Kind::Raw);
    const std::optional<Group> group = groupMeanOf(runs, orderings, options);
    const bool groupDrawn = group && !group->curve.empty();
    if (groupDrawn)
        for (Series s : kGroupSeries)
            if (shown(s, options))
                drawGroupBand(canvas, *group, s);
    for (std::size_t r = 0; r < runs.size(); ++r)
        drawRun(canvas, r, runs[r], orderings[r]);
    if (groupDrawn) {
        QCPGraph* first = nullptr;
        for (Series s : kGroupSeries)
            if (shown(s, options))
                if (QCPGraph* g = drawGroupMean(canvas, *group, s); !first)
                    first = g;
        if (first != nullptr) {
            first->setName(groupLegend(*group));
            first->addToLegend();
        }
    } else if (group) {
        QCPTextElement* text = layOut(target);
        text->setText(text->text() + QStringLiteral("\nNo group mean: %1")
                                         .arg(QString::fromStdString(group->curve.reason)));
    }
    target.legend->setVisible(!runs.empty());

    target.xAxis->setRange(axisRange(canvas.x, false));
    for (AxisGroup g : canvas.groups)
        canvas.axisOf[static_cast<std::size_t>(g)]->setRange(
            axisRange(canvas.y[static_cast<std::size_t>(g)], true));
}

std::vector<Reading> valuesAt(std::span<const Run> runs, double x, const Options& options) {
    std::vector<Reading> readings;
    readings.reserve(runs.size());
    for (const Run& run : runs) {
        const analysis::Curves& c = run.analysis->curves;
        const Ordering o = orderingOf(*run.analysis, options.x);
        Reading r;
        const auto at = [&](const std::vector<double>& v) { return interpolate(o, v, x); };
        if (const auto torque = at(c.torqueMNm)) {
            r.inRange = true;
            r.torqueMNm = *torque;
            r.outputPowerW = at(c.outputPowerW).value_or(0);
            r.efficiencyPct = output::shownEfficiency(at(c.efficiencyPct).value_or(0));
            r.inputPowerW = at(c.inputPowerW).value_or(0);
            r.rpm = at(c.smoothRpm).value_or(0);
            r.uncorrectedTorqueMNm = at(c.accelTorqueMNm).value_or(0);
            r.uncorrectedPowerW = at(c.uncorrectedPowerW).value_or(0);
            r.uncorrectedEfficiencyPct =
                output::shownEfficiency(at(c.uncorrectedEfficiencyPct).value_or(0));
        }
        readings.push_back(r);
    }
    return readings;
}

std::optional<Format> formatOf(const std::filesystem::path& file) {
    const std::string ext = run::lowerCaseExtension(file);
    if (ext == ".png")
        return Format::Png;
    if (ext == ".svg")
        return Format::Svg;
    if (ext == ".pdf")
        return Format::Pdf;
    return std::nullopt;
}

void save(QCustomPlot& target, const std::filesystem::path& file, QSize size) {
    const std::optional<Format> format = formatOf(file);
    const QString name = QString::fromStdString(file.string());
    if (!format)
        throw PlotError("cannot save a picture as " + file.string() +
                        ": the name must end in .png, .svg or .pdf");
    if (size.isEmpty())
        size = target.size();
    // The exports below say only that they failed; opening the file first gives the reason.
    {
        QFile probe(name);
        if (!probe.open(QIODevice::WriteOnly))
            throw PlotError("cannot write " + file.string() + ": " +
                            probe.errorString().toStdString());
    }
    bool saved = false;
    switch (*format) {
    case Format::Png:
        // Quality 80 is zlib's fast end: a little larger, a third faster to write.
        saved = target.savePng(name, size.width(), size.height(), 1.0, kPngQuality);
        break;
    case Format::Pdf:
        saved = target.savePdf(name, size.width(), size.height(), QCP::epAllowCosmetic,
                               QStringLiteral("Kavra TX9 Data"), QStringLiteral("Run curves"));
        break;
    case Format::Svg: {
        QSvgGenerator generator;
        generator.setFileName(name);
        generator.setSize(size);
        generator.setViewBox(QRect(QPoint(0, 0), size));
        generator.setTitle(QStringLiteral("Run curves"));
        generator.setDescription(QStringLiteral("Kavra TX9 Data"));
        QCPPainter painter;
        if (painter.begin(&generator)) {
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            target.toPainter(&painter, size.width(), size.height());
            saved = painter.end();
        }
        break;
    }
    }
    if (!saved)
        throw PlotError("cannot write " + file.string() + ": the picture could not be saved");
}

void render(std::span<const Run> runs, const Options& options, const std::filesystem::path& file,
            QSize size) {
    QCustomPlot target;
    target.resize(size);
    draw(target, runs, options);
    save(target, file, size);
}

} // namespace plot
