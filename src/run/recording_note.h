#pragma once

#include "run/run_archive.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>

namespace run {

// The note of the run in progress in an application folder: `runs/.recording.json`. The one
// reader and writer of it; the recording program writes it, the curves window may read it.
//
// Written at Start; rewritten when a settings field changes during the run (at most about once a
// second), when Stop is about to write save.csv, and once more with everything when the run
// ends, just before it is kept; removed once the run is kept. Every write replaces the whole file and is on disk when it returns, so a
// reader sees one whole note (this one or the one before), and a power cut leaves one too.
//
// Its JSON object: the run.json of the run as far as it is known (runJsonOf(): "start", "port",
// "device", "line_settings", "settings" as the fields last stood, "status"), with four keys of
// the note's own besides:
//   "id"      the run's identity, a UUID made at Start; the kept run's run.json carries it too,
//             so the run is known as kept by who it is, not by its bytes, and a copy of its
//             folder (another archive, a shared store) is known as the same run
//   "ended"   true once the run had ended (the note then holds what its end knew)
//   "report"  true when the run's Stop wrote save.csv
//   "report_started"  true once the run's Stop began writing save.csv ("stop" is then the
//             click's time): save.csv may then be this run's whole report, one cut short, or
//             still an earlier run's, and only its content can tell
struct RecordingNote {
    static constexpr const char* kFileName = ".recording.json";
    static constexpr const char* kIdKey = "id";

    std::string id;
    bool ended = false;
    bool reportWritten = false;
    bool reportStarted = false;
    // run.json as far as it is known, without "ended", "report" and "report_started".
    nlohmann::ordered_json runJson = nlohmann::ordered_json::object();

    // runJson's "start" (ISO 8601 local time with its offset); "" when it has none.
    std::string start() const;
    // runJson's "settings"; texts that are not there are "".
    RunSettings settings() const;
    void setSettings(const RunSettings& settings);

    // The note's file in the archive folder `runsDir`.
    static std::filesystem::path pathIn(const std::filesystem::path& runsDir);
    // The note in `runsDir`, or nothing when there is none. Throws ArchiveError naming the file
    // when it is there but cannot be read or is not a note (not a JSON object, no start time).
    static std::optional<RecordingNote> read(const std::filesystem::path& runsDir);
    // Writes the note into `runsDir` (which must exist), replacing the one there.
    void write(const std::filesystem::path& runsDir) const;
    // Removes the note from `runsDir`; nothing happens when there is none.
    static void remove(const std::filesystem::path& runsDir) noexcept;
};

// A new run identity: a random (version 4) UUID, "1b4e28ba-2fa1-41d2-883f-0016d3cca427". Runs
// kept by earlier programs carry other texts, unique too, that stay their identity.
std::string newRunId();

// The settings fields as run.json holds them, and back ("" for a text that is not there).
nlohmann::ordered_json settingsJson(const RunSettings& settings);
RunSettings settingsOf(const nlohmann::ordered_json& settings);

} // namespace run
