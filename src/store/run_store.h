#pragma once

#include "catalogue/run_row.h"
#include "store/store_address.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace store {

// A run as the store lists it: its catalogue row as the newest run.json of the run says (the
// newest edit of any bench shown), which bench kept it, and how many run.json versions the store
// holds of it (every bench's edits).
struct StoredRun {
    catalogue::RunRow row;
    std::string bench;
    int versions = 0;
};

enum class PushOutcome {
    Added,       // the run was not in the store
    TextsAdded,  // it was; its run.json as this bench has it now is kept as one more version
    Unchanged,   // the store held it exactly so: nothing changed
};

enum class PullOutcome {
    Taken,        // written into the runs folder
    AlreadyHere,  // a folder of the same run is there: nothing written
};

// A shared store of kept runs in a PostgreSQL database: each run's Temp.dat and save.csv once,
// its run.json as every bench sent it (so two benches' edits both stay; the newest is shown),
// each with the run's catalogue row (catalogue/run_row.h), which its listings filter and sort
// with the catalogue's own query. A run is known by its identity, so sending it twice changes
// nothing, and a copied folder is the same run.
//
// Every statement is sent with its values bound, never pasted into its text. Sends of one run
// take turns (a lock of the run's identity held for the send's transaction), so two benches
// sending at once neither double nor lose a version. Throws StoreError naming what failed;
// RunRefused for a run that could never be sent.
class RunStore {
public:
    // Connects (giving up after `connectTimeoutSeconds` unless the address says otherwise) and
    // makes the store's tables when they are not there. `bench` names this machine in the store.
    RunStore(const StoreAddress& address, std::string bench, int connectTimeoutSeconds = 10);
    ~RunStore();
    RunStore(const RunStore&) = delete;
    RunStore& operator=(const RunStore&) = delete;

    // Sends the kept run in `runDir` (its run.json, Temp.dat and save.csv when there) with its
    // catalogue row, analysed here when its run.json keeps no current figures.
    PushOutcome push(const std::filesystem::path& runDir);
    // The runs the query selects, in its order.
    std::vector<StoredRun> list(const catalogue::RunQuery& query = {});
    // Writes the run `id` into `runsDir` as a kept run folder of its name (crash-safe, like a run
    // kept by the recorder: written aside, made durable, renamed into place), with the newest
    // run.json; byte for byte the files the bench sent. A folder of that name holding another
    // run is left alone and the run is written beside it under its name and identity's start.
    PullOutcome pull(const std::string& id, const std::filesystem::path& runsDir);

private:
    struct Connection;
    std::unique_ptr<Connection> m_db;
    std::string m_bench;
};

// The identity of a run in its run.json; throws RunRefused when it has none.
std::string runIdentity(const std::filesystem::path& runDir);

// This machine's name, the default bench name.
std::string thisBench();

} // namespace store
