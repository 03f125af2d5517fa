// tx9 runs [--app-dir DIR] and tx9 label RUN TEXT [--app-dir DIR]: the kept runs of an
// application folder, and a run's label.

#include "numbers/quoted.h"
#include "tx9_command.h"

#include "analysis/analysis.h"
#include "app_folder/app_folder.h"
#include "cli/option_reader.h"
#include "output/peak_columns.h"
#include "run/run_archive.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace tx9 {

namespace fs = std::filesystem;

namespace {

const char* const kRunsUsage =
    "usage: tx9 runs [--app-dir DIR]\n"
    "\n"
    "Lists the runs kept in DIR/runs/, newest first: the run (its folder, named after its local\n"
    "start time), the records of its run log, the peak output power of its main pull (the\n"
    "full-throttle pull with the highest peak power) with the half-width of its 95 % interval\n"
    "and the RPM of that peak, and its label. \"!\" marks a run whose figures carry warnings\n"
    "(tx9 analyse gives them). A run that was never stopped (its program was killed) and was kept\n"
    "at the next Start is marked [recovered]. \"-\" stands where a run has no peak, and the\n"
    "reason follows its label (too short, no flywheel settings, no full-throttle pull); a run\n"
    "whose run.json cannot be read is listed with the reason. Control characters in a run's name\n"
    "or label are shown escaped (\\n), one run a line.\n"
    "\n"
    "  --app-dir DIR   the application folder (default: the recording program's own; installed,\n"
    "                  $XDG_DATA_HOME/kavra-tx9-data, by default ~/.local/share/kavra-tx9-data)\n"
    "\n"
    "Exit status: 0 success, 1 the runs could not be listed, 2 usage error.\n";

const char* const kLabelUsage =
    "usage: tx9 label RUN TEXT [--app-dir DIR]\n"
    "\n"
    "Sets the label of a kept run, shown by tx9 runs and on the curves of tx9 plot. RUN is a run\n"
    "folder, or the name of one in DIR/runs/ as tx9 runs shows it. Only the label changes: the\n"
    "rest of the run's run.json stays as it was.\n"
    "\n"
    "  --app-dir DIR   the application folder (default: the recording program's own; installed,\n"
    "                  $XDG_DATA_HOME/kavra-tx9-data, by default ~/.local/share/kavra-tx9-data)\n"
    "\n"
    "Exit status: 0 success, 1 the label could not be written, 2 usage error.\n";

constexpr std::array kOptions = {cli::value("app-dir")};

// --app-dir DIR, else the folder the recording program keeps its runs in.
std::string applicationFolder(const cli::Arguments& args) {
    return app::recorderApplicationFolder(args.value("app-dir"), app::runningProgramFolder());
}

// A text of the user's (a label) on one line of a table: line ends, tabs and other control
// characters written as escapes.
std::string oneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else
            out += c;
    }
    return out;
}

struct Row {
    std::string run, records, power, rpm, label;
};

int runs(const cli::Arguments& args) {
    if (!args.positional().empty())
        throw cli::UsageError("unexpected argument " + numbers::quoted(args.positional().front()));
    const run::RunArchive archive(applicationFolder(args), "");
    const std::vector<run::KeptRun> kept = archive.list();
    if (kept.empty()) {
        std::cout << "no runs kept in " << archive.runsDir().string() << '\n';
        return 0;
    }
    const analysis::Options options;
    const plot::PeakColumn& power = plot::peakColumn("peak_power_W");
    const plot::PeakColumn& powerRpm = plot::peakColumn("peak_power_rpm");
    bool anyUncorrected = false;
    bool anyWarned = false;
    std::vector<Row> rows{{"run", "records", "peak power", "at RPM", "label"}};
    for (const run::KeptRun& k : kept) {
        Row row{oneLine(k.name), "-", "-", "-", ""};
        if (!k.problem.empty()) {
            row.label = "(cannot read: " + oneLine(k.problem) + ")";
            rows.push_back(row);
            continue;
        }
        row.records = std::to_string(k.records);
        std::string noPeak;
        try {
            const analysis::Analysis a = analysis::analyse(analysis::readRunFolder(k.dir), options);
            if (analysis::hasMainPull(a)) {
                std::string marks = std::string(a.corrected ? "" : "*") + (a.warnings.empty() ? "" : "!");
                marks.resize(2, ' ');
                row.power = plot::cellText(power, a) + " " + power.unit + marks;
                row.rpm = plot::cellText(powerRpm, a);
                anyUncorrected = anyUncorrected || !a.corrected;
            } else {
                noPeak = a.warnings.empty() ? "no pull found" : a.warnings.front().text;
            }
            anyWarned = anyWarned || !a.warnings.empty();
        } catch (const std::exception& e) {
            noPeak = e.what();
        }
        row.label = oneLine(k.label);
        if (k.recovered)
            row.label += row.label.empty() ? "[recovered]" : " [recovered]";
        if (!noPeak.empty())
            row.label += (row.label.empty() ? "(no peak: " : " (no peak: ") + oneLine(noPeak) + ")";
        rows.push_back(row);
    }
    std::size_t width[4] = {};
    for (const Row& r : rows) {
        width[0] = std::max(width[0], r.run.size());
        width[1] = std::max(width[1], r.records.size());
        width[2] = std::max(width[2], plot::displayWidth(r.power));
        width[3] = std::max(width[3], r.rpm.size());
    }
    auto left = [](const std::string& s, std::size_t w) {
        return s + std::string(w - s.size(), ' ');
    };
    auto right = [](const std::string& s, std::size_t w) {
        return std::string(w - plot::displayWidth(s), ' ') + s;
    };
    for (const Row& r : rows) {
        std::string line = left(r.run, width[0]) + "  " + right(r.records, width[1]) + "  " +
                           right(r.power, width[2]) + "  " + right(r.rpm, width[3]) + "  " +
                           r.label;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        std::cout << line << '\n';
    }
    std::cout << "\npeak power: " << analysis::methodText(options)
              << ", rundown losses added from the coast-down";
    if (anyUncorrected)
        std::cout << " (* a run without a usable coast-down: not corrected)";
    std::cout << '\n';
    if (anyWarned)
        std::cout << "! a run whose figures carry warnings: tx9 analyse RUN gives them\n";
    std::cout.flush();
    return std::cout ? 0 : 1;
}

int label(const cli::Arguments& args) {
    if (args.positional().size() != 2)
        throw cli::UsageError("a run and the label's text are needed");
    const fs::path dir = keptRunFolder(args.positional()[0], applicationFolder(args));
    run::setRunText(dir, "label", args.positional()[1]);
    return 0;
}

} // namespace

fs::path keptRunFolder(const std::string& runText, const std::string& appDir) {
    std::error_code ec;
    if (fs::is_directory(runText, ec))
        return runText;
    // A bare name as tx9 runs shows it; anything with a separator is a path and was not found.
    if (!runText.empty() && runText.find('/') == std::string::npos && runText[0] != '.') {
        fs::path named = fs::path(appDir) / run::kRunsFolderName / runText;
        if (fs::is_directory(named, ec))
            return named;
    }
    throw run::ArchiveError("no kept run " + runText + " (a run folder, or the name of one in " +
                            (fs::path(appDir) / run::kRunsFolderName).string() + ")");
}

int runsCommand(int argc, char** argv) {
    return cli::run({"tx9 runs", kRunsUsage, kOptions}, argc, argv, std::cout, std::cerr, runs);
}

int labelCommand(int argc, char** argv) {
    return cli::run({"tx9 label", kLabelUsage, kOptions}, argc, argv, std::cout, std::cerr, label);
}

} // namespace tx9
