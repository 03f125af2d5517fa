// The curves window offscreen on application folders with kept runs: the live run followed as
// the recording program writes it, runs overlaid with the crosshair's readings, the exports,
// runs that cannot be read, and the user's texts saved in run.json.

#include "curves/curves_window.h"
#include "curves/run_entry.h"
#include "kept_runs.h"
#include "plot/svg_curves.h"
#include "support/program_run.h"
#include "support/spin.h"

#include <nlohmann/json.hpp>
#include <qcustomplot.h>

#include <QImage>
#include <QLineEdit>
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
using tx9test::spinUntil;
using tx9test::TempFolder;

bool settled(const CurvesWindow& w) {
    return !w.loading();
}

const CurvesWindow::EntryView* entryOf(const std::vector<CurvesWindow::EntryView>& entries,
                                       const fs::path& source) {
    for (const auto& e : entries)
        if (!e.live && fs::equivalent(e.source, source))
            return &e;
    return nullptr;
}

// Two kept runs of different motors on one folder.
class TwoKeptRuns : public ::testing::Test {
protected:
    void SetUp() override {
        first = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(0));
        second = keepSimulatedRun(app.path(), curvestest::hotterMotor(), at(5));
    }
    // Shows `window` with both runs read and checked.
    ::testing::AssertionResult showBothChecked(CurvesWindow& window) {
        window.resize(1100, 700);
        window.show();
        if (!spinUntil([&] { return settled(window); }))
            return ::testing::AssertionFailure() << "the runs were not read";
        window.setChecked(first, true);
        window.setChecked(second, true);
        return ::testing::AssertionSuccess();
    }
    TempFolder app;
    fs::path first, second;
};

// The value of `values` on the pull's curve at speed x, as the analysis core gives it: a
// sample's own value at its smoothed speed, linear between two samples around x.
double coreValueAt(const analysis::Analysis& a, const std::vector<double>& values, double x) {
    std::vector<std::pair<double, double>> curve;
    for (std::size_t i = a.pull.begin; i < a.pull.end; ++i)
        if (!std::isnan(values[i]))
            curve.emplace_back(a.curves.smoothRpm[i], values[i]);
    std::stable_sort(curve.begin(), curve.end(),
                     [](const auto& l, const auto& r) { return l.first < r.first; });
    const auto hi = std::lower_bound(curve.begin(), curve.end(), x,
                                     [](const auto& p, double v) { return p.first < v; });
    if (hi == curve.end() || hi == curve.begin())
        return hi == curve.begin() && hi->first == x ? hi->second : NAN;
    if (hi->first == x)
        return hi->second;
    const auto lo = hi - 1;
    return lo->second + (hi->second - lo->second) * (x - lo->first) / (hi->first - lo->first);
}

TEST_F(TwoKeptRuns, OverlaidRunsShowBothCurvesTheLegendAndTheCoresValuesUnderTheCrosshair) {
    CurvesWindow window(app.path());
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return settled(window); }));
    const auto list = window.entries();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_TRUE(fs::equivalent(list[0].source, second)) << "newest first";
    for (const auto& e : list) {
        EXPECT_TRUE(e.usable) << e.problem;
        EXPECT_NE(e.peak.find(" W at "), std::string::npos) << e.peak;
    }
    window.setChecked(first, true);
    window.setChecked(second, true);
    const std::vector<plot::Run> shown = window.shownRuns();
    ASSERT_EQ(shown.size(), 2u);

    QCustomPlot& p = *window.curvesPlot();
    std::set<std::pair<int, QString>> curves;
    for (int i = 0; i < p.graphCount(); ++i)
        if (p.graph(i)->property(plot::kKindProperty).toString() == "corrected" &&
            p.graph(i)->dataCount() > 10)
            curves.insert({p.graph(i)->property(plot::kRunProperty).toInt(),
                           p.graph(i)->property(plot::kSeriesProperty).toString()});
    for (int run : {0, 1})
        for (const char* series : {"torque", "power"})
            EXPECT_TRUE(curves.count({run, QString::fromLatin1(series)})) << run << " " << series;
    ASSERT_GE(p.legend->itemCount(), 2);
    QStringList legend;
    for (int i = 0; i < p.legend->itemCount(); ++i)
        if (auto* item = qobject_cast<QCPPlottableLegendItem*>(p.legend->item(i)))
            legend << item->plottable()->name();
    for (const plot::Run& r : shown)
        EXPECT_TRUE(legend.filter(QString::fromStdString(r.label)).size() == 1) << r.label;

    // At a sample of the first run (its own value) and between samples of the second.
    const analysis::Analysis& a = *shown[0].analysis;
    const std::size_t mid = a.pull.begin + a.pull.size() / 2;
    const double x = a.curves.smoothRpm[mid];
    window.crosshairAt(x);
    const std::vector<plot::Reading>& readings = window.crosshairReadings();
    ASSERT_EQ(readings.size(), 2u);
    for (std::size_t r = 0; r < 2; ++r) {
        const analysis::Analysis& run = *shown[r].analysis;
        ASSERT_TRUE(readings[r].inRange) << r;
        EXPECT_NEAR(readings[r].torqueMNm, coreValueAt(run, run.curves.torqueMNm, x), 1e-9) << r;
        EXPECT_NEAR(readings[r].outputPowerW, coreValueAt(run, run.curves.outputPowerW, x), 1e-9)
            << r;
    }
    const QString text = window.crosshairText();
    for (const plot::Run& r : shown)
        EXPECT_TRUE(text.contains(QString::fromStdString(r.label))) << text.toStdString();

    // The pointer over the curves moves the crosshair there.
    const int px = static_cast<int>(p.xAxis->coordToPixel(x));
    const int py = static_cast<int>(p.axisRect()->center().y());
    QTest::mouseMove(&p, QPoint(px, py));
    ASSERT_TRUE(spinUntil([&] { return !window.crosshairReadings().empty(); }));
    EXPECT_NEAR(window.crosshairReadings()[0].rpm, x,
                2 * std::abs(p.xAxis->pixelToCoord(1) - p.xAxis->pixelToCoord(0)));

    // Zoomed in, a double-click fits all again.
    const QCPRange fitted = p.xAxis->range();
    p.xAxis->scaleRange(0.25, p.xAxis->range().center());
    QTest::mouseDClick(&p, Qt::LeftButton, {}, QPoint(px, py));
    EXPECT_DOUBLE_EQ(p.xAxis->range().lower, fitted.lower);
    EXPECT_DOUBLE_EQ(p.xAxis->range().upper, fitted.upper);

    // Peak table: a row a run and the spread of peak power.
    QTableWidget& peaks = *window.peakTable();
    ASSERT_EQ(peaks.rowCount(), 3);
    EXPECT_EQ(peaks.item(2, 0)->text(), "Spread of peak power");
    EXPECT_TRUE(peaks.item(0, 3)->text().startsWith(QString::number(a.peaks.powerW, 'f', 1)))
        << peaks.item(0, 3)->text().toStdString();
}

TEST_F(TwoKeptRuns, ThePeakTableKeepsEveryCellOfEveryRunAsRunsAreCheckedOneByOne) {
    const fs::path third = keepSimulatedRun(app.path(), curvestest::hotterMotor(), at(9));
    CurvesWindow window(app.path());
    window.resize(1400, 800);
    window.show();
    ASSERT_TRUE(spinUntil([&] { return settled(window); }));
    QTableWidget& peaks = *window.peakTable();
    QStringList headers;
    for (int c = 0; c < peaks.columnCount(); ++c)
        headers << peaks.horizontalHeaderItem(c)->text();
    for (const char* heading : {"Peak power (W)", "Efficiency at the flywheel (%)",
                                "Efficiency with rundown losses (%)", "Kv (RPM/V)", "I0 (A)"})
        EXPECT_TRUE(headers.contains(QString::fromUtf8(heading)))
            << heading << " in " << headers.join(", ").toStdString();
    std::size_t checked = 0;
    for (const fs::path& run : {first, second, third}) {
        window.setChecked(run, true);
        ++checked;
        const int rows = static_cast<int>(checked);
        ASSERT_EQ(peaks.rowCount(), rows + (checked >= 2 ? 1 : 0)) << checked;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < peaks.columnCount(); ++c) {
                ASSERT_NE(peaks.item(r, c), nullptr) << checked << " runs, row " << r << " col " << c;
                EXPECT_FALSE(peaks.item(r, c)->text().isEmpty()) << r << " " << c;
                EXPECT_EQ(peaks.columnSpan(r, c), 1) << checked << " runs, row " << r << " col " << c;
            }
    }
}

TEST(CurvesWindowEntry, ARunWithWarningsIsMarkedAndItsTipGivesThemBeforeTheNotes) {
    curves::RunEntry plain;
    plain.notes = {"no save.csv"};
    auto warned = std::make_shared<analysis::Analysis>();
    warned->warnings = {{"no_coast", "no coast-down after the pull: not corrected"},
                        {"gap_at_peak", "a gap in the run times at the peak"}};
    curves::RunEntry marked = plain;
    marked.analysis = warned;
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
    window.setExtraSeries(true, false);

    TempFolder out;
    for (const char* name : {"curves.png", "curves.svg", "curves.pdf"})
        window.exportTo(out.path() / name);
    const QImage png(QString::fromStdString(out.file("curves.png")));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), window.curvesPlot()->size());
    EXPECT_EQ(tx9test::readFile(out.file("curves.pdf")).substr(0, 5), "%PDF-");
    const plottest::SvgPicture svg = plottest::parseSvg(tx9test::readFile(out.file("curves.svg")));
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
    for (const auto& [windowMs, x] :
         {std::pair{160, plot::XAxis::Rpm}, std::pair{300, plot::XAxis::Time}}) {
        window.setWindowMs(windowMs);
        window.setXAxis(x);
        ASSERT_TRUE(spinUntil([&] { return settled(window); }));
        // Written on a worker thread, which reads the runs again.
        std::optional<std::string> error;
        window.exportTo(out.path() / "window.csv", [&](const std::string& e) { error = e; });
        ASSERT_TRUE(spinUntil([&] { return error.has_value(); }));
        ASSERT_EQ(*error, "");
        const tx9test::Outcome analyse =
            tx9test::runProgram(TX9_PROGRAM, out,
                                {"analyse", second.string(), first.string(), "--window",
                                 std::to_string(windowMs), "--csv", out.file("analyse.csv")});
        ASSERT_EQ(analyse.status, 0) << analyse.err;
        EXPECT_EQ(tx9test::readFile(out.file("window.csv")),
                  tx9test::readFile(out.file("analyse.csv")))
            << windowMs << " ms";
    }
}

// The graphs of a picture, each as its series and kind and its points in order (a gap, NaN, as
// its text), one line of text a graph.
std::vector<std::string> graphsOf(QCustomPlot& p) {
    std::vector<std::string> out;
    for (int i = 0; i < p.graphCount(); ++i) {
        std::string text = (p.graph(i)->property(plot::kSeriesProperty).toString() + "/" +
                            p.graph(i)->property(plot::kKindProperty).toString())
                               .toStdString();
        for (const QCPGraphData& d : *p.graph(i)->data())
            text += " " + std::to_string(d.key) + ":" + std::to_string(d.value);
        out.push_back(text);
    }
    return out;
}

bool sameReading(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

TEST_F(TwoKeptRuns, ThePullsCurvesAloneDrawAndReadAsTheWholeRunAgainstRpm) {
    for (const fs::path& dir : {first, second}) {
        const analysis::Analysis whole = analysis::analyse(analysis::readRun(dir));
        ASSERT_FALSE(whole.pull.empty());
        ASSERT_GT(whole.pull.begin, 0u) << "a pull that starts later than the run";
        const analysis::Analysis pull = curves::pullOf(whole);
        EXPECT_EQ(pull.curves.timeS.size(), whole.pull.size());
        EXPECT_EQ(pull.peaks.powerW, whole.peaks.powerW);
        EXPECT_EQ(pull.corrected, whole.corrected);

        plot::Options options;
        options.series = plot::kTorque | plot::kOutputPower | plot::kEfficiency | plot::kInputPower;
        QCustomPlot a, b;
        const plot::Run wholeRun{"run", &whole, 0};
        const plot::Run pullRun{"run", &pull, 0};
        plot::draw(a, {&wholeRun, 1}, options);
        plot::draw(b, {&pullRun, 1}, options);
        const std::vector<std::string> drawnWhole = graphsOf(a), drawnPull = graphsOf(b);
        ASSERT_EQ(drawnWhole.size(), drawnPull.size());
        for (std::size_t g = 0; g < drawnWhole.size(); ++g)
            EXPECT_EQ(drawnWhole[g], drawnPull[g]);
        EXPECT_EQ(plot::pictureText({&wholeRun, 1}, options),
                  plot::pictureText({&pullRun, 1}, options));
        for (double share : {0.0, 0.3, 0.77, 1.0}) {
            const double x = whole.curves.smoothRpm[whole.pull.begin] * (1 - share) +
                             whole.curves.smoothRpm[whole.pull.end - 1] * share;
            const plot::Reading r = plot::valuesAt({&wholeRun, 1}, x, options).at(0);
            const plot::Reading q = plot::valuesAt({&pullRun, 1}, x, options).at(0);
            EXPECT_EQ(r.inRange, q.inRange) << x;
            for (const auto& [l, m] : {std::pair{r.torqueMNm, q.torqueMNm},
                                       std::pair{r.outputPowerW, q.outputPowerW},
                                       std::pair{r.efficiencyPct, q.efficiencyPct},
                                       std::pair{r.uncorrectedPowerW, q.uncorrectedPowerW}})
                EXPECT_TRUE(sameReading(l, m)) << x << ": " << l << " against " << m;
        }
    }
}

TEST_F(TwoKeptRuns, TheTimeAxisShowsTheWholeRunsReadAgainAndRpmThePullsAlone) {
    CurvesWindow window(app.path());
    ASSERT_TRUE(showBothChecked(window));
    const analysis::RunData firstRun = analysis::readRun(first);

    window.setXAxis(plot::XAxis::Time);
    ASSERT_TRUE(spinUntil([&] { return settled(window) && window.shownRuns().size() == 2; }));
    QCustomPlot& p = *window.curvesPlot();
    bool found = false;
    for (int i = 0; i < p.graphCount(); ++i) {
        QCPGraph& g = *p.graph(i);
        if (g.property(plot::kRunProperty).toInt() != 1 ||
            g.property(plot::kSeriesProperty).toString() != "torque" ||
            g.property(plot::kKindProperty).toString() != "corrected")
            continue;
        found = true;
        ASSERT_GT(g.dataCount(), 0);
        EXPECT_EQ(g.data()->constBegin()->key, firstRun.samples.front().timeS);
        EXPECT_EQ((g.data()->constEnd() - 1)->key, firstRun.samples.back().timeS);
    }
    EXPECT_TRUE(found) << "the first run's torque against time";
    // The crosshair reads the whole run against time too: in the coast, after the pull.
    const analysis::Analysis whole = analysis::analyse(firstRun);
    ASSERT_FALSE(whole.coast.empty());
    const std::size_t i = (whole.coast.begin + whole.coast.end) / 2;
    window.crosshairAt(whole.curves.timeS[i]);
    ASSERT_EQ(window.crosshairReadings().size(), 2u);
    EXPECT_TRUE(window.crosshairReadings()[1].inRange);
    EXPECT_EQ(window.crosshairReadings()[1].torqueMNm, whole.curves.torqueMNm[i]);

    // Back against RPM the window holds the pulls alone again.
    window.setXAxis(plot::XAxis::Rpm);
    ASSERT_TRUE(spinUntil([&] { return settled(window); }));
    const std::vector<plot::Run> shown = window.shownRuns();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].analysis->curves.timeS.size(), whole.pull.size());
}

TEST(CurvesWindow, ListsMalformedAndReportlessRunsWithTheirErrorsAndShowsTheRest) {
    TempFolder app;
    const fs::path good = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(0));
    const fs::path broken = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(1));
    const fs::path noJson = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(2));
    const fs::path halfWritten = keepSimulatedRun(app.path(), sim::SimulatorParams{}, at(4));
    // A run that ended in "Error!" without a report.
    tx9test::recordSimulatedRun(sim::SimulatorParams{}, app.path());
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
    tx9test::writeFile(halfWritten / "Temp.dat", log.substr(0, cut) + "0.2");
    fs::remove(halfWritten / "save.csv");
    tx9test::writeFile(noJson / "run.json", "{\"format\": 1, \"start\": ");

    CurvesWindow window(app.path());
    window.show();
    ASSERT_TRUE(spinUntil([&] { return settled(window); }));
    const auto list = window.entries();
    ASSERT_EQ(list.size(), 5u);
    const auto* e = entryOf(list, broken);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->usable);
    EXPECT_NE(e->problem.find("Temp.dat"), std::string::npos) << e->problem;
    EXPECT_NE(e->problem.find("11"), std::string::npos) << e->problem;
    e = entryOf(list, noJson);
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->usable);
    EXPECT_NE(e->problem.find("run.json"), std::string::npos) << e->problem;
    e = entryOf(list, noReport);
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->usable) << e->problem;
    EXPECT_NE(e->notes.find("no save.csv"), std::string::npos) << e->notes;
    EXPECT_NE(e->notes.find("port 3 lost its device"), std::string::npos) << e->notes;

    e = entryOf(list, halfWritten);
    ASSERT_TRUE(e);
    EXPECT_NE(e->notes.find("incomplete"), std::string::npos) << e->notes << e->problem;

    for (const fs::path& run : {broken, noJson, good, noReport})
        window.setChecked(run, true);
    ASSERT_EQ(window.shownRuns().size(), 2u);
    EXPECT_EQ(window.peakTable()->rowCount(), 3);
}

TEST_F(TwoKeptRuns, TextsTypedInLandInRunJsonAtOnceAndNothingElseChanges) {
    const auto before = curvestest::snapshot(app.path());
    const nlohmann::ordered_json jsonBefore = run::readRunJson(first);
    {
        CurvesWindow window(app.path());
        window.show();
        window.activateWindow();
        ASSERT_TRUE(spinUntil([&] { return settled(window); }));
        window.setCurrent(first);
        for (const auto& [key, text] :
             std::vector<std::pair<std::string, QString>>{{"label", "pull 1, 3S"},
                                                          {"motor", "A2212 1000Kv"},
                                                          {"notes", "fresh battery; \"cold\""}}) {
            QLineEdit* field = window.textField(key);
            ASSERT_TRUE(field && field->isEnabled()) << key;
            field->setFocus();
            QTest::keyClicks(field, text);
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(run::readRunJson(first).at(key).get<std::string>(), text.toStdString())
                << key;
        }
        EXPECT_EQ(entryOf(window.entries(), first)->label, "pull 1, 3S");
    }
    nlohmann::ordered_json jsonAfter = run::readRunJson(first);
    for (const char* key : {"label", "motor", "notes"})
        jsonAfter[key] = jsonBefore.contains(key) ? jsonBefore[key] : nlohmann::ordered_json();
    jsonAfter.erase("motor");
    EXPECT_EQ(jsonAfter.dump(), jsonBefore.dump()) << "only the edited keys changed";
    auto after = curvestest::snapshot(app.path());
    const std::string edited = fs::relative(first / "run.json", app.path()).string();
    after.erase(edited);
    auto unchanged = before;
    unchanged.erase(edited);
    EXPECT_EQ(after, unchanged);

    // Opened again: the texts are back.
    CurvesWindow again(app.path());
    ASSERT_TRUE(spinUntil([&] { return settled(again); }));
    again.setCurrent(first);
    EXPECT_EQ(entryOf(again.entries(), first)->label, "pull 1, 3S");
    EXPECT_EQ(again.textField("motor")->text(), "A2212 1000Kv");
    EXPECT_EQ(again.textField("notes")->text(), "fresh battery; \"cold\"");
}

TEST_F(TwoKeptRuns, MovesARunToTheTrashOnlyWhenConfirmed) {
    fs::create_directories(app.path() / "xdg");
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString(app.file("xdg")));
    CurvesWindow window(app.path());
    ASSERT_TRUE(spinUntil([&] { return settled(window); }));
    QString asked;
    bool answer = false;
    window.setConfirm([&](const QString& q) {
        asked = q;
        return answer;
    });
    window.setCurrent(first);
    window.trashCurrent();
    EXPECT_TRUE(asked.contains(QString::fromStdString(first.filename().string())));
    EXPECT_TRUE(fs::exists(first));
    answer = true;
    window.trashCurrent();
    EXPECT_FALSE(fs::exists(first));
    ASSERT_EQ(window.entries().size(), 1u);
    EXPECT_TRUE(fs::equivalent(window.entries()[0].source, second));
    qunsetenv("XDG_DATA_HOME");
}

// The receive handler's way of writing Temp.dat: each receive event's records in one write,
// events of any size, so the file often ends inside a record.
class RunLogWriter {
public:
    explicit RunLogWriter(const fs::path& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {}
    ~RunLogWriter() { ::close(m_fd); }
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

private:
    int m_fd;
};

TEST(CurvesWindow, FollowsTheLiveRunRecordByRecordAndTurnsIntoItsKeptRun) {
    TempFolder source;
    tx9test::recordSimulatedRun(sim::SimulatorParams{}, source.path());
    const std::string log = tx9test::readFile(source.file("Temp.dat"));
    TempFolder app;
    const fs::path earlier = keepSimulatedRun(app.path(), curvestest::hotterMotor(), at(0));

    CurvesWindow window(app.path());
    window.show();
    ASSERT_TRUE(spinUntil([&] { return settled(window); }));
    ASSERT_FALSE(window.entries().front().live) << "an old Temp.dat is no live run";

    // Start: the note of the run in progress, Temp.dat emptied.
    run::RunArchive archive(app.path(), "2.0.0");
    const run::RunRecord live = curvestest::record(at(10));
    archive.runStarted(live);
    RunLogWriter writer(app.path() / "Temp.dat");
    const std::size_t sizes[] = {37, 1, 512, 90, 3, 260, 1500, 24, 11};
    std::size_t written = 0;
    long lastCount = -1;
    for (std::size_t k = 0; written < log.size(); ++k) {
        const std::size_t n = std::min(sizes[k % std::size(sizes)], log.size() - written);
        writer.write(log.substr(written, n));
        written += n;
        if (k % 25 != 0 && written < log.size())
            continue;
        const auto complete = static_cast<std::size_t>(
            std::count(log.begin(), log.begin() + static_cast<long>(written), '\n'));
        ASSERT_TRUE(spinUntil([&] { return window.liveSamples() == complete; }))
            << window.liveSamples() << " of " << complete;
        const auto list = window.entries();
        ASSERT_TRUE(list.front().live);
        EXPECT_EQ(list.front().name, curves::kLiveName);
        EXPECT_TRUE(window.liveShown());
        EXPECT_GT(static_cast<long>(window.liveSamples()), lastCount) << "the live curve grows";
        lastCount = static_cast<long>(window.liveSamples());
        EXPECT_EQ(window.livePlot()->graph(0)->dataCount(), static_cast<int>(complete));
    }
    // Every record as the analysis core reads the whole file: none half read.
    const analysis::RunData whole = analysis::readRunLog(app.path() / "Temp.dat", {50, 500});
    ASSERT_EQ(window.liveData().size(), whole.samples.size());
    for (std::size_t i = 0; i < whole.samples.size(); ++i) {
        const analysis::Sample& a = window.liveData()[i];
        const analysis::Sample& b = whole.samples[i];
        ASSERT_TRUE(a.timeS == b.timeS && a.volts == b.volts && a.amps == b.amps && a.rpm == b.rpm)
            << i;
    }
    EXPECT_GT(window.livePlot()->graph(3)->dataCount(), 0) << "the torque estimate";

    // Stop keeps the run: the live entry becomes that run's, with its curves.
    const fs::path kept = archive.keep(live);
    ASSERT_TRUE(spinUntil([&] {
        const auto list = window.entries();
        return !list.front().live && fs::equivalent(list.front().source, kept) &&
               !list.front().loading;
    }));
    const auto list = window.entries();
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(list.front().usable) << list.front().problem;
    EXPECT_FALSE(window.liveShown());
    ASSERT_EQ(window.shownRuns().size(), 1u);
    EXPECT_TRUE(entryOf(list, earlier));
}

} // namespace
