// What keeping a run costs the recorder more with the run catalogue: a run kept into an archive of
// 10,000 catalogued runs as the recording program keeps it (RunArchive::keep), beside the same
// keep followed by its entry in the catalogue through the recording program's kept handler, the
// entry alone, and the entry by a program that opens and closes the catalogue for it. The run
// is a 30 s run log of 1,500 records.
#include "catalogue/catalogue.h"

#include "run/run_archive.h"
#include "run/run_files.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr int kCatalogued = 10000;

std::string runLog() {
    std::string log;
    for (int i = 0; i < 1500; ++i)
        log += std::to_string(i * 0.02) + ",12.5,3.2," + std::to_string(1000 + 10 * i) + "\r\n";
    return log;
}

run::RunRecord record(int n) {
    run::RunRecord r;
    r.start = std::chrono::system_clock::time_point(std::chrono::seconds(1'798'000'000 + n));
    r.stop = r.start + std::chrono::seconds(30);
    r.port = 3;
    r.device = "/dev/ttyUSB0";
    r.lineSettings = "115200,N,8,1";
    r.settings = {"50", "500", "1500", "2000", "20"};
    r.status = "Now Ready";
    return r;
}

// An application folder whose archive holds kCatalogued runs, all in its catalogue.
struct Archive {
    Archive() {
        tx9test::writeFile(folder.path() / run::kRunLogName, runLog());
        run::RunArchive archive(folder.path(), "bench");
        const fs::path first = archive.keep(record(0));
        // The copies share the first run's log (hard links): 10,000 runs in little room.
        for (int i = 1; i < kCatalogued; ++i) {
            const fs::path copy = folder.path() / "runs" / ("copy-" + std::to_string(i));
            fs::create_directory(copy);
            fs::create_hard_link(first / run::kRunLogName, copy / run::kRunLogName);
            fs::copy_file(first / run::kRunJsonName, copy / run::kRunJsonName);
        }
        catalogue::Catalogue(folder.path()).update();
    }
    tx9test::TempFolder folder;
    int kept = 0;
};

Archive& archive() {
    static Archive a;
    return a;
}

void BM_KeepRun(benchmark::State& state) {
    Archive& a = archive();
    run::RunArchive keeper(a.folder.path(), "bench");
    for (auto _ : state)
        benchmark::DoNotOptimize(keeper.keep(record(++a.kept)));
}
BENCHMARK(BM_KeepRun)->Unit(benchmark::kMillisecond)->Iterations(30);

// As the recording program does: its handler, with the catalogue it holds open.
void BM_KeepRunAndEnterItInTheCatalogue(benchmark::State& state) {
    Archive& a = archive();
    run::RunArchive keeper(a.folder.path(), "bench");
    std::ostringstream notes;
    const auto enter = catalogue::keptRunRecorder(a.folder.path(), notes);
    for (auto _ : state)
        enter(keeper.keep(record(++a.kept)));
}
BENCHMARK(BM_KeepRunAndEnterItInTheCatalogue)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_EnterAKeptRunInTheCatalogue(benchmark::State& state) {
    Archive& a = archive();
    const fs::path kept = run::RunArchive(a.folder.path(), "bench").keep(record(++a.kept));
    std::ostringstream notes;
    const auto enter = catalogue::keptRunRecorder(a.folder.path(), notes);
    for (auto _ : state)
        enter(kept);
}
BENCHMARK(BM_EnterAKeptRunInTheCatalogue)->Unit(benchmark::kMillisecond);

// A program that opens the catalogue for one entry and closes it (tx9 label, tx9 tag).
void BM_OpenEnterAndClose(benchmark::State& state) {
    Archive& a = archive();
    const fs::path kept = run::RunArchive(a.folder.path(), "bench").keep(record(++a.kept));
    for (auto _ : state)
        benchmark::DoNotOptimize(
            catalogue::recordKeptRun(a.folder.path(), kept, catalogue::kRecorderBusyTimeout));
}
BENCHMARK(BM_OpenEnterAndClose)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
