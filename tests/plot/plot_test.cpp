// The drawing module on hand-made analyses of known shape: which curves it draws, where their
// pixels land, the units and ranges of its axes, what a reading at an RPM gives, and its files.

#include "plot/plot.h"
#include "plot/svg_curves.h"
#include "plot/synthetic_analysis.h"
#include "support/temp_folder.h"

#include <qcustomplot.h>

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

namespace {

using plottest::Shape;
using plottest::syntheticAnalysis;
using tx9test::readFile;
using tx9test::TempFolder;

// Two runs: A corrected, B without a usable coast-down (so uncorrected only).
struct TwoRuns {
    // runs points at the a and b of the same object, so a copy of this struct would still point at
    // the members of the one it was copied from. Use it in place, and keep it alive as long as the
    // plot calls that take runs.
    analysis::Analysis a = syntheticAnalysis();
    analysis::Analysis b = syntheticAnalysis(Shape{250, 15, 18000}, false);
    std::vector<plot::Run> runs{{"run A", &a}, {"run B", &b}};
};

// Finds graphs by the property draw puts on them, not by pen or name. They come back in the order
// draw added them, which the group test needs to pair bands with means; a graph without the
// property reads as an empty string and is passed over.
std::vector<QCPGraph*> graphsOf(QCustomPlot& p, const QString& kind) {
    std::vector<QCPGraph*> found;
    for (int i = 0; i < p.graphCount(); ++i)
        if (p.graph(i)->property(plot::kKindProperty).toString() == kind)
            found.push_back(p.graph(i));
    return found;
}

TEST(PlotDraw, OneMainCurvePerRunAndSeriesAndAThinUncorrectedOneWhereCorrected) {
    struct Case {
        plot::XAxis x;
        plot::SeriesSet series;
        std::set<std::string> expected; // the series drawn
    };
    const std::vector<Case> cases = {
        {plot::XAxis::Rpm, plot::kDefaultSeries, {"torque", "power", "efficiency"}},
        {plot::XAxis::Rpm, plot::kTorque | plot::kInputPower, {"torque", "input"}},
        // Speed against speed says nothing: left out against RPM, drawn against time.
        {plot::XAxis::Rpm, plot::kTorque | plot::kSpeed, {"torque"}},
        {plot::XAxis::Time, plot::kTorque | plot::kSpeed, {"torque", "speed"}},
    };
    TwoRuns two;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "series " << c.series << " x " << int(c.x));
        QCustomPlot p;
        plot::Options options;
        options.x = c.x;
        options.series = c.series;
        plot::draw(p, two.runs, options);
        std::map<std::pair<int, std::string>, int> main, uncorrected;
        for (QCPGraph* g : graphsOf(p, "corrected"))
            ++main[{g->property(plot::kRunProperty).toInt(),
                    g->property(plot::kSeriesProperty).toString().toStdString()}];
        for (QCPGraph* g : graphsOf(p, "uncorrected"))
            ++uncorrected[{g->property(plot::kRunProperty).toInt(),
                           g->property(plot::kSeriesProperty).toString().toStdString()}];
        // operator[] adds a missing pair with count 0, which fails the check here. After the loop
        // every expected pair is therefore in the map, and the size check that follows can fail
        // only because of an extra one.
        for (int run : {0, 1})
            for (const std::string& s : c.expected)
                EXPECT_EQ((main[{run, s}]), 1) << "run " << run << " " << s;
        EXPECT_EQ(main.size(), 2 * c.expected.size());
        // Input power and speed have no uncorrected form; run B was not corrected at all.
        for (const auto& [key, count] : uncorrected) {
            EXPECT_EQ(key.first, 0);
            EXPECT_NE(key.second, "input");
            EXPECT_NE(key.second, "speed");
            EXPECT_EQ(count, 1);
        }
        EXPECT_FALSE(uncorrected.empty());
        // The legend: one entry a run, named after its label.
        ASSERT_EQ(p.legend->itemCount(), 2);
        auto* first = qobject_cast<QCPPlottableLegendItem*>(p.legend->item(0));
        auto* second = qobject_cast<QCPPlottableLegendItem*>(p.legend->item(1));
        // qobject_cast gives null for a legend item of another type, so this has to come before
        // the calls through the pointers.
        ASSERT_TRUE(first && second);
        EXPECT_EQ(first->plottable()->name(), "run A");
        EXPECT_TRUE(second->plottable()->name().startsWith("run B (uncorrected: no usable coast-down)"));
    }
}

TEST(PlotDraw, DrawingAgainReplacesTheCurvesAndKeepsOneTextAndLegend) {
    TwoRuns two;
    QCustomPlot p;
    plot::Options options;
    plot::draw(p, two.runs, options);
    // The first drawing sets the counts to hold to. Growth in any of the three would mean that
    // draw left its earlier curves, its extra axis or its text element in place and added new
    // ones.
    const int graphs = p.graphCount();
    const int axes = p.axisRect()->axes().size();
    const int elements = p.plotLayout()->elementCount();
    plot::draw(p, two.runs, options);
    EXPECT_EQ(p.graphCount(), graphs);
    EXPECT_EQ(p.axisRect()->axes().size(), axes);
    EXPECT_EQ(p.plotLayout()->elementCount(), elements);
    plot::draw(p, std::span(two.runs).first(1), options);
    EXPECT_EQ(p.legend->itemCount(), 1);
}

// The group's mean and band against what a reading of each run gives at the grid's speeds: the
// mean of the runs' values and the band two sample deviations either side, on the flywheel's
// curves of every run where the group mixes corrected and uncorrected runs.
TEST(PlotDraw, GroupMeanIsTheRunsMeanWithItsTwoSigmaBandOrSaysWhyNot) {
    const analysis::Analysis a = syntheticAnalysis();
    const analysis::Analysis a2 = syntheticAnalysis(Shape{320, 20, 20000});
    const analysis::Analysis b = syntheticAnalysis(Shape{250, 15, 18000}, false);
    analysis::Analysis far = syntheticAnalysis();
    // Moves only the speeds, by more than the 20000 RPM at which the other pull ends, so the two
    // ranges cannot meet.
    for (double& rpm : far.curves.smoothRpm)
        rpm += 30000;
    struct Case {
        const char* what;
        std::vector<plot::Run> runs;
        plot::XAxis x;
        const char* legend; // empty: no mean drawn
        bool flywheel;
        double lastRpm; // the shared range's top
        const char* says; // in the picture text where there is no mean
    };
    // The shared range ends where the shortest pull does, so adding B brings lastRpm down from
    // 20000 to 18000. One uncorrected run is enough to switch the whole group to the uncorrected
    // values, because a mean over both kinds would mix two different quantities.
    const std::vector<Case> cases = {
        {"one run twice: no band", {{"A", &a}, {"A again", &a}}, plot::XAxis::Rpm,
         "Mean of 2 runs \u00b1 2\u03c3 (corrected)", false, 20000, ""},
        {"two corrected runs", {{"A", &a}, {"A2", &a2}}, plot::XAxis::Rpm,
         "Mean of 2 runs \u00b1 2\u03c3 (corrected)", false, 20000, ""},
        {"corrected and uncorrected", {{"A", &a}, {"A2", &a2}, {"B", &b}}, plot::XAxis::Rpm,
         "Mean of 3 runs \u00b1 2\u03c3 (mixed: 2 of 3 corrected; the flywheel's curves of all)",
         true, 18000, ""},
        {"none corrected", {{"B", &b}, {"B again", &b}}, plot::XAxis::Rpm,
         "Mean of 2 runs \u00b1 2\u03c3 (not corrected)", true, 18000, ""},
        {"pulls over other speeds", {{"A", &a}, {"far", &far}}, plot::XAxis::Rpm, "", false, 0,
         "No group mean: the runs' pulls share no range of speed"},
        {"one run", {{"A", &a}}, plot::XAxis::Rpm, "", false, 0, ""},
        {"against time", {{"A", &a}, {"A2", &a2}}, plot::XAxis::Time, "", false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QCustomPlot p;
        plot::Options options;
        options.x = c.x;
        options.groupMean = true;
        plot::draw(p, c.runs, options);
        const auto means = graphsOf(p, "group mean");
        const auto edges = graphsOf(p, "group band");
        const QString text = p.findChild<QCPTextElement*>()->text();
        // An empty legend marks the cases with no mean. Where says is empty as well, as for one
        // run or against time, the picture must not mention a group mean at all; otherwise it must
        // give the reason.
        if (std::string(c.legend).empty()) {
            EXPECT_TRUE(means.empty() && edges.empty());
            if (std::string(c.says).empty())
                EXPECT_FALSE(text.contains("group mean"));
            else
                EXPECT_TRUE(text.contains(c.says)) << text.toStdString();
            continue;
        }
        // Torque and power each get a mean, with two band edges apiece. Efficiency is drawn by
        // default too but gets none.
        ASSERT_EQ(means.size(), 2u);
        ASSERT_EQ(edges.size(), 4u);
        QStringList legend;
        for (int i = 0; i < p.legend->itemCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(p.legend->item(i)))
                legend << item->plottable()->name();
        // One entry for each run and one for the group, so the second mean and the four edges must
        // stay out of the legend.
        EXPECT_EQ(legend.size(), static_cast<qsizetype>(c.runs.size()) + 1);
        EXPECT_TRUE(legend.contains(QString::fromUtf8(c.legend))) << legend.join(" | ").toStdString();
        for (std::size_t m = 0; m < means.size(); ++m) {
            const bool torque = means[m]->property(plot::kSeriesProperty).toString() == "torque";
            // Edges come in pairs, low then high, in the same order as the means: mean 0 has edges
            // 0 and 1, mean 1 has edges 2 and 3.
            QCPGraph* low = edges[2 * m];
            QCPGraph* high = edges[2 * m + 1];
            EXPECT_EQ(high->channelFillGraph(), low);
            const auto data = means[m]->data();
            ASSERT_GT(data->size(), 100);
            EXPECT_NEAR((data->constEnd() - 1)->key, c.lastRpm, 1e-6);
            for (int i = 0; i < data->size(); i += 17) {
                const double rpm = data->at(i)->key;
                std::vector<double> values;
                // Takes the expected values from readings at the grid's own speed, so the drawn
                // mean is checked against the values a reading gives there. Each run must cover
                // the speed, or the mean would be over fewer runs than the legend says.
                for (const plot::Reading& r : plot::valuesAt(c.runs, rpm, options)) {
                    ASSERT_TRUE(r.inRange) << rpm;
                    values.push_back(torque ? (c.flywheel ? r.uncorrectedTorqueMNm : r.torqueMNm)
                                            : (c.flywheel ? r.uncorrectedPowerW : r.outputPowerW));
                }
                double mean = 0;
                for (double v : values)
                    mean += v / static_cast<double>(values.size());
                double ss = 0;
                for (double v : values)
                    ss += (v - mean) * (v - mean);
                // The divisor is n - 1, so at least two runs are needed; the one-run case has
                // already left the loop. Values 300 and 320 give a mean of 310, a sum of squares
                // of 200 and a deviation of about 14.14, hence a band from 281.7 to 338.3. The
                // same run twice gives 0, and both edges lie on the mean.
                const double sd = std::sqrt(ss / static_cast<double>(values.size() - 1));
                EXPECT_NEAR(data->at(i)->value, mean, 1e-6) << rpm;
                EXPECT_NEAR(low->data()->at(i)->value, mean - 2 * sd, 1e-6) << rpm;
                EXPECT_NEAR(high->data()->at(i)->value, mean + 2 * sd, 1e-6) << rpm;
            }
        }
    }
}

TEST(PlotDraw, AxesCarryTheChosenUnitsAndCoverTheDataInThem) {
    struct Case {
        plot::TorqueUnit torque;
        plot::PowerUnit power;
        QString torqueLabel, powerLabel;
        double torqueScale, powerScale; // drawn value per base unit
    };
    // Base units are mNm and W, so the first case has scale 1 for both. In the second, 250 mNm is
    // drawn as 0.25 and 745.7 W as 1 hp.
    const std::vector<Case> cases = {
        {plot::TorqueUnit::MilliNewtonMetre, plot::PowerUnit::Watt, "Torque (mNm)",
         "Output power (W)", 1, 1},
        {plot::TorqueUnit::NewtonMetre, plot::PowerUnit::Horsepower, QString::fromUtf8("Torque (N\u00b7m)"),
         "Output power (hp)", 1e-3, 1 / 745.69987158227022},
    };
    TwoRuns two;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.torqueLabel.toStdString());
        QCustomPlot p;
        plot::Options options;
        options.torqueUnit = c.torque;
        options.powerUnit = c.power;
        plot::draw(p, two.runs, options);
        EXPECT_EQ(p.xAxis->label(), "Speed (RPM)");
        EXPECT_EQ(p.yAxis->label(), c.torqueLabel);
        EXPECT_EQ(p.yAxis2->label(), c.powerLabel);
        bool sawEfficiency = false;
        // Efficiency has an axis of its own on the right besides yAxis2, so it is looked up by
        // label among the right-hand axes.
        for (QCPAxis* axis : p.axisRect()->axes(QCPAxis::atRight))
            sawEfficiency = sawEfficiency || axis->label() == "Efficiency (%)";
        EXPECT_TRUE(sawEfficiency);

        for (int i = 0; i < p.graphCount(); ++i) {
            QCPGraph* g = p.graph(i);
            const QString series = g->property(plot::kSeriesProperty).toString();
            for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) {
                // Asks each graph for its own axes, because the series do not share one value
                // axis. contains is false for NaN, so this also demands that these runs are drawn
                // without gaps.
                ASSERT_TRUE(g->keyAxis()->range().contains(it->key)) << series.toStdString();
                ASSERT_TRUE(g->valueAxis()->range().contains(it->value)) << series.toStdString();
            }
        }
        // The values are converted, not relabelled: run A's peak torque in the drawn unit.
        for (QCPGraph* g : graphsOf(p, "corrected"))
            if (g->property(plot::kRunProperty).toInt() == 0 &&
                g->property(plot::kSeriesProperty).toString() == "torque") {
                bool found = false;
                const QCPRange values = g->getValueRange(found);
                ASSERT_TRUE(found);
                EXPECT_NEAR(values.upper, two.a.peaks.torqueMNm * c.torqueScale,
                            1e-9 * two.a.peaks.torqueMNm);
            }
        for (QCPGraph* g : graphsOf(p, "corrected"))
            if (g->property(plot::kRunProperty).toInt() == 0 &&
                g->property(plot::kSeriesProperty).toString() == "power") {
                bool found = false;
                const QCPRange values = g->getValueRange(found);
                EXPECT_NEAR(values.upper, two.a.peaks.powerW * c.powerScale, 1e-9 * two.a.peaks.powerW);
            }
    }
}

TEST(PlotDraw, AgainstRpmTheCurvesAreThePullAtTheSmoothedSpeed) {
    const analysis::Analysis a = syntheticAnalysis();
    const std::vector<plot::Run> runs{{"A", &a}};
    QCustomPlot p;
    plot::Options options;
    options.series = plot::kTorque;
    plot::draw(p, runs, options);
    const std::vector<QCPGraph*> main = graphsOf(p, "corrected");
    ASSERT_EQ(main.size(), 1u);
    // pull is a half-open range of sample indices, and the graph holds just those samples: with
    // begin at 40, sample 43 is point 3.
    ASSERT_EQ(main[0]->dataCount(), static_cast<int>(a.pull.size()));
    for (std::size_t i = a.pull.begin; i < a.pull.end; ++i) {
        const auto point = main[0]->data()->at(static_cast<int>(i - a.pull.begin));
        // Exact equality holds because the default unit needs no conversion. QCPGraph keeps its
        // points sorted by key, so matching by index also needs the smoothed speed to rise through
        // the pull.
        EXPECT_EQ(point->key, a.curves.smoothRpm[i]);
        EXPECT_EQ(point->value, a.curves.torqueMNm[i]);
    }
    // Raw points: the same samples at their measured speed.
    const std::vector<QCPGraph*> raw = graphsOf(p, "raw");
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0]->dataCount(), static_cast<int>(a.pull.size()));
    EXPECT_EQ(raw[0]->lineStyle(), QCPGraph::lsNone);
    EXPECT_TRUE(main[0]->adaptiveSampling());
}

TEST(PlotDraw, LessCertainSamplesLeaveTheMainCurveForAFaintOne) {
    analysis::Analysis a = syntheticAnalysis();
    // Marks the first six samples of the pull as uncertain, so the main curve starts with a gap
    // and the faint one ends in one.
    for (std::size_t i = a.pull.begin; i < a.pull.begin + 6; ++i)
        a.curves.uncertain[i] = 1;
    const std::vector<plot::Run> runs{{"A", &a}};
    QCustomPlot p;
    plot::Options options;
    options.series = plot::kTorque;
    plot::draw(p, runs, options);
    const std::vector<QCPGraph*> main = graphsOf(p, "corrected");
    const std::vector<QCPGraph*> faint = graphsOf(p, "uncertain");
    ASSERT_EQ(main.size(), 1u);
    ASSERT_EQ(faint.size(), 1u);
    // A sample is drawn on a graph when the graph has a value at its speed (a gap is NaN, and
    // the points inside a run of gaps are left out).
    const auto drawnAt = [](const QCPGraph& g, double key) {
        for (const QCPGraphData& d : *g.data())
            if (d.key == key && !std::isnan(d.value))
                return true;
        return false;
    };
    // Ten samples span the border: the first six must be on the faint graph only, the next four on
    // the main one only.
    for (std::size_t i = a.pull.begin; i < a.pull.begin + 10; ++i) {
        const bool uncertain = a.curves.uncertain[i] != 0;
        EXPECT_EQ(drawnAt(*main[0], a.curves.smoothRpm[i]), !uncertain) << i;
        EXPECT_EQ(drawnAt(*faint[0], a.curves.smoothRpm[i]), uncertain) << i;
    }
    // The faint curve is one gap over the rest of the pull: its first and last point.
    EXPECT_EQ(faint[0]->dataCount(), 6 + 2);
    EXPECT_LT(faint[0]->pen().color().alpha(), main[0]->pen().color().alpha());
    EXPECT_TRUE(plot::pictureText(runs, options).contains("less certain"));
    // Readings still give the curve's own value there.
    const auto r = plot::valuesAt(runs, a.curves.smoothRpm[a.pull.begin + 2], options);
    EXPECT_EQ(r[0].torqueMNm, a.curves.torqueMNm[a.pull.begin + 2]);
}

TEST(PlotDraw, PictureTextGivesTheMethodAndWindowOfEveryRun) {
    analysis::Analysis a = syntheticAnalysis();
    analysis::Analysis b = syntheticAnalysis();
    // Only the stored option changes and the curves stay as they are, since the text is made from
    // each run's options. With one window for both runs, a text that named just the first run's
    // method would pass too.
    b.options.windowMs = 120;
    const std::vector<plot::Run> runs{{"A", &a}, {"B", &b}};
    const QString text = plot::pictureText(runs, {});
    EXPECT_TRUE(text.contains(QString::fromStdString(analysis::methodText(a.options))));
    EXPECT_TRUE(text.contains(QString::fromStdString(analysis::methodText(b.options))));
    EXPECT_TRUE(text.contains("rundown"));
}

TEST(PlotDraw, NoEfficiencyAboveAHundredIsDrawnOrRead) {
    analysis::Analysis a = syntheticAnalysis();
    const std::size_t high = a.pull.begin + 20;
    // Five samples are pushed over the limit, the uncorrected ones just past it at 101, so that
    // both curves get a gap inside the pull.
    for (std::size_t i = high; i < high + 5; ++i) {
        a.curves.efficiencyPct[i] = 214;
        a.curves.uncorrectedEfficiencyPct[i] = 101;
    }
    const std::vector<plot::Run> runs{{"A", &a}};
    plot::Options options;
    options.series = plot::kEfficiency;
    QCustomPlot p;
    plot::draw(p, runs, options);
    // Counts what is really drawn, as NaN points only mark gaps; a plot with nothing in it would
    // pass the check on 100 without being noticed.
    std::size_t drawn = 0;
    for (int g = 0; g < p.graphCount(); ++g)
        for (auto it = p.graph(g)->data()->constBegin(); it != p.graph(g)->data()->constEnd(); ++it)
            if (!std::isnan(it->value)) {
                EXPECT_LE(it->value, 100.0) << g;
                ++drawn;
            }
    // One curve alone has at most pull.size() points, so a larger count needs at least two graphs
    // with data left.
    EXPECT_GT(drawn, a.pull.size()) << "the rest of the curve is drawn";
    // The axis must not stretch to 214 for values that are not drawn.
    EXPECT_LE(p.graph(0)->valueAxis()->range().upper, 110.0);
    // The sample lies in the middle of the five. Its speed is still within the pull, so inRange
    // holds and it is the two efficiencies that turn NaN.
    const std::vector<plot::Reading> r = plot::valuesAt(runs, a.curves.smoothRpm[high + 2], options);
    ASSERT_TRUE(r[0].inRange);
    EXPECT_TRUE(std::isnan(r[0].efficiencyPct));
    EXPECT_TRUE(std::isnan(r[0].uncorrectedEfficiencyPct));
}

TEST(PlotDraw, PeakTextGivesEachRunsFiguresWithIntervalsConstantsAndWarnings) {
    const analysis::Analysis a = plottest::withCoreFields(syntheticAnalysis());
    // A run without a pull goes through the same text: it must give its warning and no line of
    // peak figures.
    const analysis::Analysis none = plottest::withoutMainPull(syntheticAnalysis());
    const std::vector<plot::Run> runs{{"A", &a}, {"N", &none}};
    plot::Options options;
    // Peak text is off by default, so constants such as Kv stay out until it is asked for.
    EXPECT_FALSE(plot::pictureText(runs, options).contains("Kv")) << "the window's picture";
    options.peakText = true;
    const QString text = plot::pictureText(runs, options);
    const QStringList lines = text.split('\n');
    for (const QString& shown :
         {QStringLiteral("A: peak torque %1 \u00b1 3.5 mNm").arg(a.peaks.torqueMNm, 0, 'f', 1),
          QStringLiteral("peak power %1 \u00b1 4.3 W").arg(a.peaks.powerW, 0, 'f', 1),
          QStringLiteral("Kv 1450 \u00b1 6 RPM/V"), QStringLiteral("R not identifiable"),
          QStringLiteral("A: warning: the flywheel behaves as 0.83"),
          QStringLiteral("N: warning: no pull at full throttle [no_full_throttle_pull]")})
        EXPECT_TRUE(text.contains(shown)) << shown.toStdString() << "\n" << text.toStdString();
    for (const QString& line : lines)
        EXPECT_LE(line.size(), 140) << line.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("N: peak"))) << text.toStdString();
}

TEST(PlotPeakCells, TheWindowsUnitsScaleTheValueAndItsIntervalAlike) {
    const analysis::Analysis a = plottest::withCoreFields(syntheticAnalysis());
    struct Case {
        const char* key;
        plot::TorqueUnit torque;
        plot::PowerUnit power;
        QString heading, cell;
    };
    // The factor for one watt, about 0.00134, scales both the peak and its interval: 4.3 W becomes
    // 0.006 hp at three decimals.
    const double hp = plot::powerIn(plot::PowerUnit::Horsepower, 1.0);
    // The decimals follow the unit, so small numbers keep their digits: 3.5 mNm is shown as 0.0035
    // with four. Resistance and current have no unit choice and must ignore both options, and a
    // figure that could not be found shows words in place of a number.
    const std::vector<Case> cases = {
        {"peak_torque_mNm", plot::TorqueUnit::NewtonMetre, plot::PowerUnit::Watt,
         QString::fromUtf8("Peak torque (N\u00b7m)"),
         QStringLiteral("%1 \u00b1 0.0035").arg(a.peaks.torqueMNm / 1000, 0, 'f', 4)},
        {"peak_power_W", plot::TorqueUnit::MilliNewtonMetre, plot::PowerUnit::Horsepower,
         QStringLiteral("Peak power (hp)"),
         QStringLiteral("%1 \u00b1 %2").arg(a.peaks.powerW * hp, 0, 'f', 3).arg(4.3 * hp, 0, 'f', 3)},
        {"peak_power_W", plot::TorqueUnit::MilliNewtonMetre, plot::PowerUnit::Watt,
         QStringLiteral("Peak power (W)"),
         QStringLiteral("%1 \u00b1 4.3").arg(a.peaks.powerW, 0, 'f', 1)},
        {"resistance_ohm", plot::TorqueUnit::NewtonMetre, plot::PowerUnit::Horsepower,
         QString::fromUtf8("R (m\u03a9)"), QStringLiteral("not identifiable")},
        {"no_load_current_A", plot::TorqueUnit::NewtonMetre, plot::PowerUnit::Horsepower,
         QStringLiteral("I0 (A)"), QStringLiteral("1.25 \u00b1 0.05")},
    };
    for (const Case& c : cases) {
        plot::Options o;
        o.torqueUnit = c.torque;
        o.powerUnit = c.power;
        const output::PeakColumn& column = output::peakColumn(c.key);
        EXPECT_EQ(plot::peakHeading(column, o), c.heading) << c.key;
        EXPECT_EQ(plot::peakCellText(column, a, o), c.cell) << c.key;
    }
}

// A pixel of the run's colour in a small square around (x, y): on the white background an
// antialiased one-pixel line is a blend of white and the colour, so a pixel counts when it lies
// on the line from white to the colour (grid greys and black text do not) at least a third of
// the way.
bool runColourNear(const QImage& image, int x, int y, QColor colour, int radius = 2) {
    // Works on distances from white. For pure red, the half blend (255, 128, 128) has a share of
    // about 0.5 and lies on the line, so it counts. Black has a share of 1 but is 255 off the
    // line, and a grey of 200 has a share of only 0.22. The colour must not be white: the division
    // would be 0 / 0 and nothing would match.
    const double wr = 255 - colour.red(), wg = 255 - colour.green(), wb = 255 - colour.blue();
    const double length2 = wr * wr + wg * wg + wb * wb;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            if (!image.rect().contains(x + dx, y + dy))
                continue;
            const QColor p = image.pixelColor(x + dx, y + dy);
            const double pr = 255 - p.red(), pg = 255 - p.green(), pb = 255 - p.blue();
            // Projects the pixel on the line from white to the colour: share is how far along it
            // lies, off how far away from it, in colour steps.
            const double share = (pr * wr + pg * wg + pb * wb) / length2;
            const double off = std::hypot(pr - share * wr, pg - share * wg, pb - share * wb);
            if (share >= 0.33 && off < 20)
                return true;
        }
    return false;
}

TEST(PlotSave, PngCurvePixelsLieWhereTheDataSays) {
    const analysis::Analysis a = syntheticAnalysis();
    const std::vector<plot::Run> runs{{"A", &a}};
    plot::Options options;
    // One run with one series and no raw or uncorrected graphs leaves a single coloured line; with
    // more, the checks for empty places could meet other curves.
    options.series = plot::kTorque;
    options.rawPoints = false;
    options.uncorrected = false;
    TempFolder folder;
    const QSize size(800, 500);
    QCustomPlot p;
    p.resize(size);
    plot::draw(p, runs, options);
    plot::save(p, folder.file("curves.png"), size);
    // A widget never shown gets no resize event: the plot's own layout at the picture's size.
    p.setViewport(QRect(QPoint(0, 0), size));
    // coordToPixel answers from the last layout, so the replot has to come before the mapping
    // below.
    p.replot();
    QImage image(QString::fromStdString(folder.file("curves.png")));
    ASSERT_EQ(image.size(), size);
    const QColor colour = plot::runColour(0);
    int checked = 0;
    for (std::size_t i = a.pull.begin; i < a.pull.end; i += 20) {
        // Pixels are whole numbers, so the place is rounded and the search square of 2 pixels each
        // way takes up the rest. The empty places are tested 40 pixels away, well outside that
        // square.
        const double x = p.xAxis->coordToPixel(a.curves.smoothRpm[i]);
        const double y = p.yAxis->coordToPixel(a.curves.torqueMNm[i]);
        EXPECT_TRUE(runColourNear(image, int(std::lround(x)), int(std::lround(y)), colour))
            << "sample " << i << " at " << x << "," << y;
        // Well above and below the curve the picture is empty of it.
        for (double offset : {-40.0, 40.0})
            EXPECT_FALSE(runColourNear(image, int(std::lround(x)), int(std::lround(y + offset)), colour))
                << "sample " << i << " offset " << offset;
        ++checked;
    }
    // At least 11 samples must have been tested, which takes a pull of more than 200.
    EXPECT_GT(checked, 10);
}

TEST(PlotSave, SvgHoldsOneStrokeForEachRunAndSeriesAndTheMethodText) {
    TwoRuns two;
    TempFolder folder;
    plot::Options options;
    plot::render(two.runs, options, folder.file("curves.svg"), QSize(900, 560));
    const plottest::SvgPicture svg = plottest::parseSvg(readFile(folder.file("curves.svg")));
    // Opaque lines are the runs' main curves; one per run and series, in the run's colour.
    std::map<std::pair<std::string, std::string>, int> main;
    // Stroke and dash together are the key, so two series of one run drawn alike would show as a
    // count of 2 and leave the map one entry short.
    for (const plottest::SvgCurve& c : svg.curves)
        if (c.opacity == 1)
            ++main[{c.stroke, c.dashes}];
    EXPECT_EQ(main.size(), 6u);
    for (const auto& [key, count] : main) {
        EXPECT_EQ(count, 1) << key.first << " " << key.second;
        EXPECT_TRUE(key.first == plot::runColour(0).name().toStdString() ||
                    key.first == plot::runColour(1).name().toStdString())
            << key.first;
    }
    const std::string method = analysis::methodText(two.a.options);
    bool methodShown = false;
    for (const std::string& t : svg.texts)
        methodShown = methodShown || t.find(method) != std::string::npos;
    EXPECT_TRUE(methodShown) << method;
}

TEST(PlotSave, EveryFormatIsWrittenAndBadNamesAreRefusedWithTheFileName) {
    TwoRuns two;
    TempFolder folder;
    // Each file is known by its first bytes, not by its name. The upper-case c.PDF shows that the
    // extension is read without regard to case. The \x89 escape ends at P, which is no hex digit.
    const std::map<std::string, std::string> magic = {
        {"c.png", "\x89PNG"}, {"c.PDF", "%PDF"}, {"c.svg", "<?xml"}};
    for (const auto& [name, start] : magic) {
        plot::render(two.runs, {}, folder.file(name), QSize(400, 300));
        EXPECT_EQ(readFile(folder.file(name)).substr(0, start.size()), start) << name;
    }
    // One name has a format that is not offered, the other a folder that does not exist. Both must
    // come out as PlotError with the full path, and a render that returns is marked as a failure.
    for (const std::string& bad : {folder.file("c.jpg"), folder.file("missing/c.png")}) {
        try {
            plot::render(two.runs, {}, bad, QSize(400, 300));
            ADD_FAILURE() << bad;
        } catch (const plot::PlotError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
}

TEST(PlotReading, ValuesAtAnRpmAreTheCurvesOwnAtTheirSamplesAndLinearBetween) {
    TwoRuns two;
    const plot::Options options;
    const analysis::Curves& c = two.a.curves;
    for (std::size_t i = two.a.pull.begin; i < two.a.pull.end; i += 37) {
        const auto r = plot::valuesAt(two.runs, c.smoothRpm[i], options);
        ASSERT_EQ(r.size(), 2u);
        ASSERT_TRUE(r[0].inRange);
        // Exact equality is meant: at a sample's own speed the interpolation must return the
        // stored value without rounding.
        EXPECT_EQ(r[0].torqueMNm, c.torqueMNm[i]);
        EXPECT_EQ(r[0].outputPowerW, c.outputPowerW[i]);
        EXPECT_EQ(r[0].efficiencyPct, c.efficiencyPct[i]);
        EXPECT_EQ(r[0].inputPowerW, c.inputPowerW[i]);
        EXPECT_EQ(r[0].uncorrectedTorqueMNm, c.accelTorqueMNm[i]);
        EXPECT_EQ(r[0].uncorrectedPowerW, c.uncorrectedPowerW[i]);
        EXPECT_EQ(r[0].rpm, c.smoothRpm[i]);
    }
    const std::size_t i = two.a.pull.begin + 10;
    const double mid = (c.smoothRpm[i] + c.smoothRpm[i + 1]) / 2;
    const auto r = plot::valuesAt(two.runs, mid, options);
    EXPECT_DOUBLE_EQ(r[0].torqueMNm, (c.torqueMNm[i] + c.torqueMNm[i + 1]) / 2);
    // Run B's pull ends at 18,000 RPM: nothing to read at 19,000.
    const auto beyond = plot::valuesAt(two.runs, 19000, options);
    // Run A reaches 20000 RPM, so the range is judged run by run. The last check goes below the
    // start of the pull, at 100 RPM.
    EXPECT_TRUE(beyond[0].inRange);
    EXPECT_FALSE(beyond[1].inRange);
    EXPECT_FALSE(plot::valuesAt(two.runs, 100, options)[0].inRange);
}

TEST(PlotSeries, ListsReadByNameAndUnknownNamesRefused) {
    // Series are bits, so a list reads as the OR of its names and their order does not matter.
    EXPECT_EQ(plot::parseSeries("torque"), plot::kTorque);
    EXPECT_EQ(plot::parseSeries("torque,power,efficiency"), plot::kDefaultSeries);
    EXPECT_EQ(plot::parseSeries("input,speed"), plot::kInputPower | plot::kSpeed);
    // Names are matched with case, and an empty entry is refused too, whether from an empty list
    // or from a trailing comma.
    for (const std::string bad : {"", "torque,", "Torque", "power,volts"})
        EXPECT_THROW(plot::parseSeries(bad), plot::PlotError) << bad;
}

} // namespace
