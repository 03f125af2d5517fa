// Keeping the longest run the controller can time (555,008 records): the copy of Temp.dat and
// save.csv into the run archive with run.json, made durable and renamed into place, as the end of
// every run does it; and the next Start's check that a run log is already kept, against a kept
// twin of the same size (the check's worst case: every byte compared). Reported against a plain
// copy of the same bytes, the floor any keep stands on.

#include "longest_run.h"

#include "run/run_archive.h"
#include "support/ended_run.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

run::RunRecord endedRun() {
    return tx9test::endedRun(std::chrono::system_clock::now(), {}, benchrun::longestRunSettings());
}

void BM_KeepLongestRun(benchmark::State& state) {
    const fs::path folder = benchrun::longestRunFolder().folder();
    run::RunArchive archive(folder, "bench");
    for (auto _ : state) {
        const fs::path kept = archive.keep(endedRun());
        state.PauseTiming();
        fs::remove_all(kept);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(fs::file_size(folder / "Temp.dat") +
                                                      fs::file_size(folder / "save.csv")));
}
BENCHMARK(BM_KeepLongestRun)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainCopyOfTheSameFiles(benchmark::State& state) {
    const fs::path folder = benchrun::longestRunFolder().folder();
    const fs::path copy = folder / "plain";
    for (auto _ : state) {
        fs::create_directory(copy);
        fs::copy_file(folder / "Temp.dat", copy / "Temp.dat");
        fs::copy_file(folder / "save.csv", copy / "save.csv");
        state.PauseTiming();
        fs::remove_all(copy);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlainCopyOfTheSameFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartChecksAKeptTwin(benchmark::State& state) {
    const fs::path folder = benchrun::longestRunFolder().folder();
    run::RunArchive archive(folder, "bench");
    fs::remove_all(archive.runsDir());
    archive.keep(endedRun());
    for (auto _ : state) {
        state.PauseTiming();
        archive.runStarted(endedRun());
        state.ResumeTiming();
        // The note and a run log that a kept run holds: compared to the last byte, nothing kept.
        if (archive.recoverKilledRun())
            state.SkipWithError("a kept run log was kept again");
    }
    fs::remove_all(archive.runsDir());
}
BENCHMARK(BM_StartChecksAKeptTwin)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
