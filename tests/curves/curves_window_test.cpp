// The curves window offscreen on application folders with kept runs, driven through its widgets:
// the live run followed as the recording program writes it, runs overlaid with the crosshair's
// readings, the peak table, the exports and their failures, runs that cannot be read or lack
// their flywheel, run.json edited from outside, the user's texts saved in run.json, the trash,
// and the window's place on a small screen.

#include "curves/curves_exporters.h"
#include "curves/curves_window.h"
#include "curves/run_entry.h"
#include "kept_runs.h"
#include "output/units.h"
#include "plot/svg_curves.h"
#include "run/motor_list.h"
#include "support/program_run.h"
#include "support/spin.h"
#include "window_driver.h"

#include <nlohmann/json.hpp>
#include <qcustomplot.h>

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;
using curves::CurvesWindow;
using curvestest::at;
using curvestest::keepSimulatedRun;
using curvestest::WindowDriver;
using tx9test::spinUntil;
using tx9test::TempFolder;

// What the window remembers (its geometry, the units) goes to a folder of the test's own, never
// into the user's settings nor from one test into the next. The window names its organisation
// and program, which takes the native format whatever the default: its path is the one set.
class WindowTest : public ::testing::Test {
protected:
    // The body runs after both folders are made, so their paths are there to use. It also runs
    // before a test makes its window, which matters because QSettings::setPath has no effect on
    // QSettings objects that exist already.
    WindowTest() {
        for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
            QSettings::setPath(format, QSettings::UserScope,
                               QString::fromStdString(settings.path().string()));
    }
    TempFolder settings;
    TempFolder app;
};

// Two kept runs of different motors on one folder.
class TwoKeptRuns : public WindowTest {
protected:
    // The later time makes `second` the newer run. The list, the legend and the peak table put the
    // newer run first, so in the tests below index 0 is `second` and index 1 is `first`, whatever
    // the order in which they were checked.
    void SetUp() override {
        first = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(0));
        second = keepSimulatedRun(app.path(), curvestest::hotterMotor(), at(5));
    }
    // Shows `window` with both runs read and checked.
    ::testing::AssertionResult showBothChecked(CurvesWindow& window) {
        // The outcome is returned, not asserted, because ASSERT_ macros work only in functions
        // that return void. The caller wraps the call in ASSERT_TRUE, which stops the test and
        // prints the reason given here.
        window.resize(1100, 700);
        window.show();
        WindowDriver d(window);
        if (auto settled = d.waitSettled(); !settled)
            return settled;
        d.check(first);
        d.check(second);
        // Checking a row only starts the drawing, which may be done later by the event loop. The
        // legend having two entries is the sign that both runs have reached the picture.
        if (!spinUntil([&] { return d.legend().size() == 2; }))
            return ::testing::AssertionFailure() << "the two runs were not drawn";
        return ::testing::AssertionSuccess();
    }
    fs::path first, second;
};

// The value of `values` on the pull's curve at speed x, as the analysis core gives it: a
// sample's own value at its smoothed speed, linear between two samples around x.
double coreValueAt(const analysis::Analysis& a, const std::vector<double>& values, double x) {
    // Pairs of speed and value for the samples of the pull, whose end index is not part of it. A
    // NaN marks a gap and is dropped, so the reading runs straight across it between the samples
    // on either side.
    std::vector<std::pair<double, double>> curve;
    for (std::size_t i = a.pull.begin; i < a.pull.end; ++i)
        if (!std::isnan(values[i]))
            curve.emplace_back(a.curves.smoothRpm[i], values[i]);
    // Smoothed speed need not rise from each sample to the next, but the search below needs
    // ascending speeds. A stable sort keeps samples of equal speed in the order of time.
    std::stable_sort(curve.begin(), curve.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    const auto hi = std::lower_bound(curve.begin(), curve.end(), x,
                                     [](const auto& p, double v) { return p.first < v; });
    // There is no value beyond the curve: above the last speed the search finds nothing, and at
    // the first point only a speed equal to it counts. Anything lower gives NAN, with no
    // extrapolation.
    if (hi == curve.end() || hi == curve.begin())
        return hi == curve.begin() && hi->first == x ? hi->second : NAN;
    // Of several samples at exactly this speed, lower_bound finds the first, which after the
    // stable sort is the earliest in time.
    if (hi->first == x)
        return hi->second;
    const auto lo = hi - 1;
    // Here lo lies strictly below x and hi strictly above, so the divisor is above zero. Between
    // 10 at 1000 RPM and 14 at 1200 RPM, x = 1050 gives 10 + 4 * 50 / 200 = 11.
    return lo->second + (hi->second - lo->second) * (x - lo->first) / (hi->first - lo->first);
}

TEST_F(TwoKeptRuns, OverlaidRunsShowBothCurvesTheLegendAndTheCoresValuesUnderTheCrosshair) {
    CurvesWindow window(app.path());
    window.resize(1200, 800);
    window.show();
    WindowDriver d(window);
    ASSERT_TRUE(d.waitSettled());
    ASSERT_EQ(d.list().topLevelItemCount(), 2);
    EXPECT_EQ(d.list().topLevelItem(0), d.row(second)) << "newest first";
    for (const fs::path& run : {first, second}) {
        // The third column holds the peak as "... W at ...", which only a run that was analysed
        // can show.
        EXPECT_NE(d.row(run)->text(2).indexOf(" W at "), -1) << d.row(run)->text(2).toStdString();
        // A tool tip alone is no failure, as it may carry mere notes. Only a tip together with
        // this red, the colour of a run that cannot be shown, fails the check.
        EXPECT_TRUE(d.row(run)->toolTip(0).isEmpty() ||
                    d.row(run)->foreground(0) != QBrush(QColor(170, 0, 0)));
    }
    d.check(first);
    d.check(second);
    ASSERT_TRUE(spinUntil([&] { return d.legend().size() == 2; }));

    // In the list's order: the newer run first.
    const analysis::Analysis runs[] = {analysis::analyse(analysis::readRun(second)),
                                       analysis::analyse(analysis::readRun(first))};
    for (int run : {0, 1})
        for (const char* series : {"torque", "power"}) {
            QCPGraph* g = d.graph(run, series, "corrected");
            ASSERT_TRUE(g) << run << " " << series;
            EXPECT_GT(g->dataCount(), 10) << run << " " << series;
        }
    for (const fs::path& run : {second, first}) {
        const std::string label = curves::loadRun(run, {}).label;
        EXPECT_EQ(d.legend().filter(QString::fromStdString(label)).size(), 1) << label;
    }

    // The pointer over the curves: the readout says both runs' values as the core has them.
    QCustomPlot& p = d.curves();
    const analysis::Analysis& a = runs[0];
    // The speed of the pull's middle sample by index, so the pointer lands well inside the range
    // of this run. The same pixel is then used to read the other run too.
    const double mid = a.curves.smoothRpm[a.pull.begin + a.pull.size() / 2];
    const int px = static_cast<int>(p.xAxis->coordToPixel(mid));
    const int py = static_cast<int>(p.axisRect()->center().y());
    QTest::mouseMove(&p, QPoint(px, py));
    ASSERT_TRUE(spinUntil([&] { return !d.readout().isEmpty(); }));
    // The pointer sits on a whole pixel, so the cast above has moved it a little off `mid`.
    // Converting the pixel back gives the speed the window really reads. Expected values worked
    // out at `mid` could differ in the second decimal.
    const double x = p.xAxis->pixelToCoord(px);
    const QString text = d.readout();
    EXPECT_TRUE(text.startsWith(QStringLiteral("at %1 RPM").arg(x, 0, 'f', 0)))
        << text.toStdString();
    for (int r = 0; r < 2; ++r) {
        const QString torque =
            QString::number(coreValueAt(runs[r], runs[r].curves.torqueMNm, x), 'f', 2);
        const QString power =
            QString::number(coreValueAt(runs[r], runs[r].curves.outputPowerW, x), 'f', 2);
        // Torque and power are searched as one piece of text, starting at the colon after a label,
        // so a torque from one run and a power from the other cannot pass together.
        EXPECT_TRUE(text.contains(QStringLiteral(": %1 mNm, %2 W").arg(torque, power)))
            << text.toStdString() << "\nrun " << r << ": " << torque.toStdString() << " mNm "
            << power.toStdString() << " W";
    }

    // Zoomed in, a double-click fits all again.
    const QCPRange fitted = p.xAxis->range();
    // A factor of 0.25 leaves a quarter of the range about its centre: 0 to 8000 would become 3000
    // to 5000. The range read before it is the fitted one that the double-click must bring back,
    // and it must do so within the event, as nothing waits afterwards.
    p.xAxis->scaleRange(0.25, p.xAxis->range().center());
    QTest::mouseDClick(&p, Qt::LeftButton, {}, QPoint(px, py));
    EXPECT_DOUBLE_EQ(p.xAxis->range().lower, fitted.lower);
    EXPECT_DOUBLE_EQ(p.xAxis->range().upper, fitted.upper);

    // Peak table: a row a run and the spread of peak power.
    auto& peaks = d.widget<QTableWidget>("peaks");
    // Two rows for the runs and one below them for the spread.
    ASSERT_EQ(peaks.rowCount(), 3);
    EXPECT_EQ(peaks.item(2, 0)->text(), "Spread of peak power");
    // The checked runs as one group: how many, how corrected, the mean with its 2σ band.
    const QString spread = peaks.item(2, 3)->text();
    EXPECT_TRUE(spread.contains(QStringLiteral("2 runs corrected"))) << spread.toStdString();
    EXPECT_TRUE(spread.contains(QStringLiteral("(2\u03c3)"))) << spread.toStdString();
    // Row 0 is the newer run, the same as runs[0]. Only the start of the cell is compared, as more
    // text may follow the figure.
    EXPECT_TRUE(peaks.item(0, 3)->text().startsWith(QString::number(a.peaks.powerW, 'f', 1)))
        << peaks.item(0, 3)->text().toStdString();
}

TEST_F(TwoKeptRuns, ThePeakTableKeepsEveryCellOfEveryRunAsRunsAreCheckedOneByOne) {
    // The newest of the three. The runs are checked from oldest to newest, so each one added goes
    // in above those already in the table and pushes them down a row.
    const fs::path third = keepSimulatedRun(app.path(), curvestest::hotterMotor(), at(9));
    CurvesWindow window(app.path());
    window.resize(1400, 800);
    window.show();
    WindowDriver d(window);
    ASSERT_TRUE(d.waitSettled());
    auto& peaks = d.widget<QTableWidget>("peaks");
    QStringList headers;
    for (int c = 0; c < peaks.columnCount(); ++c)
        headers << peaks.horizontalHeaderItem(c)->text();
    for (const char* heading : {"Peak power (W)", "Efficiency at the flywheel (%)",
                                "Efficiency with rundown losses (%)", "Kv (RPM/V)", "I0 (A)"})
        EXPECT_TRUE(headers.contains(QString::fromUtf8(heading)))
            << heading << " in " << headers.join(", ").toStdString();
    std::size_t checked = 0;
    for (const fs::path& run : {first, second, third}) {
        d.check(run);
        ++checked;
        const int rows = static_cast<int>(checked);
        ASSERT_TRUE(spinUntil([&] { return d.legend().size() == rows; })) << checked;
        // The spread row appears from the second run on, so the counts are 1, 3 and 4.
        ASSERT_EQ(peaks.rowCount(), rows + (checked >= 2 ? 1 : 0)) << checked;
        // Only the rows of runs are walked. With two runs, row 2 is the spread; with three it
        // belongs to a run. Empty cells or a span left behind by the spread would show up there,
        // which is why both the text and the span of each cell are checked.
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < peaks.columnCount(); ++c) {
                // Stops the test on a missing cell, since the next check reads through this
                // pointer.
                ASSERT_NE(peaks.item(r, c), nullptr)
                    << checked << " runs, row " << r << " col " << c;
                EXPECT_FALSE(peaks.item(r, c)->text().isEmpty()) << r << " " << c;
                EXPECT_EQ(peaks.columnSpan(r, c), 1)
                    << checked << " runs, row " << r << " col " << c;
            }
    }
}

// The units chosen reach the list, the peak table, the axes and the curves CSV, and the next
// window opens with them.
TEST_F(TwoKeptRuns, TheUnitsChosenReachEveryFigureAndAreRememberedForTheNextWindow) {
    // The boxes are taken to list the units in the order of torqueUnits(), so a unit's place there
    // is its index in the box. A unit not found would give the list's size, one past the last
    // entry.
    const auto torqueIndex = [](output::TorqueUnit unit) {
        const auto units = output::torqueUnits();
        return static_cast<int>(std::find(units.begin(), units.end(), unit) - units.begin());
    };
    const QString ozin = QString::fromUtf8(output::unitOf(output::TorqueUnit::OunceInch).text);
    TempFolder out;
    {
        CurvesWindow window(app.path());
        ASSERT_TRUE(showBothChecked(window));
        WindowDriver d(window);
        QComboBox& torque = d.widget<QComboBox>("torque unit");
        ASSERT_EQ(torque.count(), static_cast<int>(output::torqueUnits().size()));
        d.choose("torque unit", torqueIndex(output::TorqueUnit::OunceInch));
        d.choose("power unit", 1);
        // The axis label is the one figure waited for. The other axis, the list and the peak table
        // are checked straight after it, so a change of units has to reach them no later than this
        // label.
        ASSERT_TRUE(spinUntil([&] { return d.curves().yAxis->label().contains(ozin); }))
            << d.curves().yAxis->label().toStdString();
        EXPECT_TRUE(d.curves().yAxis2->label().contains(QStringLiteral("(hp)")));
        EXPECT_NE(d.row(first)->text(2).indexOf(QStringLiteral(" hp at ")), -1)
            << d.row(first)->text(2).toStdString();
        auto& peaks = d.widget<QTableWidget>("peaks");
        QStringList headers;
        for (int c = 0; c < peaks.columnCount(); ++c)
            headers << peaks.horizontalHeaderItem(c)->text();
        EXPECT_TRUE(headers.contains(QStringLiteral("Peak torque (%1)").arg(ozin)))
            << headers.join(", ").toStdString();
        EXPECT_TRUE(headers.contains(QStringLiteral("Peak power (hp)")));
        std::optional<std::string> error;
        // The callback may run after exportTo has returned. Until then `error` holds nothing; an
        // empty string means the file was written, and other text is the reason it was not. The
        // lambda writes into the local variable, which therefore has to live until the wait below
        // is over.
        window.exportTo(out.path() / "curves.csv", [&](const std::string& e) { error = e; });
        ASSERT_TRUE(spinUntil([&] { return error.has_value(); }));
        ASSERT_EQ(*error, "");
        const std::string csv = tx9test::readFile(out.file("curves.csv"));
        // The column names carry the units. The message on failure is cut at the first '\r', which
        // leaves just the header line.
        EXPECT_NE(csv.find(",torque_ozin,output_power_hp,"), std::string::npos)
            << csv.substr(0, csv.find('\r'));
        window.close();
    }
    // The first window was closed and destroyed at the end of the block above, so this one can
    // know the units only from the stored settings. They are expected in the boxes right after
    // construction, before the window is shown or a run is read.
    CurvesWindow again(app.path());
    WindowDriver d(again);
    EXPECT_EQ(d.widget<QComboBox>("torque unit").currentIndex(),
              torqueIndex(output::TorqueUnit::OunceInch));
    EXPECT_EQ(d.widget<QComboBox>("power unit").currentText(), QStringLiteral("hp"));
}

TEST(CurvesWindowEntry, ARunWithWarningsIsMarkedAndItsTipGivesThemBeforeTheNotes) {
    curves::RunEntry plain;
    plain.notes = {"no save.csv"};
    auto warned = std::make_shared<analysis::Analysis>();
    // Each warning is a short code and a sentence. Only the sentence is expected in the tip.
    warned->warnings = {{"no_coast", "no coast-down after the pull: not corrected"},
                        {"gap_at_peak", "a gap in the run times at the peak"}};
    curves::RunEntry marked = plain;
    marked.analysis = warned;
    // Keeps the warnings and the note of `marked`, so the last check shows that a problem takes
    // the place of both in the tip and is not added to them.
    curves::RunEntry broken = marked;
    broken.problem = "Temp.dat line 11: not a number";
    EXPECT_FALSE(curves::warned(plain));
    EXPECT_TRUE(curves::warned(marked));
    EXPECT_EQ(curves::entryTip(plain), "no save.csv");
    EXPECT_EQ(curves::entryTip(marked), "\u26a0 no coast-down after the pull: not corrected\n"
                                        "\u26a0 a gap in the run times at the peak\nno save.csv");
    EXPECT_EQ(curves::entryTip(broken), broken.problem);
}

TEST_F(TwoKeptRuns, ExportsThePictureAsShownAndTheCurvesAsTx9AnalyseWritesThem) {
    CurvesWindow window(app.path());
    ASSERT_TRUE(showBothChecked(window));
    WindowDriver d(window);
    d.widget<QCheckBox>("efficiency").setChecked(true);
    // The picture is exported as it is shown, so whatever the tick box has queued gets its turn
    // first.
    QCoreApplication::processEvents();

    TempFolder out;
    for (const char* name : {"curves.png", "curves.svg", "curves.pdf"}) {
        std::optional<std::string> error;
        window.exportTo(out.path() / name, [&](const std::string& e) { error = e; });
        // No wait here: for a picture the callback has run by the time exportTo returns. The
        // curves CSV further down may call back later and is waited for.
        ASSERT_EQ(error, std::string()) << name;
    }
    const QImage png(QString::fromStdString(out.file("curves.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), d.curves().size());
    EXPECT_EQ(tx9test::readFile(out.file("curves.pdf")).substr(0, 5), "%PDF-");
    const plottest::SvgPicture svg = plottest::parseSvg(tx9test::readFile(out.file("curves.svg")));
    // A run's curves are recognised by the colour that runColour gives for its place in the
    // legend. A kind is the dashes together with the opacity, so two curves with equal dashes, one
    // of them lighter, count as two. Three series and at least one light curve make the four asked
    // for.
    for (std::size_t run = 0; run < 2; ++run) {
        const std::string colour = plot::runColour(run).name().toStdString();
        std::set<std::string> kinds; // the three series by line style, the uncorrected light
        for (const plottest::SvgCurve& c : svg.curves)
            if (c.stroke == colour)
                kinds.insert(c.dashes + "/" + std::to_string(c.opacity));
        EXPECT_GE(kinds.size(), 4u) << "run " << run << ": torque, power, efficiency, uncorrected";
    }

    // Against RPM the window holds only the pulls and reads the runs again; against time it
    // writes the whole runs it holds for the picture.
    for (const auto& [windowMs, axis] : {std::pair{160, 0}, std::pair{300, 1}}) {
        // Smoothing and axis both change what has to be computed, so the test waits until the runs
        // are settled and drawn again before it exports. Each round uses another smoothing, so
        // curves left from the round before would not match the program's file.
        d.widget<QSpinBox>("smoothing").setValue(windowMs);
        d.choose("x axis", axis);
        ASSERT_TRUE(d.waitSettled());
        ASSERT_TRUE(spinUntil([&] { return d.legend().size() == 2; }));
        std::optional<std::string> error;
        window.exportTo(out.path() / "window.csv", [&](const std::string& e) { error = e; });
        ASSERT_TRUE(spinUntil([&] { return error.has_value(); }));
        ASSERT_EQ(*error, "");
        // The program gets the runs in the legend's order, newer first, and the same smoothing.
        // The two files are then compared byte for byte, so the order of runs, the number format
        // and the line ends must agree as well as the values.
        const tx9test::Outcome analyse =
            tx9test::runProgram(TX9_PROGRAM, out,
                                {"analyse", second.string(), first.string(), "--window",
                                 std::to_string(windowMs), "--csv", out.file("analyse.csv")});
        ASSERT_EQ(analyse.status, 0) << analyse.err;
        EXPECT_EQ(tx9test::readFile(out.file("window.csv")),
                  tx9test::readFile(out.file("analyse.csv")))
            << windowMs << " ms";
    }

    // A file that cannot be written: the reason is the system's own, and no file is left.
    for (const char* name : {"curves.png", "curves.csv", "curves.pdf"}) {
        // The parent folder does not exist, so creating the file fails with ENOENT, whose system
        // text is the one looked for below. The picture and CSV exporters have to report it alike,
        // with the full path.
        const fs::path file = out.path() / "no such folder" / name;
        std::optional<std::string> error;
        window.exportTo(file, [&](const std::string& e) { error = e; });
        ASSERT_TRUE(spinUntil([&] { return error.has_value(); }));
        EXPECT_NE(error->find(file.string()), std::string::npos) << *error;
        EXPECT_NE(error->find("No such file or directory"), std::string::npos) << *error;
        EXPECT_EQ(d.status().toStdString(), *error);
        EXPECT_FALSE(fs::exists(file));
    }
    // An ending that no exporter takes is refused before any work starts, hence no wait. The
    // reason lists the endings that are taken.
    std::optional<std::string> error;
    window.exportTo(out.path() / "curves.txt", [&](const std::string& e) { error = e; });
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(".png, .svg, .pdf, .csv"), std::string::npos) << *error;
}

// File → Report…: one page a checked run, each with its run's name and the SHA-256 of its run
// log; a file that cannot be written, the reason and no file. A .pdf by its name alone stays the
// picture.
TEST_F(TwoKeptRuns, ReportsTheCheckedRunsOnePageEach) {
    CurvesWindow window(app.path());
    ASSERT_TRUE(showBothChecked(window));
    WindowDriver d(window);
    TempFolder out;
    std::optional<std::string> error;
    window.exportTo(out.path() / "report.pdf", curves::reportExporter(),
                    [&](const std::string& e) { error = e; });
    ASSERT_EQ(error, std::string());
    EXPECT_EQ(d.status().toStdString(), "Saved " + out.file("report.pdf"));
    const std::string pdf = tx9test::readFile(out.file("report.pdf"));
    ASSERT_EQ(pdf.substr(0, 5), "%PDF-");
    // The page tree of a PDF states its number of pages as /Count, which can be found in the raw
    // bytes as long as that object is not compressed.
    EXPECT_NE(pdf.find("/Count 2"), std::string::npos) << "two pages";
    // Reading the text needs pdftotext, which may not be installed. Without it the pages' contents
    // go unread, and the page count above is what remains of the check.
    if (std::system("command -v pdftotext >/dev/null") == 0) {
        for (int page = 1; page <= 2; ++page) {
            // The first and the last page asked for are the same, so the text comes from one page
            // alone. A run printed on the other run's page is thereby noticed.
            const tx9test::Outcome text = tx9test::runProgram(
                "/usr/bin/env", out,
                {"pdftotext", "-f", std::to_string(page), "-l", std::to_string(page),
                 out.file("report.pdf"), "-"});
            ASSERT_EQ(text.status, 0) << text.err;
            // In the legend's order: the newer run first.
            const fs::path& run = page == 1 ? second : first;
            const tx9test::Outcome sum =
                tx9test::runProgram("/usr/bin/env", out, {"sha256sum", (run / "Temp.dat").string()});
            EXPECT_NE(text.out.find(run.filename().string()), std::string::npos) << text.out;
            // sha256sum prints the digest first and the file's name after it. 256 bits at 4 bits a
            // hex digit make the 64 characters taken here.
            EXPECT_NE(text.out.find(sum.out.substr(0, 64)), std::string::npos) << text.out;
        }
    }

    window.exportTo(out.path() / "picture.pdf", [&](const std::string& e) { error = e; });
    ASSERT_EQ(error, std::string());
    EXPECT_NE(tx9test::readFile(out.file("picture.pdf")).find("/Count 1"), std::string::npos)
        << "the picture as shown, one page";

    const fs::path unwritable = out.path() / "no such folder" / "report.pdf";
    window.exportTo(unwritable, curves::reportExporter(), [&](const std::string& e) { error = e; });
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find(unwritable.string()), std::string::npos) << *error;
    EXPECT_EQ(d.status().toStdString(), *error);
    EXPECT_FALSE(fs::exists(unwritable));
}

// The graphs of a picture, each as its series and kind and its points in order (a gap, NaN, as
// its text), one line of text a graph.
std::vector<std::string> graphsOf(QCustomPlot& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.graphCount(); ++i) {
        std::string text = (p.graph(i)->property(plot::kSeriesProperty).toString() + "/" +
                            p.graph(i)->property(plot::kKindProperty).toString())
                               .toStdString();
        // std::to_string writes six decimals, so graphs count as equal to that depth. Turning the
        // points into text also lets one gap match another, which two NaN values compared as
        // numbers would not do.
        for (const QCPGraphData& g : *p.graph(i)->data())
            text += " " + std::to_string(g.key) + ":" + std::to_string(g.value);
        out.push_back(text);
    }
    return out;
}

// Exact equality, with two missing values counted as equal, since NaN == NaN is false.
bool sameReading(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

TEST_F(TwoKeptRuns, ThePullsCurvesAloneDrawAndReadAsTheWholeRunAgainstRpm) {
    for (const fs::path& dir : {first, second}) {
        const analysis::Analysis whole = analysis::analyse(analysis::readRun(dir));
        ASSERT_FALSE(whole.pull.empty());
        // A pull that began at sample 0 would make an index into the pull equal to an index into
        // the run, and a mix-up of the two would go unnoticed.
        ASSERT_GT(whole.pull.begin, 0u) << "a pull that starts later than the run";
        const analysis::Analysis pull = curves::pullOf(whole);
        EXPECT_EQ(pull.curves.timeS.size(), whole.pull.size());
        EXPECT_EQ(pull.peaks.powerW, whole.peaks.powerW);
        EXPECT_EQ(pull.corrected, whole.corrected);
        // A run loaded for the picture against RPM holds the same, analysed over its pull alone.
        const curves::RunEntry loaded = curves::loadRun(dir, analysis::Options{});
        ASSERT_TRUE(loaded.usable()) << loaded.problem;
        const analysis::Analysis& kept = *loaded.analysis;
        EXPECT_EQ(kept.curves.timeS, pull.curves.timeS);
        EXPECT_EQ(kept.curves.smoothRpm, pull.curves.smoothRpm);
        EXPECT_EQ(kept.curves.uncertain, pull.curves.uncertain);
        EXPECT_EQ(kept.pull.begin, pull.pull.begin);
        EXPECT_EQ(kept.pull.end, pull.pull.end);
        EXPECT_EQ(kept.coast.begin, pull.coast.begin);
        EXPECT_EQ(kept.coast.end, pull.coast.end);
        EXPECT_EQ(kept.peaks.powerW, pull.peaks.powerW);

        plot::Options options;
        // The series are bits joined by |, and all four are drawn so that each goes through the
        // comparison.
        options.series = plot::kTorque | plot::kOutputPower | plot::kEfficiency | plot::kInputPower;
        QCustomPlot a, b;
        // plot::Run points at the analysis instead of holding it, so `whole` and `pull` have to
        // outlive the drawing and the readings below. {&wholeRun, 1} then passes that one run as a
        // pointer and a count.
        const plot::Run wholeRun{"run", &whole, 0};
        const plot::Run pullRun{"run", &pull, 0};
        plot::draw(a, {&wholeRun, 1}, options);
        plot::draw(b, {&pullRun, 1}, options);
        const std::vector<std::string> drawnWhole = graphsOf(a), drawnPull = graphsOf(b);
        // The counts are compared first, as the loop indexes both lists by the length of one.
        ASSERT_EQ(drawnWhole.size(), drawnPull.size());
        for (std::size_t g = 0; g < drawnWhole.size(); ++g)
            EXPECT_EQ(drawnWhole[g], drawnPull[g]);
        // Analysed over the pull alone, its segments still counted from the run's start.
        analysis::Options overPull;
        overPull.curvesOverPull = true;
        const analysis::Analysis alone = analysis::analyse(analysis::readRun(dir), overPull);
        QCustomPlot d;
        const plot::Run aloneRun{"run", &alone, 0};
        plot::draw(d, {&aloneRun, 1}, options);
        EXPECT_EQ(graphsOf(d), drawnWhole);
        EXPECT_EQ(plot::pictureText({&wholeRun, 1}, options),
                  plot::pictureText({&pullRun, 1}, options));
        for (double share : {0.0, 0.3, 0.77, 1.0}) {
            // Share 0 gives exactly the first speed of the pull and share 1 exactly the last, so
            // both ends of the range are read as well as two points inside. From 2000 to 10000
            // RPM, a share of 0.3 gives 2000 * 0.7 + 10000 * 0.3 = 4400.
            const double x = whole.curves.smoothRpm[whole.pull.begin] * (1 - share) +
                             whole.curves.smoothRpm[whole.pull.end - 1] * share;
            const plot::Reading r = plot::valuesAt({&wholeRun, 1}, x, options).at(0);
            const plot::Reading q = plot::valuesAt({&pullRun, 1}, x, options).at(0);
            EXPECT_EQ(r.inRange, q.inRange) << x;
            // The four figures are compared exactly, with no tolerance: cutting a run to its pull
            // must not change a reading even in its last bit.
            for (const auto& [l, m] :
                 {std::pair{r.torqueMNm, q.torqueMNm}, std::pair{r.outputPowerW, q.outputPowerW},
                  std::pair{r.efficiencyPct, q.efficiencyPct},
                  std::pair{r.uncorrectedPowerW, q.uncorrectedPowerW}})
                EXPECT_TRUE(sameReading(l, m)) << x << ": " << l << " against " << m;
        }
    }
}

TEST_F(TwoKeptRuns, TheTimeAxisShowsTheWholeRunsReadAgainAndRpmThePullsAlone) {
    CurvesWindow window(app.path());
    ASSERT_TRUE(showBothChecked(window));
    WindowDriver d(window);
    const analysis::RunData firstRun = analysis::readRun(first);

    d.choose("x axis", 1);
    ASSERT_TRUE(d.waitSettled());
    // The graph is looked up afresh on each try, because a redraw may replace it and leave an
    // older pointer dangling. The conditions run from left to right, so the last point is read
    // only from a graph that exists and has points. Its time equals the last sample's only once
    // the whole run is drawn.
    ASSERT_TRUE(spinUntil([&] {
        QCPGraph* g = d.graph(1, "torque", "corrected");
        return d.legend().size() == 2 && g && g->dataCount() > 0 &&
               (g->data()->constEnd() - 1)->key == firstRun.samples.back().timeS;
    }));
    // Graph 1 is the older run, `first`, the one whose samples were read above.
    QCPGraph* g = d.graph(1, "torque", "corrected");
    EXPECT_EQ(g->data()->constBegin()->key, firstRun.samples.front().timeS);

    // The crosshair reads the whole run against time too: in the coast, after the pull.
    const analysis::Analysis whole = analysis::analyse(firstRun);
    ASSERT_FALSE(whole.coast.empty());
    // The sample halfway through the coast by index: from 400 to 600 it would be 500. It lies
    // after the pull, where the pull alone has nothing to read.
    const double t = whole.curves.timeS[(whole.coast.begin + whole.coast.end) / 2];
    QCustomPlot& p = d.curves();
    QTest::mouseMove(&p, QPoint(static_cast<int>(p.xAxis->coordToPixel(t)),
                                static_cast<int>(p.axisRect()->center().y())));
    ASSERT_TRUE(spinUntil([&] { return !d.readout().isEmpty(); }));
    const QString label = QString::fromStdString(curves::loadRun(first, {}).label);
    const QStringList lines = d.readout().split('\n');
    // The heading with the position, then one line a run with the newer first, so lines[2] belongs
    // to `first`.
    ASSERT_EQ(lines.size(), 3) << d.readout().toStdString();
    EXPECT_TRUE(lines[2].startsWith(label + ": ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains(" mNm, ")) << "in range: " << lines[2].toStdString();

    // Back against RPM the window draws the pulls alone again: one raw point a pull's sample.
    d.choose("x axis", 0);
    ASSERT_TRUE(d.waitSettled());
    // While the picture is being rebuilt the graph can be missing, so the pointer is tested on
    // each try. A count equal to the pull's size also tells the new picture from the old one,
    // which held the whole run.
    ASSERT_TRUE(spinUntil([&] {
        QCPGraph* raw = d.graph(1, "torque", "raw");
        return raw && raw->dataCount() == static_cast<int>(whole.pull.size());
    }));
}

TEST_F(WindowTest, ListsMalformedAndReportlessRunsWithTheirReasonsAndShowsTheRest) {
    const fs::path good = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(0));
    const fs::path broken = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(1));
    const fs::path noJson = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(2));
    const fs::path halfWritten = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(4));
    // A run that ended in "Error!" without a report.
    tx9test::recordSimulatedRun(sim::SimulatorParams{}, app.path());
    // The log just recorded in the application folder is kept under this record. Its time falls
    // between those of noJson and halfWritten, so no two runs of this test share a start.
    run::RunRecord failed = curvestest::record(at(3));
    failed.status = "Error!";
    failed.error = "port 3 lost its device";
    failed.reportWritten = false;
    const fs::path noReport = run::RunArchive(app.path(), "2.0.0").keep(failed);
    // A record gone bad in line 11; a run log cut off inside its 11th line.
    const std::string log = tx9test::readFile(broken / "Temp.dat");
    std::size_t cut = 0;
    for (int i = 0; i < 10; ++i)
        cut = log.find("\r\n", cut) + 2;
    tx9test::writeFile(broken / "Temp.dat", log.substr(0, cut) + "0.2x,12.5,3,100\r\n" +
                                                log.substr(log.find("\r\n", cut) + 2));
    fs::remove(broken / "save.csv");
    // Ten whole lines and the start of another with no line end. Such a tail is what a recording
    // cut short leaves, so this run is still shown, with a note, whereas the bad record in the
    // middle of `broken` makes that run unusable.
    tx9test::writeFile(halfWritten / "Temp.dat", log.substr(0, cut) + "0.2");
    fs::remove(halfWritten / "save.csv");
    tx9test::writeFile(noJson / "run.json", "{\"format\": 1, \"start\": ");

    CurvesWindow window(app.path());
    window.show();
    WindowDriver d(window);
    ASSERT_TRUE(d.waitSettled());
    ASSERT_EQ(d.list().topLevelItemCount(), 5);
    const QColor red(170, 0, 0);
    struct Case {
        fs::path run;
        bool shown;
        std::vector<const char*> said; // in the row's tool tip
    };
    const Case cases[] = {
        {broken, false, {"Temp.dat", "11"}},
        {noJson, false, {"run.json"}},
        {noReport, true, {"no save.csv", "port 3 lost its device"}},
        {halfWritten, true, {"incomplete"}},
        {good, true, {}},
    };
    for (const Case& c : cases) {
        QTreeWidgetItem* row = d.row(c.run);
        ASSERT_TRUE(row) << c.run;
        // Both sides are true or false, so this checks two things at once: a run that cannot be
        // shown is red, and one that can be shown is not. The text in the third column is held to
        // the same rule.
        EXPECT_EQ(row->foreground(1).color() == red, !c.shown) << c.run;
        EXPECT_EQ(row->text(2) == "cannot be shown", !c.shown) << row->text(2).toStdString();
        for (const char* words : c.said)
            EXPECT_TRUE(row->toolTip(0).contains(QString::fromLatin1(words)))
                << c.run << ": " << row->toolTip(0).toStdString();
    }

    // An unreadable run chosen alone shows its reason over the empty picture.
    d.choose(broken);
    ASSERT_TRUE(spinUntil([&] { return d.legend().isEmpty(); }));
    bool said = false;
    // The reason is a text item placed on the plot. Hidden items stay in the plot's list too, so
    // only a visible one counts, and it has to name the file at fault.
    for (int i = 0; i < d.curves().itemCount(); ++i)
        if (auto* text = qobject_cast<QCPItemText*>(d.curves().item(i));
            text && text->visible() && text->text().contains("cannot be shown") &&
            text->text().contains("Temp.dat"))
            said = true;
    EXPECT_TRUE(said) << "the reason on the picture";

    // Of these four only `good` and `noReport` can be drawn, hence two legend entries and, with
    // the spread, three rows in the peak table. Checking the unreadable ones must add nothing to
    // either.
    for (const fs::path& run : {broken, noJson, good, noReport})
        d.check(run);
    ASSERT_TRUE(spinUntil([&] { return d.legend().size() == 2; }));
    EXPECT_EQ(d.widget<QTableWidget>("peaks").rowCount(), 3);
}

TEST_F(WindowTest, ARunWithoutAUsableFlywheelIsAnalysedOnceItsRadiusAndWeightAreEntered) {
    const fs::path run = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(0));
    fs::remove(run / "save.csv");
    // The report is removed and the radius emptied, so neither place gives a usable flywheel and
    // the window has to ask for one.
    run::editRunJson(run, [](nlohmann::ordered_json& json) { json["settings"]["radius"] = ""; });
    CurvesWindow window(app.path());
    window.show();
    // A widget gets the keyboard focus only while its window is the active one, and the test goes
    // on to set the focus.
    window.activateWindow();
    WindowDriver d(window);
    ASSERT_TRUE(d.waitSettled());
    EXPECT_EQ(d.row(run)->text(2), "cannot be shown");
    d.choose(run);
    auto& box = d.widget<QGroupBox>("flywheel");
    ASSERT_TRUE(spinUntil([&] { return box.isVisible(); }));
    auto& radius = d.widget<QLineEdit>("flywheel radius");
    auto& weight = d.widget<QLineEdit>("flywheel weight");
    radius.setFocus();
    QTest::keyClicks(&radius, "5O"); // a slip of the finger: refused with the reason
    QTest::keyClicks(&weight, "500");
    QTest::mouseClick(&d.widget<QPushButton>("save flywheel"), Qt::LeftButton);
    EXPECT_TRUE(d.status().contains("must be numbers")) << d.status().toStdString();
    // Nothing of the refused entry has reached the file: the radius is still empty.
    EXPECT_EQ(run::readRunJson(run).at("settings").at("radius"), "");
    // Only the radius is typed again. The weight's field still holds "500" from the refused try.
    radius.clear();
    QTest::keyClicks(&radius, "50");
    QTest::mouseClick(&d.widget<QPushButton>("save flywheel"), Qt::LeftButton);
    // Read directly after the click, so the file has to be written within it. The new analysis may
    // come later, which is why it is waited for below. The radius is stored as the text typed, not
    // as a number.
    EXPECT_EQ(run::readRunJson(run).at("settings").at("radius"), "50");
    ASSERT_TRUE(d.waitSettled());
    ASSERT_TRUE(spinUntil([&] { return d.row(run)->text(2).contains(" W at "); }))
        << d.row(run)->text(2).toStdString();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(d.legend().size(), 1);
}

TEST_F(TwoKeptRuns, TextsTypedInLandInRunJsonAtOnceAndNothingElseChanges) {
    // Taken before the window opens, so that any file written by merely opening it or choosing a
    // run would be found by the comparison at the end.
    const auto before = curvestest::snapshot(app.path());
    const nlohmann::ordered_json jsonBefore = run::readRunJson(first);
    const QString notes = "fresh battery; \"cold\"\nsecond line";
    {
        CurvesWindow window(app.path());
        window.show();
        window.activateWindow();
        WindowDriver d(window);
        ASSERT_TRUE(d.waitSettled());
        d.choose(first);
        for (const auto& [key, text] : std::vector<std::pair<const char*, QString>>{
                 {"label", "pull 1, 3S"}, {"motor", "A2212 1000Kv"}}) {
            auto& field = d.widget<QLineEdit>(key);
            ASSERT_TRUE(field.isEnabled()) << key;
            field.setFocus();
            QTest::keyClicks(&field, text);
            QTest::keyClick(&field, Qt::Key_Return);
            // Read from the disk right after Return with no wait between, which is what makes the
            // saving immediate.
            EXPECT_EQ(run::readRunJson(first).at(key).get<std::string>(), text.toStdString())
                << key;
        }
        // Notes take several lines; saved when the field is left.
        auto& notesField = d.widget<QPlainTextEdit>("notes");
        notesField.setFocus();
        QTest::keyClicks(&notesField, "fresh battery; \"cold\"");
        QTest::keyClick(&notesField, Qt::Key_Return);
        QTest::keyClicks(&notesField, "second line");
        // Return adds a line to the notes and so cannot serve to save them. Moving the focus to
        // another field is what saves them.
        d.widget<QLineEdit>("esc").setFocus();
        QCoreApplication::processEvents();
        EXPECT_EQ(run::readRunJson(first).at("notes").get<std::string>(), notes.toStdString());
        EXPECT_EQ(d.row(first)->text(1), "pull 1, 3S");
    }
    nlohmann::ordered_json jsonAfter = run::readRunJson(first);
    // Puts the old value back in each edited key, or null where there was none, so that any other
    // difference shows in the comparison below. "motor" is a key the run did not have before, so
    // it is then taken out altogether.
    for (const char* key : {"label", "motor", "notes"})
        jsonAfter[key] = jsonBefore.contains(key) ? jsonBefore[key] : nlohmann::ordered_json();
    jsonAfter.erase("motor");
    // An ordered_json keeps its keys in the order of the file, so comparing the dumps also shows
    // that saving has not reordered them.
    EXPECT_EQ(jsonAfter.dump(), jsonBefore.dump()) << "only the edited keys changed";
    auto after = curvestest::snapshot(app.path());
    const std::string edited = fs::relative(first / "run.json", app.path()).string();
    // run.json is left out of both snapshots, as it was compared by its contents above. All the
    // other files must be as they were.
    after.erase(edited);
    auto unchanged = before;
    unchanged.erase(edited);
    EXPECT_EQ(after, unchanged);

    // Opened again: the texts are back.
    CurvesWindow again(app.path());
    WindowDriver d(again);
    ASSERT_TRUE(d.waitSettled());
    d.choose(first);
    EXPECT_EQ(d.row(first)->text(1), "pull 1, 3S");
    EXPECT_EQ(d.widget<QLineEdit>("motor").text(), "A2212 1000Kv");
    EXPECT_EQ(d.widget<QPlainTextEdit>("notes").toPlainText(), notes);

    // `tx9 label` from outside: the list shows the new label without F5.
    const tx9test::Outcome label =
        tx9test::runProgram(TX9_PROGRAM, app, {"label", first.string(), "relabelled by tx9"});
    ASSERT_EQ(label.status, 0) << label.err;
    // The test does not ask for a reload; it only lets the event loop run until the window has
    // noticed the changed file by itself.
    EXPECT_TRUE(spinUntil([&] { return d.row(first)->text(1) == "relabelled by tx9"; }))
        << d.row(first)->text(1).toStdString();
    EXPECT_EQ(d.widget<QLineEdit>("label").text(), "relabelled by tx9");
}

// The maker's sheet typed in beside the other texts (Alt+K to its first field), compared in the
// peak table and drawn as the curves it predicts; a motor chosen from the list by name; the list
// added to from the window; a damaged list said and left alone.
TEST_F(TwoKeptRuns, ASheetTypedInOrChosenFromTheMotorListIsComparedAndDrawn) {
    run::MotorSheet listed;
    listed.kvRpmPerV = 1150;
    listed.resistanceOhm = 0.045;
    // The list is written before the window is made, so the window finds one motor in it when it
    // opens.
    run::editMotorList(app.path(), [&](run::MotorList& list) { list.put({"A2212 1150", listed}); });
    CurvesWindow window(app.path());
    window.resize(1100, 800);
    window.show();
    window.activateWindow();
    WindowDriver d(window);
    ASSERT_TRUE(d.waitSettled());
    d.choose(first);
    ASSERT_TRUE(spinUntil([&] { return d.legend().size() == 1; }));
    EXPECT_EQ(d.graph(0, "torque", "sheet"), nullptr) << "no sheet, no predicted curve";

    QTest::keyClick(&window, Qt::Key_K, Qt::AltModifier);
    auto& kv = d.widget<QLineEdit>("kv_rpm_per_V");
    ASSERT_TRUE(kv.hasFocus()) << "Alt+K goes to the sheet's Kv";
    QTest::keyClicks(&kv, "1000");
    // Tab both saves the Kv and moves on, and the next check holds the resistance to be the field
    // that follows it.
    QTest::keyClick(&kv, Qt::Key_Tab);
    auto& r = d.widget<QLineEdit>("resistance_ohm");
    ASSERT_TRUE(r.hasFocus());
    // A comma is taken as the decimal point here, while the command-line options refuse it. The
    // field is in milliohms and run.json in ohms: 55.5 / 1000 = 0.0555.
    QTest::keyClicks(&r, "55,5");
    QTest::keyClick(&r, Qt::Key_Tab);
    QCoreApplication::processEvents();
    const nlohmann::ordered_json sheet = run::readRunJson(first).at("sheet");
    EXPECT_EQ(sheet.at("kv_rpm_per_V"), 1000);
    EXPECT_DOUBLE_EQ(sheet.at("resistance_ohm").get<double>(), 0.0555);
    ASSERT_TRUE(spinUntil([&] { return d.graph(0, "torque", "sheet") != nullptr; }));
    EXPECT_GT(d.graph(0, "torque", "sheet")->data()->size(), 10);

    auto& peaks = d.widget<QTableWidget>("peaks");
    // Finds a column by its heading, so the test does not depend on the columns' order. A missing
    // heading comes back as a text that says so, and a missing cell as an empty one, which makes a
    // failed check explain itself.
    const auto cellOf = [&](const QString& heading) {
        for (int c = 0; c < peaks.columnCount(); ++c)
            if (peaks.horizontalHeaderItem(c)->text() == heading)
                return peaks.item(0, c) ? peaks.item(0, c)->text() : QString();
        return QStringLiteral("no column ") + heading;
    };
    EXPECT_TRUE(cellOf("Kv vs sheet").contains(QStringLiteral("of 1000: within \u00b15 %")))
        << cellOf("Kv vs sheet").toStdString();
    EXPECT_TRUE(cellOf("R vs sheet").contains(QStringLiteral("of 55.5:")))
        << cellOf("R vs sheet").toStdString();

    // Text that is no number is refused with the reason; the run's sheet stays.
    kv.setFocus();
    // With everything selected, typing replaces the 1000 instead of adding to it.
    kv.selectAll();
    QTest::keyClicks(&kv, "fast");
    QTest::keyClick(&kv, Qt::Key_Return);
    EXPECT_TRUE(d.status().contains(QStringLiteral("Kv (RPM/V) must be a number above zero")))
        << d.status().toStdString();
    EXPECT_EQ(run::readRunJson(first).at("sheet").at("kv_rpm_per_V"), 1000);

    // The second run's motor chosen from the list: its sheet and its name, the hotter motor
    // found within its claim.
    d.choose(second);
    auto& motors = d.widget<QComboBox>("motor list");
    // Entry 0 stands for no choice and entry 1 is the one motor in the list.
    ASSERT_EQ(motors.count(), 2);
    ASSERT_TRUE(motors.isEnabled());
    // QComboBox sends `activated` when the user picks an entry, not when code sets the index. The
    // test therefore sends the signal itself to take the user's path.
    emit motors.activated(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(run::readRunJson(second).at("sheet").at("kv_rpm_per_V"), 1150);
    EXPECT_EQ(run::readRunJson(second).at("motor"), "A2212 1150");
    EXPECT_EQ(d.widget<QLineEdit>("motor").text(), "A2212 1150");
    EXPECT_EQ(d.widget<QLineEdit>("kv_rpm_per_V").text(), "1150");
    EXPECT_EQ(motors.currentIndex(), 0);

    // The first run's sheet kept in the list under its motor's name.
    d.choose(first);
    auto& motorName = d.widget<QLineEdit>("motor");
    motorName.setFocus();
    QTest::keyClicks(&motorName, "bench 7");
    QTest::keyClick(&motorName, Qt::Key_Return);
    // The name was saved with Return just before. The list's new entry joins that name with the
    // sheet the run has held since the start of the test.
    d.widget<QPushButton>("save motor").click();
    QCoreApplication::processEvents();
    // Read back from the file, not from the window, so that it proves what was written.
    const run::MotorList list = run::MotorList::read(app.path() / run::kMotorListName);
    ASSERT_NE(list.find("bench 7"), nullptr) << d.status().toStdString();
    EXPECT_EQ(list.find("bench 7")->sheet.kvRpmPerV, 1000);
    EXPECT_EQ(motors.count(), 3);

    // A list damaged by hand: its reason shown, nothing written to it.
    const std::string damaged = R"({"motors": "A2212"})";
    tx9test::writeFile(app.path() / run::kMotorListName, damaged);
    auto& problem = d.widget<QLabel>("motor list problem");
    EXPECT_TRUE(spinUntil([&] { return problem.isVisible(); })) << "the folder's change is seen";
    EXPECT_TRUE(problem.text().contains(QStringLiteral("\"motors\" is not a list")))
        << problem.text().toStdString();
    // With the button off, a click cannot write over a file that someone may still want to mend by
    // hand.
    EXPECT_FALSE(d.widget<QPushButton>("save motor").isEnabled());
    EXPECT_EQ(tx9test::readFile(app.path() / run::kMotorListName), damaged);
}

// The run list's filter box and columns: a run kept by the recording program's keeper (tx9
// replay) and tagged appears in the filtered list and in tx9 runs alike; its folder deleted by
// hand leaves both; the constants' columns sort by their numbers as the header is clicked.
TEST_F(TwoKeptRuns, TheFilteredListFollowsRunsKeptTaggedAndDeletedAndSortsByAnyColumn) {
    // Runs the program in the application folder and reports a failed status without ending the
    // test. As each call uses that folder, a capture written by one call is found by the next
    // under its bare name.
    const auto tx9 = [&](const std::vector<std::string>& args) {
        tx9test::Outcome o = tx9test::runProgram(TX9_PROGRAM, app, args);
        EXPECT_EQ(o.status, 0) << o.err;
        return o;
    };
    const auto taggedByTx9Runs = [&] {
        std::set<std::string> runs;
        for (const auto& r : nlohmann::json::parse(
                 tx9({"runs", "--app-dir", app.str(), "--tag", "race", "--json"}).out))
            runs.insert(r.at("run").get<std::string>());
        return runs;
    };
    run::setRunTags(second, {"race"}, true);
    CurvesWindow window(app.path());
    window.resize(1300, 700);
    window.show();
    WindowDriver d(window);
    ASSERT_TRUE(d.waitSettled());
    auto& filter = d.widget<QLineEdit>("runFilter");
    filter.setFocus();
    // Typed in capitals while the tag is in small letters, so the match has to ignore case.
    QTest::keyClicks(&filter, "RACE");
    EXPECT_TRUE(d.row(first)->isHidden());
    EXPECT_FALSE(d.row(second)->isHidden());
    const int tags = 6;
    EXPECT_EQ(d.list().headerItem()->text(tags), "Tags");
    EXPECT_EQ(d.row(second)->text(tags), "race");

    tx9({"sim", "--capture", "more.bin", "--seconds", "30"});
    tx9({"replay", "more.bin", "--app-dir", app.str()});
    const std::vector<run::KeptRun> kept = run::RunArchive(app.path(), "").list();
    ASSERT_EQ(kept.size(), 3u);
    // The archive lists the newest run first, and the replayed run was kept just now, after the
    // two of the fixture.
    const fs::path added = kept.front().dir;
    ASSERT_TRUE(spinUntil([&] { return d.row(added) != nullptr; })) << "the new run is listed";
    EXPECT_TRUE(d.row(added)->isHidden()) << "not tagged yet";
    tx9({"tag", added.string(), "race"});
    // The row is looked up again on each try, since reading the changed run may replace it.
    EXPECT_TRUE(spinUntil([&] { return !d.row(added)->isHidden(); }))
        << "tagged from outside, it passes the filter";
    EXPECT_TRUE(d.waitSettled());
    EXPECT_EQ(taggedByTx9Runs(),
              (std::set<std::string>{added.filename().string(), second.filename().string()}));

    fs::remove_all(added);
    EXPECT_TRUE(spinUntil([&] { return d.row(added) == nullptr; })) << "deleted by hand";
    EXPECT_EQ(taggedByTx9Runs(), std::set<std::string>{second.filename().string()});

    // Every run again, sorted by Kv as the header is clicked: highest first, then lowest.
    filter.clear();
    EXPECT_FALSE(d.row(first)->isHidden());
    const int kv = 3;
    EXPECT_EQ(d.list().headerItem()->text(kv), "Kv (RPM/V)");
    // The cell may hold more than the number, so only the part before the first blank is
    // converted.
    const auto kvOf = [&](const fs::path& run) { return d.row(run)->text(kv).split(' ')[0].toDouble(); };
    ASSERT_GT(kvOf(second), kvOf(first)) << "the hotter motor's Kv is the higher";
    QHeaderView& header = *d.list().header();
    // sectionViewportPosition allows for a scrolled header, and the click goes to the viewport
    // because that is the widget which receives the mouse in a scroll area. The 4 pixels keep it
    // inside the section.
    const auto clickHeader = [&](int column) {
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {},
                          QPoint(header.sectionViewportPosition(column) + 4, header.height() / 2));
        QCoreApplication::processEvents();
    };
    const auto topRun = [&] { return d.list().topLevelItem(0)->data(0, Qt::UserRole + 1); };
    // Rows are compared by the key stored in their first column, the same role that topRun reads.
    const auto keyOf = [&](const fs::path& run) { return d.row(run)->data(0, Qt::UserRole + 1); };
    clickHeader(kv);
    const QVariant firstTop = topRun();
    clickHeader(kv);
    EXPECT_NE(topRun(), firstTop) << "clicked again, the other way";
    EXPECT_EQ(header.sortIndicatorSection(), kv);
    // Which way the first click sorts is left open. The arrow shown after the second decides what
    // is expected: descending puts the higher Kv of `second` on top, ascending that of `first`.
    EXPECT_EQ(topRun(),
              header.sortIndicatorOrder() == Qt::DescendingOrder ? keyOf(second) : keyOf(first));
}

TEST_F(TwoKeptRuns, MovesARunToTheTrashOnlyWhenConfirmedAndNeverElsewhere) {
    // The desktop's trash where its folder does not exist yet (made first); then where it
    // cannot be made (its parent a file): the run stays, and the reason is said.
    for (const bool canMake : {true, false}) {
        TempFolder data;
        const fs::path home =
            canMake ? data.path() / "new" / "share" : data.path() / "file" / "share";
        // An empty file takes the name where a folder is needed, so creating "share" below it
        // fails whatever the user's rights, which removing write permission would not ensure for
        // root.
        if (!canMake)
            tx9test::writeFile(data.path() / "file", "");
        // The desktop's trash lies in "Trash" below XDG_DATA_HOME. Pointing the variable at a
        // temporary folder keeps the test's runs out of the user's own trash.
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.string()));
        // Each round needs a run that is still in its place, and the first round moves `first`
        // away.
        const fs::path run = canMake ? first : second;
        CurvesWindow window(app.path());
        WindowDriver d(window);
        ASSERT_TRUE(d.waitSettled());
        QString asked;
        bool answer = false;
        // Stands in for the question put to the user and records its text. The first call answers
        // no and must leave the run alone, the second answers yes. Both variables are captured by
        // reference, so changing `answer` is enough.
        window.setConfirm([&](const QString& q) {
            asked = q;
            return answer;
        });
        d.choose(run);
        window.trashCurrent();
        EXPECT_TRUE(asked.contains(QString::fromStdString(run.filename().string())));
        EXPECT_TRUE(fs::exists(run));
        answer = true;
        const auto cwdFiles = fs::current_path() / "files";
        // Whether ./files was there beforehand is noted, so a folder of that name belonging to
        // someone else does not fail the check below.
        const bool cwdHadFiles = fs::exists(cwdFiles);
        window.trashCurrent();
        EXPECT_EQ(fs::exists(run), !canMake) << d.status().toStdString();
        if (canMake) {
            EXPECT_TRUE(fs::exists(home / "Trash" / "files" / run.filename()));
            EXPECT_EQ(d.row(run), nullptr);
        } else {
            EXPECT_TRUE(d.status().contains("Cannot move")) << d.status().toStdString();
            EXPECT_TRUE(d.status().contains(QString::fromStdString((home / "Trash").string())))
                << d.status().toStdString();
        }
        EXPECT_EQ(fs::exists(cwdFiles), cwdHadFiles) << "nothing dropped in ./files";
        // The environment belongs to the whole process, so the variable is taken away before a
        // later test could meet a folder of this one.
        qunsetenv("XDG_DATA_HOME");
    }
}

TEST_F(WindowTest, OpensWithinTheScreenAndRemembersItsGeometry) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QRect closed;
    {
        CurvesWindow window(app.path());
        window.show();
        EXPECT_TRUE(screen.contains(window.frameGeometry()) ||
                    (window.width() <= screen.width() && window.height() <= screen.height()))
            << window.width() << "x" << window.height() << " on " << screen.width() << "x"
            << screen.height();
        // 640 by 420, or less where the screen is smaller, so that the size asked for can be had
        // on it. On a screen 600 wide the width would be 600.
        window.resize(std::min(screen.width(), 640), std::min(screen.height(), 420));
        QCoreApplication::processEvents();
        closed = window.geometry();
        window.close();
    }
    CurvesWindow again(app.path());
    again.show();
    // Only the size is compared. The position is left out, as the platform may have its own say in
    // where a window goes.
    EXPECT_EQ(again.size(), closed.size());
}

// The receive handler's way of writing Temp.dat: each receive event's records in one write,
// events of any size, so the file often ends inside a record.
class RunLogWriter {
public:
    // O_TRUNC empties the log left by an earlier run. Plain system calls are used because a
    // buffered stream would hold bytes back, and the window would then not see the pieces as they
    // were cut.
    explicit RunLogWriter(const fs::path& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~RunLogWriter() { ::close(m_fd); }
    void write(const std::string& bytes) {
        // A short write fails as well as an error. If the file could not be opened the descriptor
        // is -1, and that too comes out here, since ::write then returns -1. ASSERT_EQ leaves only
        // this function, so the calling test goes on.
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    // Owned by this object from open to close. A copy would close the same descriptor twice.
    int m_fd;
};

TEST_F(WindowTest, FollowsTheLiveRunRecordByRecordAndTurnsIntoItsKeptRun) {
    TempFolder source;
    // The run is recorded in a folder of its own, which gives the test a complete log to feed into
    // the watched folder piece by piece.
    tx9test::recordSimulatedRun(sim::SimulatorParams{}, source.path());
    const std::string log = tx9test::readFile(source.file("Temp.dat"));
    const fs::path earlier = keepSimulatedRun(app.path(), curvestest::hotterMotor(), at(0));

    CurvesWindow window(app.path());
    window.show();
    WindowDriver d(window);
    ASSERT_TRUE(d.waitSettled());
    ASSERT_NE(d.list().topLevelItem(0)->text(0), curves::kLiveName)
        << "an old Temp.dat is no live run";

    // Start: the note of the run in progress, Temp.dat emptied.
    run::RunArchive archive(app.path(), "2.0.0");
    const run::RunRecord live = curvestest::record(at(10));
    // The note comes before the log is emptied, in the order of a real start. It is what tells a
    // live run from the old Temp.dat that was passed over just above.
    archive.runStarted(live);
    RunLogWriter writer(app.path() / "Temp.dat");
    // Uneven sizes, used round and round, so that writes end at ever different places inside a
    // record, some add a byte or three, and others bring many records at once.
    const std::size_t sizes[] = {37, 1, 512, 90, 3, 260, 1500, 24, 11};
    std::size_t written = 0;
    int lastCount = -1;
    for (std::size_t k = 0; written < log.size(); ++k) {
        const std::size_t n = std::min(sizes[k % std::size(sizes)], log.size() - written);
        writer.write(log.substr(written, n));
        written += n;
        // The window is compared after the first write, after each 25th one following it and after
        // the last, which keeps the number of waits down. In between, several writes pile up
        // before the window gets a turn, as they would when it is busy.
        if (k % 25 != 0 && written < log.size())
            continue;
        // A record counts once its line end is written. With two line ends and half a record in
        // the file, 2 is expected, and the half must not be drawn.
        const auto complete = static_cast<int>(
            std::count(log.begin(), log.begin() + static_cast<long>(written), '\n'));
        ASSERT_TRUE(spinUntil([&] { return d.live().graph(0)->dataCount() == complete; }))
            << d.live().graph(0)->dataCount() << " of " << complete;
        EXPECT_EQ(d.list().topLevelItem(0)->text(0), curves::kLiveName);
        // The live row follows within its pace, with the newest count.
        const QString count = QStringLiteral("%1 records").arg(complete);
        EXPECT_TRUE(spinUntil([&] { return d.list().topLevelItem(0)->text(1) == count; }))
            << d.list().topLevelItem(0)->text(1).toStdString() << " for " << complete;
        EXPECT_TRUE(d.liveShown());
        // Starting from -1, the first round passes even if the first 37 bytes hold no complete
        // record.
        EXPECT_GT(complete, lastCount) << "the live curve grows";
        lastCount = complete;
    }
    // Every record as the analysis core reads the whole file: none half read.
    const analysis::RunData whole = analysis::readRunLog(app.path() / "Temp.dat", {50, 500});
    const QCPGraphDataContainer& speed = *d.live().graph(0)->data();
    // The sizes are compared first, because the loop walks the window's points by the index of the
    // core's samples.
    ASSERT_EQ(speed.size(), static_cast<int>(whole.samples.size()));
    for (std::size_t i = 0; i < whole.samples.size(); ++i) {
        const QCPGraphData& p = *(speed.constBegin() + static_cast<long>(i));
        // Exact equality: the log read in pieces has to give the same numbers as the log read in
        // one go.
        ASSERT_TRUE(p.key == whole.samples[i].timeS && p.value == whole.samples[i].rpm) << i;
    }
    EXPECT_GT(d.live().graph(3)->dataCount(), 0) << "the torque estimate";

    // Stop keeps the run: the live entry becomes that run's, with its curves.
    const fs::path kept = archive.keep(live);
    // The row is looked up on each try, as the kept run gets one only when the window has seen the
    // new folder. Being settled with one legend entry means that the run has been read and its
    // curves are drawn without anyone choosing it.
    ASSERT_TRUE(spinUntil([&] {
        return d.list().topLevelItem(0) == d.row(kept) && d.settled() && d.legend().size() == 1;
    }));
    // The kept run and the earlier one: the live row has been replaced, not left beside them.
    EXPECT_EQ(d.list().topLevelItemCount(), 2);
    EXPECT_TRUE(d.row(kept)->text(2).contains(" W at ")) << d.row(kept)->toolTip(0).toStdString();
    EXPECT_FALSE(d.liveShown());
    EXPECT_TRUE(d.row(earlier));
}

} // namespace
