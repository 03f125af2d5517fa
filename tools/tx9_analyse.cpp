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

// Puts the help together from this command's own text and the shared descriptions of the run,
// sheet and unit options. The order of the pieces matters: the bracketed remark on the table and
// the CSV carries on the unit options' text and has to follow it directly. The --csv and --json
// entries are written out here, so a change to either option needs a change to this text too.
std::string usage() {
    return std::string(
    "usage: tx9 analyse RUN... [--window MS] [--no-correction] [--kv-tolerance PCT]\n"
    "                   [--resistance-tolerance PCT] [--no-load-current-tolerance PCT]\n"
    "                   [--csv FILE] [--json] [--torque-unit U] [--power-unit U]\n"
    "\n"
    "Analyses each run: the flywheel's torque from a Savitzky-Golay derivative of its speed, the\n"
    "rundown losses fitted on the coast-down and added to the pull, output power, input power and\n"
    "efficiency, and the motor's constants from the full-throttle samples. Prints a table of each\n"
    "run's main pull (the full-throttle pull with the highest peak power): peak torque and output\n"
    "power with the half-width of their 95 % intervals (\"± u95\") and their RPM, the efficiency at\n"
    "the flywheel (a lower bound of the motor's) and with the rundown losses added (an upper\n"
    "bound), the no-load speed, the voltage at peak power, Kv, the resistance R and the no-load\n"
    "current I0 (\"not identifiable\" where the run cannot tell them), which estimate the figures\n"
    "come from; for a run whose run.json holds the maker's sheet (\"sheet\": kv_rpm_per_V,\n"
    "resistance_ohm, no_load_current_A, no_load_volts, max_current_A), each constant against its\n"
    "claim: the difference in % of the claim with its 95 % interval and a verdict, \"within\" the\n"
    "tolerance (the whole interval), \"outside\" it, or \"undecided\" (the interval crosses its\n"
    "edge); for several runs the spread of peak power; then each run's warnings and notes.\n"
    "\"-\" stands for a figure the run does not give (no full-throttle pull: see its warnings).\n"
    "\n") + runOptionsUsage() + sheetOptionsUsage() + std::string(
    "  --csv FILE        also write the smoothed curves of every run (one row a sample: RPM,\n"
    "                    torque, output power, input power, efficiency, corrected and not) to\n"
    "                    FILE; \"-\" for standard output instead of the table\n"
    "  --json            print the peaks as JSON (a list, one object a run) instead of the table\n") +
    unitOptionsUsage() + std::string(
    "                    (the table and the CSV, whose columns are named for their units:\n"
    "                    torque_Nm, output_power_hp; the JSON keeps mNm and W)\n"
    "\n"
    "The JSON's figures describe the main pull and are null without one; besides them: pulls\n"
    "(each with its times, full_throttle and peaks), the _u95 of the peaks, motor (null where not\n"
    "identifiable), sheet (as run.json gives it, or null), sheet_comparison (per constant null\n"
    "where not claimed or not fitted, else {measured, measured_u95, claimed, difference_pct,\n"
    "difference_u95_pct, tolerance_pct, verdict}), flywheel_check, warnings ({code, text}) and\n"
    "notes. peak_efficiency_pct is the highest of the efficiency curve as drawn: with the rundown\n"
    "losses added where the run was corrected (then peak_airgap_efficiency_pct), at the flywheel\n"
    "where not; no efficiency above 100 % is given.\n"
    "\n"
    "Exit status: 0 success, 1 a run could not be read or analysed (the file and line on\n"
    "standard error), 2 usage error.\n");
}

// The options the command accepts. The shared ones are picked one by one, so an option added to a
// shared array is not accepted here until it is listed as well. Since the array is constexpr, an
// index beyond a shared array's end does not compile. "csv" takes a value and "json" is a bare
// switch, matching how analyse() reads them.
constexpr std::array kOptions = {kRunOptions[0],   kRunOptions[1],   kRunOptions[2],
                                 kRunOptions[3],   kSheetOptions[0], kSheetOptions[1],
                                 kSheetOptions[2], kUnitOptions[0],  kUnitOptions[1],
                                 cli::value("csv"), cli::flag("json")};

int analyse(const cli::Arguments& args) {
    const output::Units units = unitsOf(args);
    // Three cases follow from this: absent (no curves), "-" (curves on standard output in place of
    // the table) and a file name (curves in the file, and the table or JSON as well).
    const std::optional<std::string> csv = args.value("csv");
    // Whole curves are kept only when a CSV will be written; the table and the JSON are made
    // without them.
    const AnalysedRuns analysed = analyseRuns(args, csv ? CurvesKept::Whole : CurvesKept::None);
    // Only "-" clashes with --json, as two formats would run together in one stream. A named CSV
    // file together with --json is fine.
    if (csv && *csv == "-" && args.has("json"))
        throw cli::UsageError("--csv - and --json both want standard output");
    // The file comes before the printed result, so when it cannot be written the command ends with
    // status 1 and no table.
    if (csv && *csv != "-") {
        std::ofstream out(*csv, std::ios::binary | std::ios::trunc);
        if (out)
            output::writeCurvesCsv(out, analysed.runs, units);
        // Closing writes out what is still buffered, and a failure there marks the stream. Testing
        // it only afterwards catches a disk that fills up at the end as well as a file that never
        // opened.
        out.close();
        if (!out) {
            std::cerr << "tx9 analyse: cannot write " << *csv << ": " << std::strerror(errno) << '\n';
            return 1;
        }
    }
    if (csv && *csv == "-")
        output::writeCurvesCsv(std::cout, analysed.runs, units);
    else if (args.has("json"))
        std::cout << output::peaksJson(analysed.runs);
    else
        std::cout << output::peakTable(analysed.runs, units);
    // Flushed before the test, because a write error may only show once the buffer is emptied;
    // output that could not be delivered then gives status 1.
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace

// The full name is passed because argv[0] holds just "analyse" when main calls this. The parsed
// arguments come back through the analyse callback, whose bad combinations leave as
// cli::UsageError.
int analyseCommand(int argc, char** argv) {
    return cli::run({"tx9 analyse", usage(), kOptions}, argc, argv, std::cout, std::cerr, analyse);
}

} // namespace tx9
