// tx9 analyse RUN... [--window MS] [--no-correction] [--csv FILE] [--json]: the true torque and
// power of recorded runs, their peaks as a table or JSON, the smoothed curves as CSV.

#include "tx9_analysed_runs.h"
#include "tx9_command.h"

#include "output/analysis_output.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>

namespace tx9 {

namespace {

std::string usage() {
    return std::string(
    "usage: tx9 analyse RUN... [--window MS] [--no-correction] [--csv FILE] [--json]\n"
    "\n"
    "Analyses each run: the flywheel's torque from a Savitzky-Golay derivative of its speed, the\n"
    "rundown losses fitted on the coast-down and added to the pull, output power, input power and\n"
    "efficiency, and the motor's constants from the full-throttle samples. Prints a table of each\n"
    "run's main pull (the full-throttle pull with the highest peak power): peak torque and output\n"
    "power with the half-width of their 95 % intervals (\"± u95\") and their RPM, the efficiency at\n"
    "the flywheel (a lower bound of the motor's) and with the rundown losses added (an upper\n"
    "bound), the no-load speed, the voltage at peak power, Kv, the resistance R and the no-load\n"
    "current I0 (\"not identifiable\" where the run cannot tell them), which estimate the figures\n"
    "come from; for several runs the spread of peak power; then each run's warnings and notes.\n"
    "\"-\" stands for a figure the run does not give (no full-throttle pull: see its warnings).\n"
    "\n") + runOptionsUsage() + std::string(
    "  --csv FILE        also write the smoothed curves of every run (one row a sample: RPM,\n"
    "                    torque, output power, input power, efficiency, corrected and not) to\n"
    "                    FILE; \"-\" for standard output instead of the table\n"
    "  --json            print the peaks as JSON (a list, one object a run) instead of the table\n"
    "\n"
    "The JSON's figures describe the main pull and are null without one; besides them: pulls\n"
    "(each with its times, full_throttle and peaks), the _u95 of the peaks, motor (null where not\n"
    "identifiable), flywheel_check, warnings ({code, text}) and notes. peak_efficiency_pct is the\n"
    "highest of the efficiency curve as drawn: with the rundown losses added where the run was\n"
    "corrected (then peak_airgap_efficiency_pct), at the flywheel where not; no efficiency above\n"
    "100 % is given.\n"
    "\n"
    "Exit status: 0 success, 1 a run could not be read or analysed (the file and line on\n"
    "standard error), 2 usage error.\n");
}

constexpr std::array kOptions = {kRunOptions[0], kRunOptions[1], kRunOptions[2], kRunOptions[3],
                                 cli::value("csv"), cli::flag("json")};

int analyse(const cli::Arguments& args) {
    const std::optional<std::string> csv = args.value("csv");
    const AnalysedRuns analysed = analyseRuns(args, csv.has_value());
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
    return cli::run({"tx9 analyse", usage(), kOptions}, argc, argv, std::cout, std::cerr, analyse);
}

} // namespace tx9
