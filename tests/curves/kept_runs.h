#pragma once
// Application folders with kept runs for the curves window's tests: simulated bench runs
// recorded through the program's own receiving side, kept as the archive keeps them.

#include "run/run_archive.h"
#include "support/ended_run.h"
#include "support/simulated_run.h"
#include "support/temp_folder.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

namespace curvestest {

namespace fs = std::filesystem;

// A run record as the recording program has it when the run ended, started at `start`.
inline run::RunRecord record(std::chrono::system_clock::time_point start, double seconds = 45) {
    return tx9test::endedRun(start, std::chrono::seconds(static_cast<long>(seconds)));
}

inline std::chrono::system_clock::time_point at(int minute) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'798'000'000 + 60 * minute));
}

// Records a simulated run into `appDir` (Temp.dat and save.csv) and keeps it in runs/, as the
// recording program does at Stop; returns the kept folder.
inline fs::path keepSimulatedRun(const fs::path& appDir, const sim::SimulatorParams& params,
                                 std::chrono::system_clock::time_point start) {
    tx9test::recordSimulatedRun(params, appDir);
    run::RunArchive archive(appDir, "2.0.0");
    return archive.keep(record(start));
}

inline sim::SimulatorParams hotterMotor() {
    sim::SimulatorParams p;
    p.dyno.kv = 1150;
    p.dyno.windingResistance = 0.04;
    p.seed = 2;
    return p;
}

// Every file under `dir` and its bytes.
inline std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file())
            files[fs::relative(e.path(), dir).string()] = tx9test::readFile(e.path());
    return files;
}

} // namespace curvestest
