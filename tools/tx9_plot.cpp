// tx9 plot RUN... --out FILE.png|.svg|.pdf [--x rpm|time] [--series LIST] [--window MS]
// [--size WxH]: the curves of recorded runs, overlaid, as a picture file. This is the body of the
// tx9-plot program, which `tx9 plot` starts (tx9_qt_launch.cpp), so that tx9's other commands
// load no Qt.

#include "tx9_analysed_runs.h"
#include "tx9_command.h"

#include "cli/option_values.h"
#include "numbers/quoted.h"
#include "plot/offscreen_application.h"
#include "plot/plot.h"


#include <cstdint>
#include <optional>
#include <string_view>
#include <iostream>

namespace tx9 {

namespace {

std::string usage() {
    return std::string(
    "usage: tx9 plot RUN... --out FILE.png|.svg|.pdf [--x rpm|time] [--series LIST]\n"
    "                [--window MS] [--size WxH] [--torque-unit U] [--power-unit U]\n"
    "\n"
    "Draws the analysed runs into one picture, each run in its own colour with its label in the\n"
    "legend: against RPM the pull (torque, output power, efficiency on its own axis), against\n"
    "time the whole run. The samples are faint dots behind the smoothed curves; where the\n"
    "rundown correction was applied the uncorrected curve is drawn light beside the corrected\n"
    "one. The smoothing method and window are written on the picture, and under them each run's\n"
    "peak torque and power with their 95 % intervals, both efficiency bounds, the motor's\n"
    "constants and the run's warnings.\n"
    "\n") + runOptionsUsage() + sheetOptionsUsage() + std::string(
    "  --out FILE        the picture: PNG, SVG or PDF by the name's ending (required)\n"
    "  --x rpm|time      the x axis (default: rpm)\n"
    "  --series LIST     what to draw, comma-separated from torque, power (output power),\n"
    "                    efficiency, input (input power), speed (against time only)\n"
    "                    (default: torque,power,efficiency)\n"
    "  --size WxH        the picture's size in pixels (default: 1200x750)\n") +
    unitOptionsUsage() + std::string(
    "\n"
    "Needs no display: without QT_QPA_PLATFORM set, the picture is drawn offscreen.\n"
    "Exit status: 0 success, 1 a run could not be read or the picture not written (the reason on\n"
    "standard error), 2 usage error.\n");
}

constexpr std::array kOptions = {kRunOptions[0],    kRunOptions[1],       kRunOptions[2],
                                 kRunOptions[3],    kUnitOptions[0],      kUnitOptions[1],
                                 cli::value("out"), cli::value("x"),      cli::value("series"),
                                 cli::value("size"), kSheetOptions[0],    kSheetOptions[1],
                                 kSheetOptions[2]};

constexpr std::uint64_t kMinimumSide = 100;
constexpr std::uint64_t kMaximumSide = 10000;

QSize readSize(const std::string& text) {
    const std::size_t x = text.find('x');
    const auto side = [&](std::string_view part) {
        const std::optional<std::uint64_t> pixels = cli::wholeText(part);
        return pixels && *pixels >= kMinimumSide && *pixels <= kMaximumSide
                   ? static_cast<int>(*pixels)
                   : 0;
    };
    const int w = x == std::string::npos ? 0 : side(std::string_view(text).substr(0, x));
    const int h = x == std::string::npos ? 0 : side(std::string_view(text).substr(x + 1));
    if (w == 0 || h == 0)
        throw cli::UsageError("--size needs WIDTHxHEIGHT in pixels, each from " +
                              std::to_string(kMinimumSide) + " to " + std::to_string(kMaximumSide) +
                              ", not " + numbers::quoted(text));
    return QSize(w, h);
}

plot::Options plotOptions(const cli::Arguments& args) {
    plot::Options options;
    options.peakText = true;
    const std::string x = args.value("x").value_or("rpm");
    if (x == "rpm")
        options.x = plot::XAxis::Rpm;
    else if (x == "time")
        options.x = plot::XAxis::Time;
    else
        throw cli::UsageError("--x is rpm or time, not \"" + x + "\"");
    if (const auto series = args.value("series")) {
        try {
            options.series = plot::parseSeries(*series);
        } catch (const plot::PlotError& e) {
            throw cli::UsageError(std::string("--series: ") + e.what());
        }
    }
    const output::Units units = unitsOf(args);
    options.torqueUnit = units.torque;
    options.powerUnit = units.power;
    return options;
}

int plotRuns(const cli::Arguments& args) {
    const std::string out = args.required("out");
    if (!plot::formatOf(out))
        throw cli::UsageError("--out must name a .png, .svg or .pdf file, not \"" + out + "\"");
    const plot::Options options = plotOptions(args);
    const QSize size = readSize(args.value("size").value_or("1200x750"));
    analysisOptions(args); // a bad --window is a usage error before any run is read
    // Against RPM the picture draws the pull alone.
    const AnalysedRuns analysed = analyseRuns(
        args, options.x == plot::XAxis::Rpm ? CurvesKept::Pull : CurvesKept::Whole);

    const plot::OffscreenApplication application;

    std::vector<plot::Run> runs;
    for (const output::AnalysedRun& run : analysed.runs)
        runs.push_back({run.label, run.analysis});
    plot::render(runs, options, out, size);
    return 0;
}

} // namespace

int drawPlotCommand(int argc, char** argv) {
    return cli::run({"tx9 plot", usage(), kOptions}, argc, argv, std::cout, std::cerr, plotRuns);
}

} // namespace tx9
