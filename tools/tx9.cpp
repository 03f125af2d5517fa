// tx9: the dynamometer's command line. One row per command below; each command lives in its own
// file, tx9_<name>.cpp (see tx9_command.h).
// Exit status: 0 success, 1 the command failed (reason on standard error), 2 usage.

#include "tx9_command.h"
#include "numbers/quoted.h"

#include "cli/option_reader.h"

#include <array>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// The single list behind both the help text and the dispatch in main, so a new row shows up in
// both, in the order given here. The array's size is deduced from the rows, which lets the plot
// and report rows drop out when TX9_WITH_PLOT is not defined; those names are then unknown
// commands. A row must not be named "help", "-h", "--help" or "--version", because main answers
// these before it looks here.
constexpr std::array kCommands = {
    tx9::CommandEntry{"replay", "CAPTURE [--app-dir DIR] [--chunk N] [--no-archive]",
                      "run a recorded controller byte stream through Start, the receive events "
                      "and Stop",
                      tx9::replayCommand},
    tx9::CommandEntry{"export",
                      "(--radius X --weight X --neutral TEXT --full TEXT [--log FILE] | --run RUN) [--out FILE]",
                      "write the run report of a run log whose Stop did not", tx9::exportCommand},
    tx9::CommandEntry{"sim", "(--pty | --device PATH | --capture FILE) [--seconds S] [--seed N]",
                      "the controller simulator", tx9::simCommand},
    tx9::CommandEntry{"analyse",
                      "RUN... [--window MS] [--no-correction] [--csv FILE] [--json] "
                      "[--torque-unit U] [--power-unit U]",
                      "the true torque and power of recorded runs: peaks, curves as CSV",
                      tx9::analyseCommand},
    tx9::CommandEntry{"compare",
                      "RUN... --vs RUN... [--label TEXT] [--vs-label TEXT] [--window MS] "
                      "[--no-correction] [--json]",
                      "repeat runs of two set-ups compared: peak power, peak torque and Kv, B "
                      "against A with its interval and a verdict",
                      tx9::compareCommand},
    tx9::CommandEntry{"runs",
                      "[--app-dir DIR] [--label TEXT] [--motor TEXT] [--tag TAG]... [--since DATE] "
                      "[--until DATE] [--warned] [--sort ORDER] [--limit N] [--json|--csv] "
                      "[--torque-unit U] [--power-unit U]",
                      "the kept runs of the application folder, newest first or as sorted",
                      tx9::runsCommand},
    tx9::CommandEntry{"label", "RUN TEXT [--app-dir DIR]", "set the label of a kept run",
                      tx9::labelCommand},
    tx9::CommandEntry{"tag", "RUN TAG... [--untag] [--app-dir DIR]",
                      "tag a kept run, or take tags off", tx9::tagCommand},
    tx9::CommandEntry{"push", "[RUN]... --store ADDRESS [--bench NAME] [--app-dir DIR]",
                      "send kept runs to the shared store of a lab's benches", tx9::pushCommand},
    tx9::CommandEntry{"pull", "[ID]... --store ADDRESS [--app-dir DIR]",
                      "take runs from the shared store into the kept runs", tx9::pullCommand},
#ifdef TX9_WITH_PLOT
    tx9::CommandEntry{"plot",
                      "RUN... --out FILE.png|.svg|.pdf [--x rpm|time] [--series LIST] "
                      "[--window MS] [--size WxH] [--torque-unit U] [--power-unit U]",
                      "the curves of recorded runs, overlaid, as a picture", tx9::plotCommand},
    tx9::CommandEntry{"report", "RUN... --out FILE.pdf [--paper a4|letter] [--window MS]",
                      "a printable test report of recorded runs, one page a run",
                      tx9::reportCommand},
#endif
};

// The stream is the caller's choice; main passes standard output, since help that was asked for is
// a result and not an error.
void printUsage(std::ostream& out) {
    out << "usage: tx9 <command> [options]\n\ncommands:\n";
    // Two lines a command: name and synopsis, then the summary indented below. Nothing is aligned
    // to the longest name, so rows can be of any length.
    for (const tx9::CommandEntry& command : kCommands)
        out << "  " << command.name << ' ' << command.synopsis << "\n      " << command.summary
            << '\n';
    out << "\n'tx9 <command> --help' tells more; 'tx9 --version' the version. Exit status: 0\n"
           "success, 1 failure, 2 usage error.\n";
}

} // namespace

// Answers help and version itself and hands anything else to the command whose name matches, whose
// return value becomes the program's exit status.
int main(int argc, char** argv) {
    // Must come first: without a command argv[1] is a null pointer, from which no string_view can
    // be made.
    if (argc < 2)
        return cli::reportUsageError("tx9", "a command is needed (usage: tx9 <command> [options])",
                                     std::cerr);
    // As a string_view the name is compared by its characters; comparing the bare pointers would
    // not match equal texts.
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    if (name == "--version") {
        cli::printVersion("tx9", std::cout);
        return 0;
    }
    // The match is exact, so abbreviations such as "ana" are refused. The command gets the
    // arguments moved up by one, with its own name in the place of the program's: "tx9 label R1
    // fast" has argc 4, and labelCommand sees argc 3 with "label", "R1", "fast".
    for (const tx9::CommandEntry& command : kCommands) {
        if (command.name == name)
            return command.run(argc - 1, argv + 1);
    }
    // Reached only when no row matched. The message goes to standard error, which keeps standard
    // output empty for a script that reads it.
    return cli::reportUsageError("tx9", "unknown command " + numbers::quoted(name), std::cerr);
}
