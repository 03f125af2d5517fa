#pragma once
// A run's figures (run_row.h's RunFigures): made by analysing the run with the default options,
// kept in its run.json as "figures", read back from there, and told valid or stale.

#include "catalogue/run_row.h"

#include <nlohmann/json_fwd.hpp>

#include <filesystem>

namespace analysis {
struct Analysis;
}

namespace catalogue {

inline constexpr const char* kFiguresKey = "figures";

// The figures of an analysis made with the default options, of a run log with stamp `log` and
// the flywheel settings `radius` and `weight` (run.json's texts).
RunFigures figuresOf(const analysis::Analysis& analysis, const FileStamp& log,
                     const std::string& radius, const std::string& weight);

// A run folder's figures: its run log analysed with the default options (without curves). A run
// that cannot be analysed (too short, no flywheel) has figures too: no main pull, the reason in
// noPeak. `lasting` is set false when the reason is not the run's own (a file that could not be
// opened), so the figures are shown but not kept. Never throws.
RunFigures analyseFigures(const std::filesystem::path& runDir, const run::KeptRun& kept,
                          bool& lasting);

// The figures as run.json's "figures" object, and back: nothing for an object that is not such
// figures (a damaged or foreign one is made again, never trusted).
nlohmann::ordered_json figuresJson(const RunFigures& figures);
std::optional<RunFigures> figuresFrom(const nlohmann::ordered_json& json);

// The figures still hold for the run: made by this analysis version, from the run log as it
// is now (its size and time of writing) and with the flywheel settings run.json holds now.
bool figuresCurrent(const RunFigures& figures, const run::KeptRun& kept, const FileStamp& log);

// Writes the figures into the run's run.json ("figures"), the rest left as it was. Throws
// run::ArchiveError with the reason.
void keepFigures(const std::filesystem::path& runDir, const RunFigures& figures);

} // namespace catalogue
