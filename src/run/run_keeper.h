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
// At Start: takes the folder's lock (held by another program: the Start is refused, "Error!",
// with the reason "another program is recording in FOLDER (process N)", and no file is touched);
// keeps the run log of a killed run that was never kept; notes the new run. When the run ends,
// however it ends: keeps it (Temp.dat, save.csv when its Stop wrote one, run.json with the
// settings fields as they stood and the reasons of a failure), then releases the lock. The
// lock goes too when the keeper goes (program exit), and with the process.
//
// Keeping never changes what the window shows, the run files or the exit status: a failure to
// keep (a full disk, a read-only folder) goes to the error stream with its reason, and so does a
// lock file that cannot be opened at all (the run then goes on without the lock). With
// archiving off only the lock is kept (and the note of a killed run dropped: its run log is
// about to be emptied unkept).
class RunKeeper : public RunObserver {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    RunKeeper(const std::string& appDir, bool archiving, std::string programVersion,
              std::ostream& errors, Clock clock = std::chrono::system_clock::now);
    ~RunKeeper() override = default;

    void beforeStart(const RunStation& station) override;
    void runStarted(const RunStation& station) override;
    void runEnded(const RunStation& station, const RunEnd& end) override;

    const FolderLock& lock() const { return m_lock; }
    // The archive, or nothing with archiving off.
    const std::optional<RunArchive>& archive() const { return m_archive; }
    // Where the last run was kept; empty before one was, or when keeping it failed.
    const std::filesystem::path& lastKept() const { return m_lastKept; }

private:
    RunRecord recordOf(const RunStation& station) const;

    std::string m_appDir;
    FolderLock m_lock;
    std::optional<RunArchive> m_archive;
    std::ostream& m_errors;
    Clock m_clock;
    std::chrono::system_clock::time_point m_start{};
    std::filesystem::path m_lastKept;
};

} // namespace run
