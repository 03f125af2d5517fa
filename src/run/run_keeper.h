#pragma once

#include "run/folder_lock.h"
#include "run/run_archive.h"
#include "run/run_station.h"

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace run {

// The run archive and the one-recorder lock of an application folder, watching a station's
// runs. Added to the station before every observer that touches a run file, so the lock is
// taken before any of them does.
//
// At Start: takes the folder's lock; keeps the run log of a killed run that was never kept; notes
// the new run. The Start is refused ("Error!" with the reason, no file touched, Temp.dat left as
// it is) when the lock is held by another program ("another program is recording in FOLDER
// (process N)"), when no lock can be had (a lock file that is a symbolic link or cannot be
// opened: no run without the lock), and when the killed run's log cannot be kept (a disk still
// full): emptying Temp.dat would lose it.
//
// During the run: as a settings field changes, the note of the run in progress is rewritten with
// the fields as shown, at most once per kNoteInterval (a change within it waits for a later
// receive event), so a killed run is recovered with its flywheel settings. When Stop is about to
// write the report, the note says so, so that a run killed between the report and its keeping
// is recovered with the report it has. When the run ends,
// however it ends: keeps it (Temp.dat, save.csv when its Stop wrote one, run.json with the
// settings fields as they stood and the reasons of a failure), then releases the lock. The lock
// goes too when the keeper goes (program exit), and with the process.
//
// Keeping never changes what the window shows, the run files or the exit status: a failure to
// keep (a full disk, a read-only folder) or to note goes to the error stream with its reason;
// the note stays, so a later Start keeps the run. With archiving off only the lock is kept (and
// the note of a killed run dropped: its run log is about to be emptied unkept).
class RunKeeper : public RunObserver {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr std::chrono::seconds kNoteInterval{1};

    RunKeeper(const std::string& appDir, bool archiving, std::string programVersion,
              std::ostream& errors, Clock clock = std::chrono::system_clock::now);
    ~RunKeeper() override = default;

    void beforeStart(const RunStation& station) override;
    void runStarted(const RunStation& station) override;
    void recordsPending(const RunStation& station) override;
    void reportStarting(const RunStation& station) override;
    void runEnded(const RunStation& station, const RunEnd& end) override;

    const FolderLock& lock() const { return m_lock; }
    // The archive, or nothing with archiving off.
    const std::optional<RunArchive>& archive() const { return m_archive; }
    // Where the last run was kept; empty before one was, or when keeping it failed.
    const std::filesystem::path& lastKept() const { return m_lastKept; }

    // Told of each run folder this keeper put into the archive (the run that ended, a killed
    // run recovered at a Start), once it is in place: the run catalogue's entry. What it
    // throws goes to the error stream; the run stays kept.
    using KeptHandler = std::function<void(const std::filesystem::path& runDir)>;
    void setKeptHandler(KeptHandler handler) { m_keptHandler = std::move(handler); }

private:
    RunRecord recordOf(const RunStation& station) const;
    void tellKept(const std::filesystem::path& runDir);

    std::string m_appDir;
    FolderLock m_lock;
    std::optional<RunArchive> m_archive;
    std::ostream& m_errors;
    Clock m_clock;
    std::chrono::system_clock::time_point m_start{};
    std::filesystem::path m_lastKept;
    // The settings fields the note holds (or is to hold), and when it was last rewritten.
    RunSettings m_noted;
    std::optional<std::chrono::system_clock::time_point> m_lastNoteWrite;
    bool m_noteFailed = false;
    KeptHandler m_keptHandler;
};

} // namespace run
