#pragma once

#include "store/run_store.h"

#include <filesystem>

namespace store {

// What the store keeps of the kept run in `runDir` for finding it: run.json's start, label,
// motor and tags, and the peaks, Kv and warnings of its analysis. A run that cannot be analysed
// (no flywheel in run.json, no pull) is sent with its figures unknown. Throws RunRefused when
// run.json cannot be read.
RunFacts runFacts(const std::filesystem::path& runDir);

} // namespace store
