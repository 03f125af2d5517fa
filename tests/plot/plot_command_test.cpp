// tx9 plot run as a person runs it, with no display: the SVG's curves per run and series inside
// the axes, the smoothing text on it, the other formats, and the errors.

#include "plot/demo_run.h"
#include "plot/svg_curves.h"
#include "support/program_run.h"

#include <QImage>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace {

using tx9test::Outcome;
using tx9test::readFile;
using tx9test::TempFolder;

// No display and no platform chosen: tx9 plot finds its own way to draw.
Outcome tx9(const TempFolder& folder, const std::vector<std::string>& args) {
    // env -u takes the three variables out of the child's environment only, so a desktop session
    // or a platform set for the test run cannot hide a failure to draw without them.
    return tx9test::runProgram(TX9_PROGRAM, folder, args,
                               "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM");
}

constexpr char kTx9[] = TX9_PROGRAM;
using PlotCommand = plottest::DemoRunSuite<kTx9>;

// The plot area, from the grid lines that span it.
struct Box {
    // Starts inside out so that the first line found sets each side. If no grid line is found,
    // left stays 1e9 and right -1e9, which the caller's check of left below right catches.
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
};

// Grid lines are picked by having exactly two points and the grid's grey. Each direction gives
// only two of the sides, so the picture needs grid lines both ways for a full box.
Box plotArea(const std::string& svg) {
    Box box;
    for (const plottest::SvgCurve& line : plottest::parseSvg(svg, 2).curves) {
        if (line.points.size() != 2 || line.stroke != "#c8c8c8")
            continue;
        const auto [a, b] = std::pair(line.points[0], line.points[1]);
        // A line from (80, 20) to (80, 600) sets top to 20 and bottom to 600 and leaves left and
        // right alone. SVG's y grows downwards, so top is the smaller value.
        if (a.first == b.first) { // vertical grid line: the area's height
            box.top = std::min({box.top, a.second, b.second});
            box.bottom = std::max({box.bottom, a.second, b.second});
        } else if (a.second == b.second) {
            box.left = std::min({box.left, a.first, b.first});
            box.right = std::max({box.right, a.first, b.first});
        }
    }
    return box;
}

TEST_F(PlotCommand, SvgHasOneCurvePerRunAndSeriesInsideTheAxesAndTheSmoothingText) {
    struct Case {
        std::vector<std::string> options;
        std::size_t series;
    };
    const std::vector<Case> cases = {
        {{}, 3},                                                  // torque, power, efficiency
        {{"--series", "torque,input"}, 2},
        {{"--x", "time", "--series", "torque,power,speed"}, 3},
        {{"--window", "120", "--torque-unit", "Nm", "--power-unit", "hp"}, 3},
    };
    for (const Case& c : cases) {
        // The bare log has no run.json beside it, so the flywheel's radius and weight are given
        // here, with the same values as in the run folder's settings.
        std::vector<std::string> args = {"plot",           s_demo->runFolder(), s_demo->runLog(),
                                         "--radius",       "50",                "--weight",
                                         "500",            "--out",             "curves.svg",
                                         "--size",         "1000x640"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(testing::PrintToString(c.options));
        const Outcome o = tx9(m_folder, args);
        ASSERT_EQ(o.status, 0) << o.err;
        const std::string svg = readFile(m_folder.file("curves.svg"));
        const plottest::SvgPicture picture = plottest::parseSvg(svg);
        // The main curves are the opaque strokes: one per run and series.
        std::map<std::string, std::set<std::string>> dashesOfColour;
        std::size_t main = 0;
        const Box area = plotArea(svg);
        ASSERT_LT(area.left, area.right);
        ASSERT_LT(area.top, area.bottom);
        for (const plottest::SvgCurve& curve : picture.curves) {
            if (curve.opacity != 1)
                continue;
            ++main;
            dashesOfColour[curve.stroke].insert(curve.dashes);
            // The axes' ranges hold the data: no point of a curve outside the plot area.
            for (const auto& [x, y] : curve.points) {
                // One unit of slack lets a curve touch the edge of the area in spite of rounding
                // in the written coordinates.
                ASSERT_GE(x, area.left - 1);
                ASSERT_LE(x, area.right + 1);
                ASSERT_GE(y, area.top - 1);
                ASSERT_LE(y, area.bottom + 1);
            }
        }
        // With the default series this is 2 * 3 = 6 curves, with torque and input 4.
        EXPECT_EQ(main, 2 * c.series);
        // Counting dashes per colour catches what the total cannot: two series of one run drawn in
        // the same dash would leave the set one short.
        ASSERT_EQ(dashesOfColour.size(), 2u); // two runs, two colours
        for (const auto& [colour, dashes] : dashesOfColour)
            EXPECT_EQ(dashes.size(), c.series) << colour;
        // The legend names the run folder by its label; the smoothing is written on the picture.
        const std::string window =
            c.options.size() >= 2 && c.options[0] == "--window" ? "120 ms window" : " ms window";
        bool method = false;
        bool label = false;
        // The method and its window have to stand in the same text element, while the label has to
        // be a whole element. The label comes from the run folder's run.json; the bare log has
        // none.
        for (const std::string& t : picture.texts) {
            method = method || (t.find("step-crossing") != std::string::npos &&
                                t.find(window) != std::string::npos);
            label = label || t == "demo pull";
        }
        EXPECT_TRUE(method);
        EXPECT_TRUE(label);
    }
}

TEST_F(PlotCommand, PngAndPdfAreWrittenAtTheSizeAsked) {
    Outcome o = tx9(m_folder, {"plot", s_demo->report(), "--out", "curves.png", "--size", "640x400"});
    ASSERT_EQ(o.status, 0) << o.err;
    // An image that cannot be loaded has size 0x0, so the size check also fails when the file is
    // missing or unreadable.
    const QImage image(QString::fromStdString(m_folder.file("curves.png")));
    EXPECT_EQ(image.size(), QSize(640, 400));
    o = tx9(m_folder, {"plot", s_demo->report(), "--out", "curves.pdf"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(readFile(m_folder.file("curves.pdf")).substr(0, 5), "%PDF-");
}

TEST_F(PlotCommand, ARunThatCannotBeReadExitsOneNamingTheFileAndLine) {
    const std::string bad = m_folder.file("bad/save.csv");
    plottest::writeReportWithBadTime(*s_demo, bad, 5);
    // The good run comes first, yet one bad run must stop the whole picture: no file is left
    // behind.
    const Outcome o = tx9(m_folder, {"plot", s_demo->report(), bad, "--out", "curves.png"});
    EXPECT_EQ(o.status, 1) << o.err;
    EXPECT_NE(o.err.find(bad), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("line 5"), std::string::npos) << o.err;
    EXPECT_FALSE(std::filesystem::exists(m_folder.file("curves.png")));

    const Outcome missing = tx9(m_folder, {"plot", m_folder.file("nowhere/save.csv"), "--out", "c.png"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find(m_folder.file("nowhere/save.csv")), std::string::npos) << missing.err;

    // The run is readable and the options are right; only the output's folder is absent, so this
    // is a failure of status 1, not a usage error.
    const Outcome unwritable =
        tx9(m_folder, {"plot", s_demo->report(), "--out", m_folder.file("no/such/folder/c.svg")});
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.err.find(m_folder.file("no/such/folder/c.svg")), std::string::npos)
        << unwritable.err;
}

TEST_F(PlotCommand, UsageErrorsExitTwoWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string reason;
    };
    const std::string run = s_demo->report();
    // 800 lacks a height and 10x10 has both parts, yet both get the same refusal, so that message
    // covers more than malformed sizes.
    const std::vector<Case> cases = {
        {{"plot", run}, "--out is required"},
        {{"plot", run, "--out", "c.jpg"}, ".png, .svg or .pdf"},
        {{"plot", run, "--out", "c.png", "--x", "volts"}, "--x is rpm or time"},
        {{"plot", run, "--out", "c.png", "--series", "torque,noise"}, "unknown series \"noise\""},
        {{"plot", run, "--out", "c.png", "--size", "10x10"}, "--size needs WIDTHxHEIGHT"},
        {{"plot", run, "--out", "c.png", "--size", "800"}, "--size needs WIDTHxHEIGHT"},
        {{"plot", run, "--out", "c.png", "--window", "-3"}, "--window needs a number of milliseconds above 0"},
        {{"plot", run, "--out", "c.png", "--power-unit", "kW"}, "--power-unit is W or hp, not \"kW\""},
        {{"plot", "--out", "c.png"}, "a RUN is needed"},
    };
    for (const Case& c : cases) {
        const Outcome o = tx9(m_folder, c.args);
        EXPECT_EQ(o.status, 2) << c.reason << ": " << o.err;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
    }
}

} // namespace
