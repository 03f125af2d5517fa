#pragma once

// The commands of the tx9 program. Each command lives in its own file, tx9_<name>.cpp, as one
// function that takes the command's own argv (argv[0] is the command's name) and returns the exit
// status: 0 success, 1 the command failed (the reason on standard error), 2 a usage error. Each
// reads its command line through cli::run with its own option table. tx9.cpp holds the table
// of commands that main dispatches on and builds `tx9 --help` from.

#include "catalogue/run_row.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace cli {
class Arguments;
}

namespace tx9 {

struct CommandEntry {
    std::string_view name;     // the word after tx9
    std::string_view synopsis; // the command's arguments, for `tx9 --help`
    std::string_view summary;  // one line of what it does, for `tx9 --help`
    int (*run)(int argc, char** argv);
};

int replayCommand(int argc, char** argv);
int exportCommand(int argc, char** argv);
int simCommand(int argc, char** argv);
int runsCommand(int argc, char** argv);
int labelCommand(int argc, char** argv);
int tagCommand(int argc, char** argv);
int pushCommand(int argc, char** argv);
// The rows of the shared store at `address` that `query` selects, as tx9 runs --store lists
// them. Throws cli::UsageError for an address that cannot be used, store::StoreError.
std::vector<catalogue::RunRow> storeRows(const std::string& address, const catalogue::RunQuery& query);
int pullCommand(int argc, char** argv);

// The application folder of a command that keeps or reads runs (replay, runs, label): --app-dir
// DIR when given, else the one the recording program keeps its runs in (installed, the per-user
// data folder), so that every command finds the runs where the others left them.
std::string applicationFolder(const cli::Arguments& args);

// The folder of a kept run given on the command line: a run folder, or the name of one in
// APPDIR/runs/ as `tx9 runs` shows it. Throws run::ArchiveError naming both places when neither
// is there.
std::filesystem::path keptRunFolder(const std::string& run, const std::string& appDir);
int analyseCommand(int argc, char** argv);
int compareCommand(int argc, char** argv);
#ifdef TX9_WITH_PLOT
// Start the tx9-plot and tx9-report programs beside tx9 with the same arguments: drawing needs
// Qt, and only those programs load it.
int plotCommand(int argc, char** argv);
int reportCommand(int argc, char** argv);
#endif
// The body of `tx9 plot`, the whole of the tx9-plot program (tx9_plot.cpp).
int drawPlotCommand(int argc, char** argv);
// The body of `tx9 report`, the whole of the tx9-report program (tx9_report.cpp).
int writeReportCommand(int argc, char** argv);

// The user's decimal separator, as the window would show it (from LC_NUMERIC). The C library's
// numeric locale is put back to "C" right away, so that nothing else in the program reads or
// writes numbers by it: the run files always use a point.
std::string userDecimalSeparator();

} // namespace tx9
