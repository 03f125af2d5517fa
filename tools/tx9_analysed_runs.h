#pragma once
// The runs that `tx9 analyse` and `tx9 plot` read: each RUN a run folder, a save.csv, or a
// Temp.dat with the flywheel given by --radius and --weight, analysed with --window and
// --no-correction.

#include "analysis/analysis.h"
#include "cli/option_reader.h"
#include "output/analysis_output.h"
#include "output/units.h"

#include <array>
#include <string>
#include <vector>

namespace tx9 {

// The option rows both commands share.
inline constexpr std::array kRunOptions = {cli::value("window"), cli::flag("no-correction"),
                                           cli::repeatedValue("radius"),
                                           cli::repeatedValue("weight")};

// The tolerances of the motor's constants against the run's sheet, for the commands that show
// the comparison.
inline constexpr std::array kSheetOptions = {cli::value("kv-tolerance"),
                                             cli::value("resistance-tolerance"),
                                             cli::value("no-load-current-tolerance")};

// The help's paragraph on RUN and the options above, with the analysis's own default window.
std::string runOptionsUsage();
// The help's lines on the sheet options, with the analysis's own default tolerances.
std::string sheetOptionsUsage();

// The units of every command that prints or draws torque and power: add these rows to its option
// table, read them with unitsOf() and put unitOptionsUsage() in its help. A JSON keeps the units
// its keys name whatever is chosen.
inline constexpr std::array kUnitOptions = {cli::value("torque-unit"), cli::value("power-unit")};
// --torque-unit and --power-unit (the base units mNm and W when not given); throws
// cli::UsageError naming the units there are.
output::Units unitsOf(const cli::Arguments& args);
// The help's lines on the two options.
std::string unitOptionsUsage();

struct AnalysedRuns {
    std::vector<analysis::Analysis> analyses;
    std::vector<output::AnalysedRun> runs; // point into `analyses`
};

// --window, --no-correction and the sheet's tolerances (where the command offers them); throws
// cli::UsageError for a window or a tolerance that is not a number above zero.
analysis::Options analysisOptions(const cli::Arguments& args);

// Reads and analyses every RUN; a Temp.dat, and a run folder whose run.json holds no usable
// flywheel, take the flywheels given by --radius and --weight in turn (one given: all of them).
// Throws cli::UsageError when no RUN is given, a Temp.dat's flywheel is missing or the flywheels
// given do not match the runs that need one; analysis::AnalysisError for a RUN that is not there
// ("RUN: no such file") and for a run that cannot be read or analysed (naming the file and line).
// `curves`: which per-sample curves each analysis keeps; the figures alone need none, a picture
// against RPM the pull's, and a long run's whole curves are some 50 MB.
enum class CurvesKept { None, Pull, Whole };
AnalysedRuns analyseRuns(const cli::Arguments& args, CurvesKept curves = CurvesKept::Whole);
// The same over the runs given here instead of the command line's positional arguments (the
// flywheels of --radius and --weight go to them in this order).
AnalysedRuns analyseRuns(const std::vector<std::string>& given, const cli::Arguments& args,
                         CurvesKept curves = CurvesKept::Whole);

} // namespace tx9
