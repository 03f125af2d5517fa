// The note of the run in progress (runs/.recording.json) of arbitrary bytes, beside a run log, as
// the next Start finds it after a kill:
//   - reading it throws ArchiveError alone, and a note read has a start time;
//   - the curves window's question (is a run in progress?) never throws;
//   - recovery throws ArchiveError alone; a run it keeps lies in the archive with a run.json that
//     reads, marked recovered, with the run log byte for byte; and after it the note is gone,
//     kept or dropped as unreadable, or still there only when keeping failed (never here).
#include "run/recording_note.h"
#include "run/run_archive.h"
#include "run/run_files.h"

#include "fuzz_support.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using fuzzsupport::contentOf;
using fuzzsupport::finding;

namespace fs = std::filesystem;

constexpr const char* kLog = "0.02,12.5,3,100\r\n0.04,12.4,3,200\r\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path appDir =
        fs::temp_directory_path() / ("tx9-fuzz-note-" + std::to_string(::getpid()));
    const fs::path runsDir = appDir / run::kRunsFolderName;
    std::error_code ec;
    fs::remove_all(runsDir, ec);
    fs::create_directories(runsDir);
    std::ofstream(appDir / run::kRunLogName, std::ios::binary | std::ios::trunc) << kLog;
    const fs::path note = run::RecordingNote::pathIn(runsDir);
    std::ofstream(note, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    bool readable = false;
    std::optional<run::RecordingNote> read;
    try {
        read = run::RecordingNote::read(runsDir);
        if (!read)
            finding("a note that is there was not found");
        if (read->start().empty())
            finding("a note without a start time was read");
        readable = true;
    } catch (const run::ArchiveError&) {
    }
    (void)run::runInProgress(appDir);

    run::RunArchive archive(appDir, "fuzz");
    try {
        const std::optional<fs::path> kept = archive.recoverKilledRun();
        if (kept) {
            if (!readable)
                finding("a run was kept under a note that does not read");
            // The note's record, as a run.json of its own, reads as a kept run: then so does
            // the kept run's (a note of wrong types, which no program wrote, may not).
            nlohmann::ordered_json asRun = read->runJson;
            asRun["records"] = 2;
            asRun["recovered"] = true;
            const fs::path probe = appDir / "probe";
            fs::create_directories(probe);
            std::ofstream(probe / run::kRunJsonName, std::ios::trunc) << asRun.dump();
            const run::KeptRun k = run::readKeptRun(*kept);
            if (!k.problem.empty() && run::readKeptRun(probe).problem.empty())
                finding("the kept run's run.json does not read, though the note's record does");
            if (k.problem.empty() && !k.recovered)
                finding("the kept run is not marked recovered");
            if (contentOf(*kept / run::kRunLogName) != kLog)
                finding("the kept run log is not the run log");
        }
        if (fs::exists(fs::symlink_status(note, ec)))
            finding("the note outlived its recovery");
    } catch (const run::ArchiveError&) {
        // A note that does not read, or a start time that names no run folder.
    }
    return 0;
}
