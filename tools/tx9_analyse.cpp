// tx9 analyse RUN... [--window MS] [--no-correction] [--csv FILE] [--json]: the true torque and
// power of recorded runs, their peaks as a table or JSON, the smoothed curves as CSV.

#include "tx9_analysed_runs.h"
#include "tx9_command.h"

#include "plot/analysis_output.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace tx9 {

namespace {

const std::string kUsage = std::string(
    "usage: tx9 analyse RUN... [--window MS] [--no-correction] [--csv FILE] [--json]\n"
    "\n"
    "Analyses each run: the flywheel's torque from a Savitzky-Golay derivative of its speed, the\n"
    "rundown losses fitted on the coast-down and added to the pull, output power, input power and\n"
    "efficiency. Prints a table of each run's peaks: torque, output power and efficiency with\n"
    "their RPM, the no-load speed and the voltage at peak power; for several runs the spread of\n"
    "peak power.\n"
    "\n") + kRunOptionsUsage + std::string(
    "  --csv FILE        also write the smoothed curves of every run (one row a sample: RPM,\n"
    "                    torque, output power, input power, efficiency, corrected and not) to\n"
    "                    FILE; \"-\" for standard output instead of the table\n"
    "  --json            print the peaks as JSON (a list, one object a run) instead of the table\n"
    "\n"
    "Exit status: 0 success, 1 a run could not be read or analysed (the file and line on\n"
    "standard error), 2 usage error.\n");

constexpr std::array kOptions = {kRunOptions[0], kRunOptions[1], kRunOptions[2], kRunOptions[3],
                                 cli::value("csv"), cli::flag("json")};

int analyse(const cli::Arguments& args) {
    const AnalysedRuns analysed = analyseRuns(args);
    const std::optional<std::string> csv = args.value("csv");
    if (csv && *csv == "-" && args.has("json"))
        throw cli::UsageError("--csv - and --json both want standard output");
    if (csv && *csv != "-") {
        std::ofstream out(*csv, std::ios::binary | std::ios::trunc);
        if (out)
            plot::writeCurvesCsv(out, analysed.runs);
        out.close();
        if (!out) {
            std::cerr << "tx9 analyse: cannot write " << *csv << ": " << std::strerror(errno) << '\n';
            return 1;
        }
    }
    if (csv && *csv == "-")
        plot::writeCurvesCsv(std::cout, analysed.runs);
    else if (args.has("json"))
        std::cout << plot::peaksJson(analysed.runs);
    else
        std::cout << plot::peakTable(analysed.runs);
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace

int analyseCommand(int argc, char** argv) {
    return cli::run({"tx9 analyse", kUsage, kOptions}, argc, argv, std::cout, std::cerr, analyse);
}

} // namespace tx9
