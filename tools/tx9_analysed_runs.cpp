/*
 * Turns the RUN arguments of a command line into analyses, and supplies the option parsing and
 * help text that go with them. analyseRuns drives the work: it parses the options and flywheels,
 * sorts the runs by kind, then reads and analyses them one after another in the order given.
 * GivenFlywheels is the state shared across that loop: a run that needs a flywheel moves its
 * counter on, so the order of the runs decides which flywheel each one gets. Once the loop is
 * done, the counter is compared with the number of flywheels given. Errors leave as exceptions;
 * nothing is printed here.
 */
#include "tx9_analysed_runs.h"
#include "cli/option_values.h"
#include "numbers/quoted.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

namespace tx9 {
namespace {

// Decides whether readGiven asks for a flywheel at once, only after a failed read, or not at all.
enum class RunKind { Folder, Report, Log };

// A folder, a report (*.csv) or else a run log; a name that is not there is an error naming it.
RunKind kindOf(const std::string& run) {
    const std::filesystem::path path(run);
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined, for example for
    // want of permission, also ends in the error below, with the system's reason in parentheses.
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        throw analysis::AnalysisError(run + ": no such file" +
                                      (error && error != std::errc::no_such_file_or_directory
                                           ? " (" + error.message() + ")"
                                           : std::string()));
    // Tested before the name, so a folder called old.csv is still a Folder.
    if (std::filesystem::is_directory(status))
        return RunKind::Folder;
    return analysis::isReportName(path) ? RunKind::Report : RunKind::Log;
}

// The flywheels given by --radius and --weight, handed to the runs that need one in turn: one
// given stands for all of them.
class GivenFlywheels {
public:
    explicit GivenFlywheels(const cli::Arguments& args) {
        const std::vector<std::string> radii = args.values("radius");
        const std::vector<std::string> weights = args.values("weight");
        if (radii.size() != weights.size())
            throw cli::UsageError(
                "--radius and --weight go together: give as many of one as of the other");
        // Pairs by position: radii 50 and 60 with weights 100 and 120 give (50, 100) and (60,
        // 120). The size check above keeps weights[i] in range.
        for (std::size_t i = 0; i < radii.size(); ++i)
            m_given.push_back({cli::readNumber("--radius", radii[i], "millimetres", cli::above(0)),
                               cli::readNumber("--weight", weights[i], "grams", cli::above(0))});
    }
    bool any() const { return !m_given.empty(); }
    std::optional<analysis::Flywheel> next() {
        // Counted even when nothing is left to hand out, because countText reports this number as
        // the flywheels needed. With two given, the third call returns nullopt and the text says 2
        // given, 3 needed.
        ++m_asked;
        if (m_given.size() == 1)
            return m_given.front();
        if (m_asked <= m_given.size())
            return m_given[m_asked - 1];
        return std::nullopt;
    }
    // After every run was read: each given flywheel went to a run.
    void checkAllUsed(bool anyFolder) const {
        // Passes when no flywheel was given, when a single one served at least one run, or when
        // the counts agree. Three given and two asked for is an error. Asking for more than were
        // given does not get this far, as readGiven has thrown by then.
        if (m_given.empty() || (m_asked > 0 && (m_given.size() == 1 || m_asked == m_given.size())))
            return;
        if (m_asked == 0)
            throw cli::UsageError(anyFolder ? "--radius and --weight are for a Temp.dat or a run "
                                              "folder whose run.json holds no usable flywheel, "
                                              "and none was given"
                                            : "--radius and --weight are for a Temp.dat, and none "
                                              "was given");
        throw cli::UsageError(countText());
    }
    std::string countText() const {
        return "give --radius MM --weight G once for all the runs that need a flywheel or once for "
               "each (" + std::to_string(m_given.size()) + " given, " + std::to_string(m_asked) +
               " needed)";
    }

private:
    std::vector<analysis::Flywheel> m_given;
    std::size_t m_asked = 0;
};

// Reads one RUN, taking a flywheel where it holds none: a run log always, a run folder whose
// run.json holds no usable one (a run recovered after a kill, a stray key in a field).
analysis::RunData readGiven(const std::string& run, RunKind kind, GivenFlywheels& flywheels) {
    if (kind == RunKind::Log) {
        const std::optional<analysis::Flywheel> flywheel = flywheels.next();
        // Two different mistakes get two messages: here no flywheel was given at all, below there
        // were some but fewer than the runs need.
        if (!flywheel && !flywheels.any())
            throw cli::UsageError(run + ": a run log holds no flywheel radius and weight; give "
                                        "them with --radius MM --weight G");
        if (!flywheel)
            throw cli::UsageError(flywheels.countText());
        return analysis::readRun(run, flywheel);
    }
    // A report never takes a flywheel, so it does not use up a turn. A folder with none to fall
    // back on is read once, and its own error reaches the caller.
    if (kind == RunKind::Report || !flywheels.any())
        return analysis::readRun(run);
    // The folder's own settings go first; a flywheel is taken only after that read has thrown, so
    // a folder that reads well leaves the next flywheel for a later run.
    try {
        return analysis::readRun(run);
    } catch (const analysis::AnalysisError&) {
        const std::optional<analysis::Flywheel> flywheel = flywheels.next();
        // Rethrows the folder's own error, which says what is wrong with the run, instead of the
        // count of flywheels.
        if (!flywheel)
            throw;
        return analysis::readRun(run, flywheel);
    }
}

} // namespace

std::string runOptionsUsage() {
    std::array<char, 32> window{};
    // to_chars ignores the locale and writes no terminating null, so the string further down is
    // built from the range up to written.ptr.
    const auto written =
        std::to_chars(window.data(), window.data() + window.size(), analysis::kDefaultWindowMs);
    return "RUN is a run folder (runs/<start time>/), a save.csv, or a Temp.dat; a Temp.dat holds no\n"
           "flywheel settings, so give them with --radius MM and --weight G (once for every Temp.dat,\n"
           "or once for each Temp.dat, in the same order). A run folder whose run.json holds no\n"
           "usable flywheel settings (a run recovered after a kill) takes them the same way, in its\n"
           "place among the runs; one whose run.json holds them keeps its own.\n"
           "\n"
           "  --window MS       the smoothing window of the speed's derivative, milliseconds\n"
           "                    (default: " +
           (analysis::kDefaultWindowMs == analysis::kAutomaticWindow
                ? std::string("each run chooses its own from its climb; 0 asks for that too")
                : std::string(window.data(), written.ptr)) +
           ")\n"
           "  --no-correction   leave out the rundown-loss correction\n"
           "  --radius MM       flywheel radius of a Temp.dat or such a run folder, millimetres\n"
           "  --weight G        flywheel weight of a Temp.dat or such a run folder, grams\n";
}

std::string sheetOptionsUsage() {
    // A default-constructed value holds the defaults, so the help follows them when they change.
    const analysis::SheetTolerances t;
    const auto pct = [](double value) {
        std::array<char, 32> text{};
        const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
        return std::string(text.data(), written.ptr);
    };
    return "  --kv-tolerance PCT, --resistance-tolerance PCT, --no-load-current-tolerance PCT\n"
           "                    how far Kv, the resistance and the no-load current may lie from\n"
           "                    the run's sheet and still be within it, % of the claim "
           "(defaults: " +
           pct(t.kvPct) + ", " + pct(t.resistancePct) + ", " + pct(t.noLoadCurrentPct) + ")\n";
}

output::Units unitsOf(const cli::Arguments& args) {
    // Starts from the defaults of output::Units; an option that was not given leaves its member
    // alone.
    output::Units units;
    if (const auto torque = args.value("torque-unit")) {
        const std::optional<output::TorqueUnit> unit = output::torqueUnitNamed(*torque);
        if (!unit)
            throw cli::UsageError("--torque-unit is " + output::torqueUnitNames() + ", not " +
                                  numbers::quoted(*torque));
        units.torque = *unit;
    }
    if (const auto power = args.value("power-unit")) {
        const std::optional<output::PowerUnit> unit = output::powerUnitNamed(*power);
        if (!unit)
            throw cli::UsageError("--power-unit is " + output::powerUnitNames() + ", not " +
                                  numbers::quoted(*power));
        units.power = *unit;
    }
    return units;
}

std::string unitOptionsUsage() {
    return "  --torque-unit U   the unit of torque: " + output::torqueUnitNames() +
           " (default: mNm)\n"
           "  --power-unit U    the unit of power: " + output::powerUnitNames() +
           " (mechanical horsepower;\n"
           "                    default: W)\n";
}

analysis::Options analysisOptions(const cli::Arguments& args) {
    analysis::Options options;
    if (const auto window = args.value("window"))
        options.windowMs = cli::readNumber("--window", *window, "milliseconds", cli::above(0));
    // Pairs each option's name with the address of the member it sets, so one loop body serves all
    // three. An absent option leaves the default in place.
    for (auto [name, value] :
         {std::pair{"kv-tolerance", &options.sheetTolerances.kvPct},
          std::pair{"resistance-tolerance", &options.sheetTolerances.resistancePct},
          std::pair{"no-load-current-tolerance", &options.sheetTolerances.noLoadCurrentPct}})
        if (const auto pct = cli::number(args, name, "", cli::above(0)))
            *value = *pct;
    options.correction = !args.has("no-correction");
    return options;
}

AnalysedRuns analyseRuns(const cli::Arguments& args, CurvesKept curves) {
    return analyseRuns(args.positional(), args, curves);
}

AnalysedRuns analyseRuns(const std::vector<std::string>& given, const cli::Arguments& args,
                         CurvesKept curves) {
    if (given.empty())
        throw cli::UsageError("a RUN is needed (a run folder, a save.csv or a Temp.dat)");
    // Options and flywheels are parsed before a run is touched, so a mistyped number is reported
    // without waiting for an analysis.
    analysis::Options options = analysisOptions(args);
    // None clears both flags, Pull sets both, and Whole sets only the first.
    options.curves = curves != CurvesKept::None;
    options.curvesOverPull = curves == CurvesKept::Pull;
    GivenFlywheels flywheels(args);
    std::vector<RunKind> kinds;
    // A pass of its own, so that a missing last run is reported before the first one is analysed.
    for (const std::string& run : given)
        kinds.push_back(kindOf(run));

    AnalysedRuns out;
    out.analyses.reserve(given.size());
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < given.size(); ++i) {
        // The data lives for one turn of the loop, which keeps the samples of only one run at a
        // time here; the label is copied out because it is needed afterwards.
        const analysis::RunData data = readGiven(given[i], kinds[i], flywheels);
        out.analyses.push_back(analysis::analyse(data, options));
        labels.push_back(data.label);
    }
    // Has to follow the loop, since the number of flywheels needed is known only when every run
    // has been read.
    flywheels.checkAllUsed(std::find(kinds.begin(), kinds.end(), RunKind::Folder) != kinds.end());
    // The pointers are taken once `analyses` has stopped growing, as a reallocation would leave
    // them dangling. They survive a move of the result, but in a copy they would still point into
    // the source's vector.
    for (std::size_t i = 0; i < given.size(); ++i)
        out.runs.push_back({given[i], labels[i], &out.analyses[i]});
    return out;
}

} // namespace tx9
