/*
 * Guards each Start with the folder lock and keeps a note and an archive copy of the run. The
 * station's calls arrive in order: beforeStart takes the lock and rescues a killed run's log,
 * runStarted writes the note, recordsPending and reportStarting update it, and runEnded archives
 * the run and releases the lock. m_noted carries the last settings handed to the note from call to
 * call. Failures after the Start is let through are written to the error stream and do not reach
 * the station.
 */
#include "run/run_keeper.h"

#include <stdexcept>

namespace run {

namespace {

constexpr const char* kWho = "run archive: ";

RunSettings settingsShown(const RunStation& station) {
    const window::Window& w = station.window();
    return {w.fieldText(4), w.fieldText(5), w.fieldText(6), w.fieldText(7), w.fieldText(8)};
}

// Joins the reasons in their order, so "a" and "b" give "a; b"; an empty list gives an empty text.
std::string joined(const std::vector<std::string>& reasons) {
    std::string text;
    for (const std::string& reason : reasons)
        text += (text.empty() ? "" : "; ") + reason;
    return text;
}

} // namespace

RunKeeper::RunKeeper(const std::string& appDir, bool archiving, std::string programVersion,
                     std::ostream& errors, Clock clock)
    : m_appDir(appDir), m_lock(appDir), m_errors(errors), m_clock(std::move(clock)) {
    if (archiving)
        m_archive.emplace(appDir, std::move(programVersion));
}

void RunKeeper::beforeStart(const RunStation&) {
    switch (m_lock.acquire()) {
    case FolderLock::Outcome::Taken:
        break;
    case FolderLock::Outcome::Busy:
        throw std::runtime_error(m_lock.reason());
    case FolderLock::Outcome::Unavailable:
        throw std::runtime_error(m_lock.reason() + "; no run is started without the lock");
    }
    // The state of the previous run is reset only once the lock is held, so a Start refused by the
    // lock leaves lastKept() unchanged.
    m_start = m_clock();
    m_lastKept.clear();
    m_noted = {};
    m_lastNoteWrite.reset();
    m_noteFailed = false;
    if (!m_archive) {
        RunArchive(m_appDir, "").forgetKilledRun();
        return;
    }
    // Before the Start empties Temp.dat: it may hold the only copy of a killed run.
    try {
        if (const std::optional<std::filesystem::path> recovered = m_archive->recoverKilledRun())
            tellKept(*recovered);
    } catch (const UnreadableNoteError& e) {
        // An unreadable note does not block the Start: the failure is reported and the lock stays
        // held for the new run.
        m_errors << kWho << "the run log of the last run was not kept: " << e.what() << std::endl;
    } catch (const std::exception& e) {
        // An observer that throws from beforeStart gets no runEnded for that Start, so the lock
        // has to be released here or the folder would stay locked.
        m_lock.release();
        throw std::runtime_error(std::string("the last run could not be kept, so ") + kRunLogName +
                                 " is left as it is and no run is started: " + e.what());
    }
}

RunRecord RunKeeper::recordOf(const RunStation& station) const {
    RunRecord record;
    record.start = m_start;
    // Until the run ends, its stop time equals its start time; runEnded overwrites it.
    record.stop = m_start;
    record.port = station.runPort();
    record.device = station.runDevicePath();
    record.lineSettings = station.runLineSettings();
    return record;
}

void RunKeeper::runStarted(const RunStation& station) {
    if (!m_archive)
        return;
    RunRecord record = recordOf(station);
    record.settings = settingsShown(station);
    // This is the baseline recordsPending compares with, so the note is not rewritten while the
    // fields stay the same.
    m_noted = record.settings;
    try {
        m_archive->runStarted(record);
    } catch (const std::exception& e) {
        m_noteFailed = true;
        m_errors << kWho << "cannot note the run in progress: " << e.what() << std::endl;
    }
}

void RunKeeper::recordsPending(const RunStation& station) {
    if (!m_archive)
        return;
    RunSettings shown = settingsShown(station);
    if (shown == m_noted)
        return;
    const auto now = m_clock();
    // A change 0.4 s after the last rewrite waits, one after 1 s is written. The second comparison
    // lets a rewrite through when the clock has been set back, which would otherwise hold the note
    // until the clock caught up.
    if (m_lastNoteWrite && now - *m_lastNoteWrite < kNoteInterval && now >= *m_lastNoteWrite)
        return;
    m_noted = std::move(shown);
    m_lastNoteWrite = now;
    try {
        m_archive->noteSettings(m_noted);
    } catch (const std::exception& e) {
        // Reported once per run, since receive events may repeat the failure many times.
        if (!m_noteFailed)
            m_errors << kWho << "cannot note the settings of the run in progress: " << e.what()
                     << std::endl;
        m_noteFailed = true;
    }
}

void RunKeeper::reportStarting(const RunStation& station) {
    if (!m_archive)
        return;
    m_noted = settingsShown(station);
    try {
        m_archive->noteReportStarting(m_noted, m_clock());
    } catch (const std::exception& e) {
        m_errors << kWho << "cannot note that the report of the run is being written: "
                 << e.what() << std::endl;
    }
}

void RunKeeper::runEnded(const RunStation& station, const RunEnd& end) {
    // A Start that failed (the port did not open) started no run: there is nothing to keep.
    if (m_archive && end.started) {
        RunRecord record = recordOf(station);
        record.stop = m_clock();
        // Taken from the snapshot in end, not from the window, because a Stop has blanked the
        // fields by now.
        record.settings = {end.fields[4], end.fields[5], end.fields[6], end.fields[7],
                           end.fields[8]};
        record.status = end.status;
        record.error = joined(end.reasons);
        record.reportWritten = end.reportWritten;
        try {
            m_lastKept = m_archive->keep(record);
        } catch (const std::exception& e) {
            m_errors << kWho << "the run was not kept: " << e.what() << std::endl;
        }
        if (!m_lastKept.empty())
            tellKept(m_lastKept);
    }
    // Released last, after the archive has finished with the run files, and also for a Start that
    // failed after beforeStart.
    m_lock.release();
}

void RunKeeper::tellKept(const std::filesystem::path& runDir) {
    if (!m_keptHandler)
        return;
    try {
        m_keptHandler(runDir);
    } catch (const std::exception& e) {
        m_errors << kWho << "the run " << runDir.string() << " is kept, but " << e.what()
                 << std::endl;
    }
}

} // namespace run
