// tx9 export --radius X --weight X --neutral TEXT --full TEXT [--log FILE] [--out FILE], or
// tx9 export --run RUN [...]: the run report of a run log whose Stop did not write one.

#include "tx9_command.h"
#include "numbers/quoted.h"

#include "cli/option_reader.h"
#include "numbers/number_error.h"
#include "numbers/number_text.h"
#include "run/report_export.h"
#include "run/run_archive.h"
#include "run/run_files.h"
#include "vocabulary/headless_window.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>

namespace tx9 {

namespace {

const char* const kUsage =
    "usage: tx9 export --radius X --weight X --neutral TEXT --full TEXT [--log FILE] [--out FILE]\n"
    "       tx9 export --run RUN [--radius X] [--weight X] [--neutral TEXT] [--full TEXT]\n"
    "                  [--out FILE]\n"
    "\n"
    "Writes the run report of a run log, as Stop does: for a run whose Stop failed, for example\n"
    "because no settings frame arrived and the flywheel radius and weight were unknown.\n"
    "\n"
    "  --run RUN       a kept run (a run folder, or the name of one in ./runs/): its Temp.dat,\n"
    "                  and the settings of its run.json for what is not given; the report goes\n"
    "                  into the run's folder as save.csv unless --out says otherwise, and a\n"
    "                  report the run has already is never replaced\n"
    "  --radius X      flywheel radius, millimetres\n"
    "  --weight X      flywheel weight, grams\n"
    "  --neutral TEXT  speed controller neutral timing, copied into the report as it is\n"
    "  --full TEXT     speed controller full throttle timing, copied into the report as it is\n"
    "  --log FILE      the run log to read (default: ./Temp.dat)\n"
    "  --out FILE      the run report to write (default: ./save.csv)\n"
    "\n"
    "The radius and the weight are read like the window's fields, with the decimal separator of\n"
    "LC_NUMERIC. The report is written beside FILE as FILE.partial and renamed to FILE only when\n"
    "it is complete, so a failed export leaves an existing report as it was. Exit status: 0\n"
    "success, 1 the export failed (the reason on standard error), 2 usage error.\n";

constexpr std::array kOptions = {cli::value("radius"), cli::value("weight"), cli::value("neutral"),
                                 cli::value("full"),   cli::value("log"),    cli::value("out"),
                                 cli::value("run")};

// What the export works on: the four settings texts, the run log and the report to write.
struct ExportJob {
    // The order is part of the contract: jobOf fills the members by position and exportReport
    // unpacks them by position. As all six are strings, swapping two would still compile.
    std::string radius, weight, neutral, full, log, out;
};

// A number of run.json's settings as the user's separator reads it: the window that kept it may
// have shown "," or ".".
std::string withSeparator(std::string text, const std::string& separator) {
    // With "," as the separator "12.5" becomes "12,5", and with "." the reverse. The separator
    // must not be empty when the text holds either sign, since its first character is used.
    for (char& c : text)
        if (c == '.' || c == ',')
            c = separator.front();
    return text;
}

ExportJob jobOf(const cli::Arguments& args, const std::string& separator) {
    const std::optional<std::string> runText = args.value("run");
    // Without --run nothing can supply the four settings, so all are required; only the two paths
    // have defaults, in the current folder.
    if (!runText)
        return {args.required("radius"),
                args.required("weight"),
                args.required("neutral"),
                args.required("full"),
                args.value("log").value_or("./Temp.dat"),
                args.value("out").value_or("./save.csv")};
    if (args.value("log"))
        throw cli::UsageError("--log and --run both name the run log; give one");
    // The "." makes a bare name mean a run in ./runs/, not in the application folder that other
    // commands use.
    const std::filesystem::path dir = keptRunFolder(*runText, ".");
    const run::KeptRun kept = run::readKeptRun(dir);
    // readKeptRun reports an unreadable run in this text; it becomes an exception here, before the
    // settings are looked at.
    if (!kept.problem.empty())
        throw run::ArchiveError(kept.problem);
    // The command line wins over run.json. What the user typed is returned untouched, as it
    // already follows the user's separator; only a number from run.json is converted. The timing
    // texts pass unchanged, so a point or comma in them survives.
    auto setting = [&](const char* name, const std::string& fromRun, bool number) {
        if (const std::optional<std::string> given = args.value(name))
            return *given;
        // A single space counts as not set, just like an empty text.
        if (fromRun.empty() || fromRun == " ")
            throw cli::UsageError((dir / run::kRunJsonName).string() + " holds no " + name +
                                  " (no settings frame arrived during the run): give --" + name);
        return number ? withSeparator(fromRun, separator) : fromRun;
    };
    ExportJob job{setting("radius", kept.settings.radius, true),
                  setting("weight", kept.settings.weight, true),
                  setting("neutral", kept.settings.neutral, false),
                  setting("full", kept.settings.full, false),
                  (dir / run::kRunLogName).string(),
                  args.value("out").value_or((dir / run::kRunReportName).string())};
    std::error_code ec;
    // Applies only to the default name inside the run's folder; a file named with --out may be
    // replaced by the rename at the end.
    if (!args.value("out") && std::filesystem::exists(job.out, ec))
        throw run::ArchiveError(job.out + " exists: the report of a kept run is never replaced; "
                                          "give --out FILE for another one");
    return job;
}

// Makes the report's bytes durable before the rename puts it in place of the old one.
void syncFile(const std::string& path) {
    // Reading access is enough, because fsync acts on the file's data and not on what this
    // descriptor wrote.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw run::RunFileError("cannot open " + path + ": " + std::strerror(errno));
    const bool synced = ::fsync(fd) == 0;
    // Saved before close, which may set errno itself and so hide the reason fsync failed.
    const int error = errno;
    ::close(fd);
    if (!synced)
        throw run::RunFileError("cannot write " + path + " to disk: " + std::strerror(error));
}

int exportReport(const cli::Arguments& args) {
    if (!args.positional().empty())
        throw cli::UsageError("unexpected argument " + numbers::quoted(args.positional().front()));
    // The report is made from a window's fields, so a window without a display carries the four
    // settings. It also fixes the decimal separator that the conversion and the check below both
    // use.
    window::HeadlessWindow window(userDecimalSeparator());
    const auto [radius, weight, neutral, full, log, out] = jobOf(args, window.decimalSeparator());
    // In the same folder as the target and so normally on the same file system, which rename
    // needs: it cannot move a file to another one.
    const std::string partial = out + ".partial";

    // A trial reading whose result is thrown away; the fields below receive the text itself. It
    // runs before any file is written and lets the message name the option at fault. A bad number
    // ends with status 1, not as a usage error.
    for (const auto& [name, text] :
         {std::pair{"--radius", radius}, std::pair{"--weight", weight}}) {
        try {
            numbers::readFieldDecimal(text, window.decimalSeparator());
        } catch (const numbers::NumberError& e) {
            // The reading's own words: not a number, or a number beyond the exact decimal.
            std::cerr << "tx9 export: " << name << " " << e.what() << " (decimal separator \""
                      << window.decimalSeparator() << "\")\n";
            return 1;
        }
    }
    window.setFieldText(window::kFieldRadius, radius);
    window.setFieldText(window::kFieldWeight, weight);
    window.setFieldText(window::kFieldNeutral, neutral);
    window.setFieldText(window::kFieldFull, full);

    // Declared outside the try block so that the handler can still close what the export left
    // open.
    run::RunFiles files("");
    try {
        run::exportReport(window, files, log, partial);
        // The order keeps the old report until the new one is complete: write the partial file,
        // force it to disk, then rename. Renaming before the sync could leave an empty or cut-off
        // report in place of the old one after a power loss.
        syncFile(partial);
        if (std::rename(partial.c_str(), out.c_str()) != 0)
            throw run::RunFileError("cannot rename " + partial + " to " + out + ": " +
                                    std::strerror(errno));
    } catch (const std::exception& e) {
        // Closed first, so that nothing still writes to the partial file when it is removed. The
        // result of unlink is ignored, since the failure may have come before the file existed.
        // The target is untouched, because the rename is the last step that can fail.
        files.closeAll();
        ::unlink(partial.c_str());
        std::cerr << "tx9 export: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

// Errors thrown by jobOf, such as a missing setting or an existing report, arise outside
// exportReport's try block and so pass on to cli::run.
int exportCommand(int argc, char** argv) {
    return cli::run({"tx9 export", kUsage, kOptions}, argc, argv, std::cout, std::cerr,
                    exportReport);
}

} // namespace tx9
