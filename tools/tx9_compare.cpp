// tx9 compare RUN... --vs RUN... [--label TEXT] [--vs-label TEXT] [--json]: repeat runs of two
// set-ups, A and B, side by side, and whether B differs from A in peak power, peak torque and Kv.

#include "tx9_analysed_runs.h"
#include "tx9_command.h"

#include "analysis/run_groups.h"
#include "numbers/quoted.h"
#include "output/comparison_output.h"
#include "run/run_archive.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace tx9 {

namespace {

// Built at each call, because the shared paragraphs on runs and units come from functions that put
// current defaults and unit names into their text.
std::string usage() {
    return std::string(
    "usage: tx9 compare RUN... --vs RUN... [--label TEXT] [--vs-label TEXT] [--app-dir DIR]\n"
    "                   [--window MS] [--no-correction] [--torque-unit U] [--power-unit U]\n"
    "                   [--json]\n"
    "\n"
    "Compares two groups of runs: group A, the runs given before --vs, and group B, the runs\n"
    "after it (repeat runs of one set-up against another: a motor, a speed controller, a timing\n"
    "setting, today against last week). Each run is analysed as tx9 analyse does; per group it\n"
    "prints the mean of peak power, peak torque and Kv with the half-width of the 95 % interval\n"
    "of the mean (Student's t over the runs' own spread), the standard deviation and how many\n"
    "runs give the figure; then the difference B - A in % of A with the half-width of its\n"
    "interval (the ratio of the means by the delta method, Welch-Satterthwaite's degrees of\n"
    "freedom; the three figures' intervals hold together 95 % of the time, each at 98.3 %, so\n"
    "that identical set-ups are called different in some figure no more than once in twenty),\n"
    "and a verdict a line:\n"
    "  B is 2.1 % ± 0.8 % stronger in peak power (5 and 5 runs)\n"
    "  no difference can be told in Kv: the spread allows ±3.4 %; about 12 runs a side would\n"
    "  tell 1 %\n"
    "A difference is told when its interval leaves out 0; \"would tell 1 %\": with that many\n"
    "runs a side at the same spread a true difference of 1 % is told four times in five.\n"
    "\n"
    "A run without a full-throttle pull gives no peak power or torque, and one whose Kv the run\n"
    "cannot identify no Kv: such runs are counted out of that figure, each with the reason. Peak\n"
    "power and torque are corrected (the rundown losses added) when every run of both groups is;\n"
    "otherwise, so that no group mixes the two and A and B are measured alike, they are the\n"
    "flywheel's (uncorrected) figures of every run, and the table says so.\n"
    "\n"
    "  --vs              the runs after it are group B\n"
    "  --label TEXT      add to group A the kept runs of the application folder whose label is\n"
    "                    TEXT (as tx9 runs shows them)\n"
    "  --vs-label TEXT   add to group B the kept runs labelled TEXT\n"
    "  --app-dir DIR     the application folder of --label and --vs-label (default: the\n"
    "                    recording program's own)\n"
    "  --json            print the comparison as JSON instead of the table: {\"a\": {runs,\n"
    "                    peak_power_W_mean, peak_power_W_sd, peak_power_W_u95, peak_power_W_runs,\n"
    "                    the same for peak_torque_mNm and kv_rpm_per_V, corrected, mixed,\n"
    "                    counted_out, ...}, \"b\": {...}, \"basis\": \"corrected\" | \"flywheel\",\n"
    "                    \"quantities\": [{name, difference_pct, difference_u95_pct, dof,\n"
    "                    verdict: \"a_higher\" | \"b_higher\" | \"no_difference\",\n"
    "                    runs_to_tell_1pct, text}]}\n"
    "\n") + runOptionsUsage() + unitOptionsUsage() + std::string(
    "\n"
    "Exit status: 0 success (whatever the verdicts), 1 a run could not be read or analysed, 2\n"
    "usage error.\n");
}

// The shared rows are copied in one by one, so a row added to kRunOptions or kUnitOptions is
// accepted by this command only once it is listed here as well.
constexpr std::array kOptions = {kRunOptions[0],      kRunOptions[1],       kRunOptions[2],
                                 kRunOptions[3],      cli::divider("vs"),   cli::value("label"),
                                 cli::value("vs-label"), cli::value("app-dir"), cli::flag("json"),
                                 kUnitOptions[0],     kUnitOptions[1]};

// The kept runs of the application folder labelled `label`, oldest first; the archive's runs
// that cannot be read are passed over (they have no label to match).
std::vector<std::string> labelledRuns(const cli::Arguments& args, const std::string& label) {
    const run::RunArchive archive(applicationFolder(args), "");
    std::vector<std::string> runs;
    // Inserting at the front reverses the order of list(): r3, r2, r1 comes out as r1, r2, r3. The
    // order matters to the caller, because flywheels are handed out along it.
    for (const run::KeptRun& k : archive.list()) {
        if (k.problem.empty() && k.label == label)
            runs.insert(runs.begin(), k.dir.string());
    }
    // An unmatched label is an error even when the group has runs from the command line, so a
    // mistyped label cannot quietly shrink a group.
    if (runs.empty())
        throw cli::UsageError("no kept run in " + archive.runsDir().string() + " is labelled " +
                              numbers::quoted(label));
    return runs;
}

int compare(const cli::Arguments& args) {
    const std::vector<std::string>& given = args.positional();
    // The position of --vs among the positional arguments. For r1 r2 --vs r3 it is 2, which puts
    // r1 and r2 in A and r3 in B. An empty optional means that --vs is absent, which differs from
    // 0, where no run stands before it.
    const std::optional<std::size_t> at = args.dividedAt("vs");
    if (!at && !args.has("vs-label"))
        throw cli::UsageError("group B is needed: give its runs after --vs, or --vs-label TEXT");
    if (args.has("app-dir") && !args.has("label") && !args.has("vs-label"))
        throw cli::UsageError("--app-dir is for --label and --vs-label, and neither was given");
    // Without --vs the split falls at the end: every positional run goes to A, and B starts empty
    // and is filled by --vs-label alone.
    const std::size_t split = at.value_or(given.size());
    std::vector<std::string> a(given.begin(), given.begin() + static_cast<std::ptrdiff_t>(split));
    std::vector<std::string> b(given.begin() + static_cast<std::ptrdiff_t>(split), given.end());
    // Labelled runs go behind the ones given by name. The flywheels of --radius and --weight are
    // therefore handed out over A's named runs, A's labelled runs, B's named runs and B's labelled
    // runs, in that order.
    if (const auto label = args.value("label")) {
        const std::vector<std::string> kept = labelledRuns(args, *label);
        a.insert(a.end(), kept.begin(), kept.end());
    }
    if (const auto label = args.value("vs-label")) {
        const std::vector<std::string> kept = labelledRuns(args, *label);
        b.insert(b.end(), kept.begin(), kept.end());
    }
    // Checked only now, because either source can fill a group: --vs followed by no run is fine
    // when --vs-label supplies some.
    if (a.empty())
        throw cli::UsageError("group A has no run: give its runs before --vs, or --label TEXT");
    if (b.empty())
        throw cli::UsageError("group B has no run: give its runs after --vs, or --vs-label TEXT");

    // Both groups go through a single analyseRuns call. Two calls would each start again at the
    // first flywheel and would each check the count against their own runs only.
    std::vector<std::string> all = a;
    all.insert(all.end(), b.begin(), b.end());
    // Read before the analysis, so an unknown unit name fails at once. The check applies with
    // --json too, although the JSON output does not use the units.
    const output::Units units = unitsOf(args);
    // The comparison works on figures alone, so no per-sample curves are kept for what may be many
    // runs.
    const AnalysedRuns analysed = analyseRuns(all, args, CurvesKept::None);
    std::vector<analysis::GroupRun> groupA;
    std::vector<analysis::GroupRun> groupB;
    // The analyses come back in the order of `all`, so the index alone tells the group: with two
    // runs in A and three in B, 0 and 1 go to A and 2 to 4 to B. The entries point into
    // `analysed`, which must outlive the comparison and its printing.
    for (std::size_t i = 0; i < all.size(); ++i)
        (i < a.size() ? groupA : groupB).push_back({all[i], &analysed.analyses[i]});
    const analysis::Comparison comparison = analysis::compareGroups(groupA, groupB);
    const output::ComparedGroups groups{groupA, groupB, &comparison};
    std::cout << (args.has("json") ? output::comparisonJson(groups)
                                   : output::comparisonTable(groups, units));
    // Buffered output may fail only when it is written out, for example on a full disk. Without
    // the flush the test below could pass and the command report success for a table that was cut
    // short.
    std::cout.flush();
    return std::cout ? 0 : 1;
}

} // namespace

int compareCommand(int argc, char** argv) {
    // compare throws its usage and run errors and catches none of them, so they pass to cli::run.
    // The text from usage() is a temporary that lives until this call returns.
    return cli::run({"tx9 compare", usage(), kOptions}, argc, argv, std::cout, std::cerr, compare);
}

} // namespace tx9
