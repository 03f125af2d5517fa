#pragma once
// The record of a run as the recording program has it when the run ended, for the tests and
// benchmarks that keep runs in an archive of their own making.

#include "run/run_archive.h"

#include <chrono>
#include <utility>

namespace tx9test {

// A run that ended at Stop with its report written ("Now Ready"), on port 3 (/dev/ttyUSB0) at
// 115200,N,8,1: started at `start`, stopped `length` later, the window's fields showing
// `settings` when it ended.
inline run::RunRecord endedRun(std::chrono::system_clock::time_point start,
                               std::chrono::seconds length,
                               run::RunSettings settings = {"50", "500", "1500", "2000", "20"}) {
    run::RunRecord r;
    r.start = start;
    r.stop = start + length;
    r.port = 3;
    r.device = "/dev/ttyUSB0";
    r.lineSettings = "115200,N,8,1";
    r.settings = std::move(settings);
    r.status = "Now Ready";
    r.reportWritten = true;
    return r;
}

} // namespace tx9test
