// kavra-tx9-curves: the curves of the recorded runs, the live run as it is recorded, runs side
// by side.

#include "app_folder/app_folder.h"
#include "cli/option_reader.h"
#include "curves/curves_window.h"
#include "run/run_archive.h"
#include "store/run_store.h"

#include <QApplication>
#include <QIcon>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <iostream>

namespace {

constexpr const char* kProgram = "kavra-tx9-curves";
constexpr const char* kUsage =
    "usage: kavra-tx9-curves [--app-dir DIR | --store ADDRESS] [RUN...]\n"
    "\n"
    "Shows the runs the recording program kept in DIR/runs (newest first), follows the run\n"
    "being recorded (the entry \"Live\"), and draws torque and output power against speed (or\n"
    "time) for the checked runs. Each RUN, a run folder or a save.csv, is added to the list and\n"
    "checked; runs dropped on the window are added the same way.\n"
    "\n"
    "  --app-dir DIR   the application folder (default: the recording program's own)\n"
    "  --store ADDRESS the runs of the shared store of a lab's benches (tx9 push --help): taken\n"
    "                  into a folder of the user's cache (~/.cache/kavra-tx9-curves/), runs\n"
    "                  already there kept; a text edited there stays in that copy until\n"
    "                  tx9 push --app-dir FOLDER sends it\n"
    "  --help          this text\n"
    "  --version       the program's version\n"
    "\n"
    "Keys: Ctrl+O open a run, Ctrl+S export (PNG, SVG, PDF, CSV), Ctrl+C copy the picture,\n"
    "F5 read the runs again, Delete move a run to the trash, Ctrl+0 fit, Ctrl+Q quit.\n";

// Both options take a value. --help and --version are not in this table, yet main() gets them from
// the same parsed arguments.
constexpr std::array kOptions = {cli::value("app-dir"), cli::value("store")};

// The folder of the user's cache that holds the runs taken from the store at `address`: one per
// store, named by the address's hash.
std::filesystem::path storeFolder(const std::string& address) {
    // The XDG rules ask for an absolute path here, so an empty or relative XDG_CACHE_HOME is
    // passed over for HOME/.cache. With HOME unset as well, the base becomes .cache under the
    // current directory.
    const char* cache = std::getenv("XDG_CACHE_HOME");
    const char* home = std::getenv("HOME");
    std::filesystem::path base = cache != nullptr && cache[0] == '/'
                                     ? std::filesystem::path(cache)
                                     : std::filesystem::path(home != nullptr ? home : ".") / ".cache";
    // "store-" and 16 hex digits make 22 characters, 23 with the terminator, so 32 bytes hold the
    // name whole.
    char name[32];
    // The address is hashed exactly as it was typed: two spellings of one store lead to two
    // folders, each with its own copies of the runs.
    std::snprintf(name, sizeof name, "store-%016zx", std::hash<std::string>{}(address));
    return base / kProgram / name;
}

// Takes every run of the store that the folder lacks; returns the folder, an application folder
// of those runs.
std::string takeStoreRuns(const std::string& address) {
    const std::filesystem::path folder = storeFolder(address);
    // An exception from the store leaves through main()'s catch, which prints it and exits with 1
    // before any window exists.
    store::RunStore db(store::StoreAddress(address), store::thisBench());
    int taken = 0;
    // Only a pull that reports Taken is counted. Any other outcome is passed over without a
    // message and the loop goes on to the next run.
    for (const store::StoredRun& stored : db.list())
        if (db.pull(stored.row.uuid, folder / run::kRunsFolderName) == store::PullOutcome::Taken)
            ++taken;
    std::cerr << kProgram << ": " << taken << " run" << (taken == 1 ? "" : "s")
              << " taken from the store into " << folder.string() << '\n';
    return folder.string();
}

} // namespace

int main(int argc, char** argv) {
    cli::Arguments args;
    // The command line is settled before QApplication is constructed, so a usage error, --help and
    // --version work without a display.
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
        // Both options decide the one application folder the window reads, so neither could win
        // quietly over the other.
        if (args.has("store") && args.has("app-dir"))
            return cli::reportUsageError(kProgram, "--app-dir and --store cannot be given together",
                                         std::cerr);
        // The runs are pulled here, on the main thread, so the window opens only after the whole
        // store has been gone through.
        if (const auto address = args.value("store"))
            appDir = takeStoreRuns(*address);
        else
            appDir = app::recorderApplicationFolder(args.value("app-dir"), app::runningProgramFolder());
    } catch (const std::exception& e) {
        std::cerr << kProgram << ": " << e.what() << '\n';
        return 1;
    }
    // Qt needs the application object before any widget or icon is made, so everything below
    // depends on this line coming first.
    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kProgram));
    QGuiApplication::setDesktopFileName(QStringLiteral("com.kavra.TX9Curves"));
    // The desktop theme's icon is preferred; the one in the program's resources serves when the
    // theme has none of that name.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("kavra-tx9-data"),
                                                 QIcon(QStringLiteral(":/kavra-tx9-data.svg"))));
    curves::CurvesWindow window(appDir);
    // Relative arguments are resolved against the current directory now, so the window holds paths
    // that no longer depend on it.
    for (const std::string& run : args.positional())
        window.addRun(std::filesystem::absolute(run));
    window.show();
    return QApplication::exec();
}
