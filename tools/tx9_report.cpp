// tx9 report RUN... --out FILE.pdf [--paper a4|letter]: the printed test report of recorded runs,
// one page a run. This is the body of the tx9-report program, which `tx9 report` starts
// (tx9_qt_launch.cpp), so that tx9's other commands load no Qt.

#include "tx9_analysed_runs.h"
#include "tx9_command.h"

#include "output/test_report_pdf.h"
#include "plot/offscreen_application.h"
#include "run/run_archive.h"
#include "version/version.h"


#include <algorithm>
#include <cctype>
#include <chrono>
#include <iostream>

namespace tx9 {

namespace {

std::string usage() {
    return std::string(
    "usage: tx9 report RUN... --out FILE.pdf [--paper a4|letter] [--torque-unit U]\n"
    "                  [--power-unit U]\n"
    "\n"
    "Writes a printable test report, one page a run: the run's label and date; its set-up as\n"
    "the run folder's run.json records it (motor, ESC, battery, propeller or flywheel, the\n"
    "flywheel and timing settings, notes, port and device, the recording program's version);\n"
    "the curves of torque, output power and efficiency against RPM as vector graphics; the peak\n"
    "table with the half-widths of the 95 % intervals, as `tx9 analyse` prints it; the motor's\n"
    "constants and the flywheel check; the warnings; the smoothing method and window; and the\n"
    "SHA-256 of the file the samples were read from (as `sha256sum` prints it), so that a\n"
    "printed sheet can be matched to its data.\n"
    "\n") + runOptionsUsage() + std::string(
    "  --out FILE.pdf    the report (required); written whole or not at all\n"
    "  --paper a4|letter the paper size (default: a4)\n") + unitOptionsUsage() + std::string(
    "\n"
    "Needs no display: without QT_QPA_PLATFORM set, the pages are drawn offscreen.\n"
    "Exit status: 0 success, 1 a run could not be read or the report not written (the reason on\n"
    "standard error), 2 usage error.\n");
}

constexpr std::array kOptions = {kRunOptions[0], kRunOptions[1],    kRunOptions[2],
                                 kRunOptions[3], cli::value("out"), cli::value("paper"),
                                 kUnitOptions[0], kUnitOptions[1]};

bool endsInPdf(const std::string& name) {
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".pdf";
}

int reportRuns(const cli::Arguments& args) {
    const std::string out = args.required("out");
    if (!endsInPdf(out))
        throw cli::UsageError("--out must name a .pdf file, not \"" + out + "\"");
    const std::string paperName = args.value("paper").value_or("a4");
    const std::optional<output::Paper> paper = output::paperNamed(paperName);
    if (!paper)
        throw cli::UsageError("--paper is a4 or letter, not \"" + paperName + "\"");
    analysisOptions(args); // a bad --window is a usage error before any run is read
    const output::Units units = unitsOf(args);
    const AnalysedRuns analysed = analyseRuns(args);

    const std::string madeBy = std::string("Made by tx9 ") + version::kProject + " on " +
                               run::isoLocalTime(std::chrono::system_clock::now());
    std::vector<output::TestReportPage> pages;
    std::vector<plot::Run> runs;
    for (const output::AnalysedRun& run : analysed.runs) {
        pages.push_back(output::testReportPage(run, madeBy, units));
        runs.push_back({run.label, run.analysis});
    }

    const plot::OffscreenApplication application;
    output::writeTestReport(pages, runs, *paper, out);
    return 0;
}

} // namespace

int writeReportCommand(int argc, char** argv) {
    return cli::run({"tx9 report", usage(), kOptions}, argc, argv, std::cout, std::cerr,
                    reportRuns);
}

} // namespace tx9
