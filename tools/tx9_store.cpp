// tx9 push, tx9 pull and tx9 runs --store: kept runs sent to a shared store of a lab's benches,
// taken from it, and listed from it.

#include "numbers/quoted.h"
#include "tx9_command.h"

#include "app_folder/app_folder.h"
#include "cli/option_reader.h"
#include "run/run_archive.h"
#include "store/run_store.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

namespace tx9 {

namespace fs = std::filesystem;

namespace {

const char* const kPushUsage =
    "usage: tx9 push [RUN]... --store ADDRESS [--bench NAME] [--app-dir DIR]\n"
    "\n"
    "Sends kept runs (each its run.json, Temp.dat and save.csv) to the shared store, a\n"
    "PostgreSQL database; without RUN every run kept in DIR/runs/. RUN is a run folder, or the\n"
    "name of one in DIR/runs/ as tx9 runs shows it. A run is known by its identity: sending it\n"
    "again changes nothing, and a run whose texts were edited (here or on another bench) is kept\n"
    "in the store with every bench's edits, the newest shown.\n"
    "\n"
    "  --store ADDRESS  the store: postgresql://USER@HOST[:PORT]/DATABASE or a keyword string\n"
    "                   (\"host=lab dbname=dyno\"). It holds no password: PostgreSQL's own\n"
    "                   ~/.pgpass or the PGPASSWORD environment gives it; TLS as the server\n"
    "                   offers it\n"
    "  --bench NAME     this bench's name in the store (default: the machine's name)\n"
    "  --app-dir DIR    the application folder (default: the recording program's own)\n"
    "\n"
    "Exit status: 0 every run sent, 1 a run could not be sent (each reason on standard error),\n"
    "2 usage error.\n";

const char* const kPullUsage =
    "usage: tx9 pull [ID]... --store ADDRESS [--app-dir DIR]\n"
    "\n"
    "Takes runs from the shared store into DIR/runs/, each a kept run folder as the recording\n"
    "program leaves it (byte for byte the files sent, with the newest run.json); without ID\n"
    "every run of the store. ID is a run's identity as tx9 runs --store --json shows it. A run\n"
    "already in DIR/runs/ is left as it is.\n"
    "\n"
    "  --store ADDRESS  the store (see tx9 push --help)\n"
    "  --app-dir DIR    the application folder (default: the recording program's own)\n"
    "\n"
    "Exit status: 0 success, 1 a run could not be taken, 2 usage error.\n";

// The names here must match the strings that push, addressOf and applicationFolder look up. The
// array length is deduced from the initialiser, so adding an option needs no count changed.
constexpr std::array kPushOptions = {cli::value("store"), cli::value("bench"), cli::value("app-dir")};
// There is no bench option here, so pull opens the store under the machine's own bench name.
constexpr std::array kPullOptions = {cli::value("store"), cli::value("app-dir")};

std::string applicationFolder(const cli::Arguments& args) {
    return app::recorderApplicationFolder(args.value("app-dir"), app::runningProgramFolder());
}

// Turns an address that StoreAddress rejects into a UsageError, so a mistyped --store is reported
// as a mistake in the command line and not as a failure of the store. Both commands call it first,
// before they look at folders or open the store.
store::StoreAddress addressOf(const cli::Arguments& args) {
    try {
        return store::StoreAddress(args.required("store"));
    } catch (const store::StoreError& e) {
        throw cli::UsageError(e.what());
    }
}

int push(const cli::Arguments& args) {
    const store::StoreAddress address = addressOf(args);
    const std::string appDir = applicationFolder(args);
    // The folders are gathered in full before the store is opened, so an argument that
    // keptRunFolder rejects by throwing stops the command with nothing sent.
    std::vector<fs::path> dirs;
    if (args.positional().empty()) {
        for (const run::KeptRun& kept : run::RunArchive(appDir, "").list())
            dirs.push_back(kept.dir);
    } else {
        for (const std::string& text : args.positional())
            dirs.push_back(keptRunFolder(text, appDir));
    }
    // value_or evaluates its argument in either case, so thisBench() runs even when --bench is
    // given.
    store::RunStore db(address, args.value("bench").value_or(store::thisBench()));
    int failed = 0;
    int added = 0;
    int unchanged = 0;
    for (const fs::path& dir : dirs) {
        // The try sits inside the loop so that one refused run is reported and counted while the
        // rest are still sent. Only RunRefused is handled this way; another exception leaves push
        // at once, without the summary line.
        try {
            switch (db.push(dir)) {
            case store::PushOutcome::Added: ++added; break;
            // Named on its own line and left out of both counters, so the summary's numbers can
            // add up to less than the runs handled.
            case store::PushOutcome::TextsAdded:
                std::cout << "updated " << dir.filename().string() << '\n';
                break;
            case store::PushOutcome::Unchanged: ++unchanged; break;
            }
        } catch (const store::RunRefused& e) {
            std::cerr << "tx9 push: " << e.what() << '\n';
            ++failed;
        }
    }
    // With five runs, two new, one with edited texts, one unchanged and one refused, this prints
    // "sent 2 new runs, 1 already in the store, 1 refused" and push returns 1. The refused part is
    // left out when the count is zero.
    std::cout << "sent " << added << " new run" << (added == 1 ? "" : "s") << ", " << unchanged
              << " already in the store" << (failed ? ", " + std::to_string(failed) + " refused" : "")
              << '\n';
    return failed == 0 ? 0 : 1;
}

int pull(const cli::Arguments& args) {
    const store::StoreAddress address = addressOf(args);
    const fs::path runsDir = fs::path(applicationFolder(args)) / run::kRunsFolderName;
    store::RunStore db(address, store::thisBench());
    // A copy, because the list is filled from the store when no ID was given. An empty store then
    // leaves it empty, and the command reports 0 runs taken and succeeds.
    std::vector<std::string> ids = args.positional();
    if (ids.empty()) {
        for (const store::StoredRun& stored : db.list({}))
            ids.push_back(stored.row.uuid);
    }
    int taken = 0;
    int here = 0;
    for (const std::string& id : ids) {
        // An outcome other than Taken counts as already there. An exception from db.pull ends the
        // loop, so later IDs are not tried and no summary is printed.
        if (db.pull(id, runsDir) == store::PullOutcome::Taken)
            ++taken;
        else
            ++here;
    }
    std::cout << "took " << taken << " run" << (taken == 1 ? "" : "s") << " into "
              << runsDir.string() << ", " << here << " already there\n";
    return 0;
}

} // namespace

std::vector<catalogue::RunRow> storeRows(const std::string& address, const catalogue::RunQuery& query) {
    // The lambda lets the address be built inside a try and still live on for the store opened
    // below.
    store::StoreAddress where = [&] {
        try {
            return store::StoreAddress(address);
        } catch (const store::StoreError& e) {
            throw cli::UsageError(e.what());
        }
    }();
    store::RunStore db(where, store::thisBench());
    std::vector<catalogue::RunRow> rows;
    // The reference is not const so that each row can be moved out instead of copied; the order of
    // db.list is kept.
    for (store::StoredRun& stored : db.list(query))
        rows.push_back(std::move(stored.row));
    return rows;
}

int pushCommand(int argc, char** argv) {
    return cli::run({"tx9 push", kPushUsage, kPushOptions}, argc, argv, std::cout, std::cerr, push);
}

int pullCommand(int argc, char** argv) {
    return cli::run({"tx9 pull", kPullUsage, kPullOptions}, argc, argv, std::cout, std::cerr, pull);
}

} // namespace tx9
