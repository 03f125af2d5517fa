// kavra-tx9-curves: the curves of the recorded runs, the live run as it is recorded, runs side
// by side.

#include "app_folder/app_folder.h"
#include "cli/option_reader.h"
#include "curves/curves_window.h"

#include <QApplication>
#include <QIcon>

#include <array>
#include <filesystem>
#include <iostream>

namespace {

constexpr const char* kProgram = "kavra-tx9-curves";
constexpr const char* kUsage =
    "usage: kavra-tx9-curves [--app-dir DIR] [RUN...]\n"
    "\n"
    "Shows the runs the recording program kept in DIR/runs (newest first), follows the run\n"
    "being recorded (the entry \"Live\"), and draws torque and output power against speed (or\n"
    "time) for the checked runs. Each RUN, a run folder or a save.csv, is added to the list and\n"
    "checked; runs dropped on the window are added the same way.\n"
    "\n"
    "  --app-dir DIR   the application folder (default: the recording program's own)\n"
    "  --help          this text\n"
    "  --version       the program's version\n"
    "\n"
    "Keys: Ctrl+O open a run, Ctrl+S export (PNG, SVG, PDF, CSV), Ctrl+C copy the picture,\n"
    "F5 read the runs again, Delete move a run to the trash, Ctrl+0 fit, Ctrl+Q quit.\n";

constexpr std::array kOptions = {cli::value("app-dir")};

} // namespace

int main(int argc, char** argv) {
    cli::Arguments args;
    try {
        args = cli::read(argc, argv, kOptions);
    } catch (const cli::UsageError& e) {
        return cli::reportUsageError(kProgram, e.what(), std::cerr);
    }
    if (args.help()) {
        std::cout << kUsage;
        return 0;
    }
    if (args.version()) {
        cli::printVersion(kProgram, std::cout);
        return 0;
    }
    std::string appDir;
    try {
        appDir = app::recorderApplicationFolder(args.value("app-dir"), app::runningProgramFolder());
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kProgram));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kavra.TX9Curves"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kavra-tx9-data"),
                                                 QIcon(QStringLiteral(":/kavra-tx9-data.svg"))));
    curves::CurvesWindow window(appDir);
    for (const std::string& run : args.positional())
        window.addRun(std::filesystem::absolute(run));
    window.show();
    return QApplication::exec();
}
