// tx9 export --radius X --weight X --neutral TEXT --full TEXT [--log FILE] [--out FILE]: the run
// report of a run log whose Stop did not write one.

#include "tx9_command.h"

#include "cli/option_reader.h"
#include "numbers/number_error.h"
#include "numbers/number_text.h"
#include "run/report_export.h"
#include "run/run_files.h"
#include "window/headless_window.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <utility>

namespace tx9 {

namespace {

const char* const kUsage =
    "usage: tx9 export --radius X --weight X --neutral TEXT --full TEXT [--log FILE] [--out FILE]\n"
    "\n"
    "Writes the run report of a run log, as Stop does: for a run whose Stop failed, for example\n"
    "because no settings frame arrived and the flywheel radius and weight were unknown.\n"
    "\n"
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
                                 cli::value("full"),   cli::value("log"),    cli::value("out")};

// Makes the report's bytes durable before the rename puts it in place of the old one.
void syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw run::RunFileError("cannot open " + path + ": " + std::strerror(errno));
    const bool synced = ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!synced)
        throw run::RunFileError("cannot write " + path + " to disk: " + std::strerror(error));
}

int exportReport(const cli::Arguments& args) {
    if (!args.positional().empty())
        throw cli::UsageError("unexpected argument \"" + args.positional().front() + "\"");
    const std::string radius = args.required("radius");
    const std::string weight = args.required("weight");
    const std::string neutral = args.required("neutral");
    const std::string full = args.required("full");
    const std::string log = args.value("log").value_or("./Temp.dat");
    const std::string out = args.value("out").value_or("./save.csv");
    const std::string partial = out + ".partial";

    window::HeadlessWindow window(userDecimalSeparator());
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

    run::RunFiles files("");
    try {
        run::exportReport(window, files, log, partial);
        syncFile(partial);
        if (std::rename(partial.c_str(), out.c_str()) != 0)
            throw run::RunFileError("cannot rename " + partial + " to " + out + ": " +
                                    std::strerror(errno));
    } catch (const std::exception& e) {
        files.closeAll();
        ::unlink(partial.c_str());
        std::cerr << "tx9 export: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int exportCommand(int argc, char** argv) {
    return cli::run({"tx9 export", kUsage, kOptions}, argc, argv, std::cout, std::cerr,
                    exportReport);
}

} // namespace tx9
