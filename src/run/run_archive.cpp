/*
 * Keeps each run as a folder of its own: copies of the log and, where there is one, the report,
 * beside a run.json that describes them. A run is built in a hidden incoming folder, put on disk
 * and then renamed, so a folder under its final name holds finished files. While a run is
 * recorded, a note in the runs folder carries its identity, settings and progress; a normal Stop
 * ends in keep, and after a kill the next start calls recoverKilledRun, and both go through
 * keepFiles. The note is removed only after that has succeeded. Reading back turns a damaged run
 * into an entry with a problem text, and edits of run.json take turns under a lock on the run's
 * folder.
 */
#include "run/run_archive.h"
#include "run/user_texts.h"
#include "numbers/quoted.h"

#include "run/durable_file.h"
#include "run/file_descriptor.h"
#include "run/json_file.h"
#include "run/recording_note.h"
#include "run/run_files.h"
#include "version/version.h"
#include "vocabulary/window.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <signal.h>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace run {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// Written into run.json; readKeptRun refuses a higher number. Its message there spells out "format
// 1", so the two change together.
constexpr int kFormat = 1;
// The leading dot hides unfinished folders from list(), and the prefix is how
// removeAbandonedIncoming finds the ones left behind.
constexpr const char* kIncomingPrefix = ".incoming-";
constexpr std::size_t kCopyChunk = 1 << 20;

// The keys of run.json in the order they are written; keys of others follow in their own order.
constexpr std::array kKeyOrder{"format", "program", "version", "id",    "start",  "stop",
                               "port",   "device",  "line_settings", "settings", "records",
                               "status", "error",   "recovered",     "label",    "notes",
                               "motor",  "esc",     "battery",       "propeller", "tags"};

// The error number is a parameter because some callers hold a saved one: closeWritten passes the
// result of close, renameIntoPlace the errno of an earlier rename.
[[noreturn]] void fail(const std::string& what, int error) {
    throw ArchiveError(what + ": " + std::strerror(error));
}

// Closes a file written for the archive, so that a failing close (a full disk reporting late)
// is seen.
void closeWritten(FileDescriptor& fd, const std::string& path) {
    if (const int error = fd.close(); error != 0)
        fail("cannot write " + path, error);
}

// Copies a run file byte for byte into a new file, on disk when this returns; returns the
// number of lines (records) it holds, a last line without its line end counted too.
std::uint64_t copyRunFile(const fs::path& from, const fs::path& to) {
    FileDescriptor in = FileDescriptor::open(from.string(), O_RDONLY | O_CLOEXEC);
    if (!in.isOpen())
        fail("cannot read " + from.string(), errno);
    // O_EXCL makes an existing target a failure, so a copy never overwrites a file.
    FileDescriptor out = FileDescriptor::open(to.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    if (!out.isOpen())
        fail("cannot create " + to.string(), errno);
    std::vector<char> buffer(kCopyChunk);
    std::uint64_t lines = 0;
    // Starting with a line end makes an empty file count as 0 lines. "a\nb" has one line end and
    // ends in 'b', which gives 1 + 1 = 2.
    char last = '\n';
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("cannot read " + from.string(), errno);
        if (n == 0)
            break;
        const auto size = static_cast<std::size_t>(n);
        lines += static_cast<std::uint64_t>(std::count(buffer.data(), buffer.data() + size, '\n'));
        last = buffer[size - 1];
        writeAllTo(out.get(), buffer.data(), size, to.string());
    }
    // The data must be on disk before keepFiles renames the folder, or a power cut could leave a
    // kept run with empty files.
    syncFile(out.get(), to.string());
    closeWritten(out, to.string());
    return lines + (last == '\n' ? 0 : 1);
}

// True only when both files could be read to the end and match. A failure counts as different, so
// kept() would then have a run stored twice rather than lost.
bool sameBytes(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const auto size = fs::file_size(a, ec);
    if (ec || fs::file_size(b, ec) != size || ec)
        return false;
    FileDescriptor fa = FileDescriptor::open(a.string(), O_RDONLY | O_CLOEXEC);
    FileDescriptor fb = FileDescriptor::open(b.string(), O_RDONLY | O_CLOEXEC);
    if (!fa.isOpen() || !fb.isOpen())
        return false;
    std::vector<char> ba(kCopyChunk), bb(kCopyChunk);
    for (;;) {
        const ssize_t na = ::read(fa.get(), ba.data(), ba.size());
        if (na < 0)
            return false;
        std::size_t got = 0;
        // A read may return less than asked for, so the second file is read until it has matched
        // the length of the first one's chunk.
        while (got < static_cast<std::size_t>(na)) {
            const ssize_t nb =
                ::read(fb.get(), bb.data() + got, static_cast<std::size_t>(na) - got);
            if (nb <= 0)
                return false;
            got += static_cast<std::size_t>(nb);
        }
        // The first file is at its end; the second must be too, as it may have grown since the
        // sizes were compared.
        if (na == 0)
            return ::read(fb.get(), bb.data(), 1) == 0;
        if (std::memcmp(ba.data(), bb.data(), got) != 0)
            return false;
    }
}

std::string dumpJson(const Json& json) {
    // Texts that are not UTF-8 (a device path, a label typed in another encoding) are written
    // with U+FFFD in place of the bad bytes instead of failing the whole file.
    return json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace

// Within the limits of a run's JSON file (see json_file.h).
Json readJsonFile(const fs::path& file) {
    try {
        // Callers of the archive deal with ArchiveError, so the reader's own error type is turned
        // into it with the message unchanged.
        return readJsonObject(file.string());
    } catch (const JsonFileError& e) {
        throw ArchiveError(e.what());
    }
}

namespace {

// The keys listed for run.json first, in their order, then every other key as it came.
Json inKeyOrder(const Json& json) {
    Json ordered = Json::object();
    for (const char* key : kKeyOrder)
        if (json.contains(key))
            ordered[key] = json.at(key);
    // Appended without a look-up: an ordered object finds a key by walking all of its keys.
    auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
        ordered.get_ref<Json::object_t&>());
    // No key can appear twice: the keys of an object are distinct, and those in kKeyOrder were
    // placed above and are skipped here.
    for (const auto& [key, value] : json.items())
        if (std::find(kKeyOrder.begin(), kKeyOrder.end(), key) == kKeyOrder.end())
            members.emplace_back(key, value);
    return ordered;
}

// A date and time of day as the C library's broken-down time.
std::tm calendarTime(int year, int month, int day, int hour, int minute, int second) {
    // The C library counts years from 1900 and months from 0, so December 2026 becomes 126 and 11.
    // The zeroed structure also means "no summer time", which nameSeconds overrides.
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

// "2026-12-23T19:55:04+01:00" as seconds since the epoch; nothing for any other text.
std::optional<std::int64_t> isoSeconds(const std::string& text) {
    // %n stores how many characters were read, and 19 is the length of "2026-12-23T19:55:04". A
    // shorter field, as in "2026-1-2T…", reads fewer and is refused.
    int year, month, day, hour, minute, second, consumed = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    std::string_view zone = std::string_view(text).substr(19);
    int offsetMinutes = 0;
    // "Z" leaves the offset at 0. Otherwise the zone is a sign and five characters, and the scan
    // starts at index 20, just past the sign.
    if (zone != "Z") {
        int zh, zm, zc = 0;
        if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') ||
            std::sscanf(text.c_str() + 20, "%2d:%2d%n", &zh, &zm, &zc) != 2 || zc != 5)
            return std::nullopt;
        // "+01:00" gives 60 and "-05:30" gives -330; the sign applies to the minutes as well as
        // the hours.
        offsetMinutes = (zone[0] == '-' ? -1 : 1) * (zh * 60 + zm);
    }
    std::tm tm = calendarTime(year, month, day, hour, minute, second);
    // timegm takes the fields as UTC, so the offset is taken off afterwards: 19:55:04+01:00 is
    // 18:55:04 UTC, 3600 seconds less.
    return static_cast<std::int64_t>(::timegm(&tm)) - offsetMinutes * 60;
}

// A run folder's name read back as a local time, for ordering a run whose run.json is unreadable.
std::optional<std::int64_t> nameSeconds(const std::string& name) {
    // The scan stops after 19 characters and ignores what follows, so "2026-12-23_19-55-04-2"
    // gives the same time as the name without "-2".
    int year, month, day, hour, minute, second, consumed = 0;
    if (std::sscanf(name.c_str(), "%4d-%2d-%2d_%2d-%2d-%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &consumed) != 6 ||
        consumed != 19)
        return std::nullopt;
    std::tm tm = calendarTime(year, month, day, hour, minute, second);
    // A folder name carries no offset; -1 leaves it to mktime to work out whether summer time
    // applied on that date.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

bool hidden(const fs::path& entry) {
    const std::string name = entry.filename().string();
    return name.empty() || name[0] == '.';
}

// Signal 0 delivers nothing and only tests for the process; EPERM means it exists but belongs to
// another user. Zero and negative numbers are ruled out first because kill takes them as process
// groups.
bool processAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// Incoming folders left by a program killed while keeping a run: ".incoming-<name>-<pid>"
// whose process is gone (or is this one, from an earlier keep that could not clean up).
void removeAbandonedIncoming(const fs::path& runs) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(runs, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(kIncomingPrefix, 0) != 0)
            continue;
        // The date in the name has dashes too, so the number is what follows the last one:
        // ".incoming-2026-12-23_19-55-04-4711" gives 4711.
        const auto dash = name.rfind('-');
        pid_t pid = 0;
        try {
            pid = static_cast<pid_t>(std::stol(name.substr(dash + 1)));
        } catch (const std::exception&) {
            // A tail that does not read as a number names no process, so the folder is left alone.
            continue;
        }
        if (pid == ::getpid() || !processAlive(pid)) {
            std::error_code ignored;
            fs::remove_all(entry.path(), ignored);
        }
    }
}

// Renames the finished incoming folder to `name`, or `name-2`, `name-3` … when taken. Never
// replaces anything that is there.
fs::path renameIntoPlace(const fs::path& incoming, const fs::path& runs, const std::string& name) {
    for (int n = 1; n < 10000; ++n) {
        fs::path target = runs / (n == 1 ? name : name + "-" + std::to_string(n));
        // RENAME_NOREPLACE makes the test for a free name and the rename one step, so two programs
        // keeping runs of the same second cannot take the same name.
        if (::renameat2(AT_FDCWD, incoming.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) ==
            0)
            return target;
        int error = errno;
        if (error == EINVAL || error == ENOSYS) {
            // A file system without no-replace renames: a run folder is never empty, so a
            // plain rename onto an existing one fails too.
            std::error_code ec;
            if (fs::exists(target, ec))
                continue;
            if (::rename(incoming.c_str(), target.c_str()) == 0)
                return target;
            error = errno;
        }
        // These two errors mean the name is taken, and the loop goes on to the next number.
        // Another error would come back for every name, so it ends the attempt.
        if (error != EEXIST && error != ENOTEMPTY)
            fail("cannot rename " + incoming.string() + " to " + target.string(), error);
    }
    throw ArchiveError("cannot find a free name for the run " + name + " in " + runs.string());
}

// A missing key gives an empty text and a number its JSON spelling, so 12 becomes "12". Null,
// true, a list or an object throws, which makes readKeptRun report the whole run as unreadable.
std::string textOf(const Json& json, const char* key, const fs::path& file) {
    if (!json.contains(key))
        return {};
    const Json& value = json.at(key);
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number())
        return value.dump();
    throw ArchiveError(file.string() + ": " + numbers::quoted(key) + " is not a text");
}

// A key that older programs or a hand's edit may have left out or filled otherwise: its text
// when it is one, else empty (the run stays readable).
std::string looseText(const Json& json, const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string isoLocalTime(std::chrono::system_clock::time_point time) {
    const std::time_t t = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    ::localtime_r(&t, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime gives the offset as +HHMM; ISO 8601's extended form is +HH:MM.
    std::string iso = text;
    // "2026-12-23T19:55:04+0100" has 24 characters, and a colon at index 22 turns the end into
    // "+01:00", the form isoSeconds accepts. A text of another length is left as it is.
    if (iso.size() == 24)
        iso.insert(22, ":");
    return iso;
}

// Also serves as the check of a start time: recoverKilledRun calls it just for its exception. The
// offset is dropped from the name, so runs from the hour repeated at the end of summer time can
// share one; renameIntoPlace then numbers them.
std::string runFolderName(const std::string& isoStart) {
    if (!isoSeconds(isoStart))
        throw ArchiveError(numbers::quoted(isoStart) +
                           " is not a start time (YYYY-MM-DDTHH:MM:SS+HH:MM)");
    std::string name = isoStart.substr(0, 19);
    // Index 10 is the 'T', 13 and 16 are the colons: "2026-12-23T19:55:04+01:00" becomes
    // "2026-12-23_19-55-04", which nameSeconds can read back.
    name[10] = '_';
    name[13] = '-';
    name[16] = '-';
    return name;
}

Json runJsonOf(const RunRecord& run, const std::string& programVersion) {
    Json json = Json::object();
    json["format"] = kFormat;
    json["program"] = version::kProgramName;
    json["version"] = programVersion;
    json["start"] = isoLocalTime(run.start);
    json["stop"] = isoLocalTime(run.stop);
    json["port"] = run.port;
    json["device"] = run.device;
    json["line_settings"] = run.lineSettings;
    json["settings"] = settingsJson(run.settings);
    // A placeholder that holds the key's place; keepFiles puts in the number of lines it copied.
    json["records"] = 0;
    json["status"] = run.status;
    if (run.status == "Error!")
        json["error"] = run.error;
    json["label"] = "";
    json["notes"] = "";
    return json;
}

// An empty folder becomes "." so that it can be opened and synced as a folder like any other.
RunArchive::RunArchive(fs::path appDir, std::string programVersion)
    : m_appDir(appDir.empty() ? fs::path(".") : std::move(appDir)),
      m_version(std::move(programVersion)) {}

fs::path RunArchive::runsDir() const {
    return m_appDir / kRunsFolderName;
}

// Called after each stage of keepFiles and inside its try block, so an exception from the hook
// takes the same clean-up path as a failed copy.
void RunArchive::step(const std::string& name) const {
    if (m_stepHook)
        m_stepHook(name);
}

void RunArchive::makeRunsDir() const {
    const fs::path runs = runsDir();
    std::error_code ec;
    if (fs::is_directory(runs, ec))
        return;
    fs::create_directories(runs, ec);
    if (ec)
        throw ArchiveError("cannot make the run archive " + runs.string() + ": " + ec.message());
    // The new folder is an entry of the application folder, and that entry has to reach the disk
    // as well.
    syncFolder(m_appDir);
}

void RunArchive::runStarted(const RunRecord& run) {
    RecordingNote note;
    note.id = newRunId();
    note.runJson = runJsonOf(run, m_version);
    note.runJson["status"] = window::kStatusRunning;
    // Set before anything touches the disk: if the write below throws, keep() still finds the
    // identity of this run.
    m_note = std::make_shared<RecordingNote>(note);
    makeRunsDir();
    note.write(runsDir());
}

// Returns true when a changed note was written; without a running note, or with the same settings,
// it leaves the disk alone.
bool RunArchive::noteSettings(const RunSettings& settings) {
    if (!m_note || m_note->ended || m_note->settings() == settings)
        return false;
    m_note->setSettings(settings);
    m_note->write(runsDir());
    return true;
}

// To be called before the report is begun. The mark tells recoverKilledRun to test whether the
// report got finished, and to use this stop time instead of the time of the log.
void RunArchive::noteReportStarting(const RunSettings& settings,
                                    std::chrono::system_clock::time_point stop) {
    if (!m_note || m_note->ended)
        return;
    m_note->setSettings(settings);
    m_note->runJson["stop"] = isoLocalTime(stop);
    m_note->reportStarted = true;
    m_note->write(runsDir());
}

// Drops the note in memory as well as the one on disk, so later note calls do nothing and the next
// recovery finds no run.
void RunArchive::forgetKilledRun() {
    m_note.reset();
    RecordingNote::remove(runsDir());
}

fs::path RunArchive::keep(const RunRecord& run) {
    RecordingNote note;
    // The identity from the start of the run is carried on, so if the program dies after the
    // rename but before the note is removed, kept() recognises the run and does not store it
    // twice.
    note.id = m_note ? m_note->id : newRunId();
    m_note.reset();
    Json json = runJsonOf(run, m_version);
    json[RecordingNote::kIdKey] = note.id;
    // The identity was added last; this moves it to its listed place after the version.
    json = inKeyOrder(json);
    // The note first gets everything known now: a keep that fails or is killed leaves the next
    // Start what it needs to keep this run with its settings and its report.
    note.ended = true;
    note.reportWritten = run.reportWritten;
    note.runJson = json;
    try {
        makeRunsDir();
        note.write(runsDir());
    } catch (const std::exception&) {
        // A failure here (a full or read-only disk) fails the keep below with its reason.
    }
    fs::path kept = keepFiles(json, json.at("start").get<std::string>(), run.reportWritten);
    // Reached only when the run is in place. If keepFiles throws, the note stays and
    // recoverKilledRun can try again.
    RecordingNote::remove(runsDir());
    return kept;
}

// Tells whether the noted run is already in the archive. Only folders of the same start second are
// opened; among them the identity decides, or the bytes of the log when the note has none.
bool RunArchive::kept(const RecordingNote& note) const {
    const std::string name = runFolderName(note.start());
    const fs::path log = m_appDir / kRunLogName;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(runsDir(), ec)) {
        const std::string folder = entry.path().filename().string();
        // Accepts the plain name and the numbered ones from renameIntoPlace: "2026-12-23_19-55-04"
        // and "2026-12-23_19-55-04-2", but not "…-copy" or a bare trailing dash.
        const bool sameStart =
            folder == name ||
            (folder.size() > name.size() + 1 && folder.compare(0, name.size(), name) == 0 &&
             folder[name.size()] == '-' &&
             folder.find_first_not_of("0123456789", name.size() + 1) == std::string::npos);
        if (!sameStart)
            continue;
        // Only regular files are read: a FIFO or a device put there must not hold up the Start.
        auto regular = [](const fs::path& file) {
            std::error_code statError;
            // symlink_status does not follow links, so a symbolic link is passed over too.
            return fs::symlink_status(file, statError).type() == fs::file_type::regular;
        };
        if (!regular(entry.path() / (note.id.empty() ? kRunLogName : kRunJsonName)))
            continue;
        if (note.id.empty()) {
            // A note of an older program, without an identity: its run's bytes tell.
            if (sameBytes(log, entry.path() / kRunLogName))
                return true;
            continue;
        }
        try {
            const Json json = readRunJson(entry.path());
            const auto id = json.find(RecordingNote::kIdKey);
            if (id != json.end() && id->is_string() && id->get<std::string>() == note.id)
                return true;
        } catch (const std::exception&) {
            // A run that cannot be read is not known to be this one.
        }
    }
    // Not finding the run makes recovery keep it, so in doubt there is a second copy rather than
    // none.
    return false;
}

std::optional<fs::path> RunArchive::recoverKilledRun() {
    const fs::path runs = runsDir();
    // A program killed while it rewrote the note leaves the note's temporary file beside it.
    removeAbandonedReplacements(RecordingNote::pathIn(runs));
    std::optional<RecordingNote> note;
    try {
        note = RecordingNote::read(runs);
        // Called for its check alone: a start time that cannot name a folder throws here and is
        // handled like a note that cannot be read.
        if (note)
            runFolderName(note->start());
    } catch (const ArchiveError& e) {
        // Removed before the throw, so the same bad note does not stop the next start again.
        RecordingNote::remove(runs);
        throw UnreadableNoteError(std::string("cannot recover the last run: ") + e.what());
    }
    if (!note)
        return std::nullopt;
    const fs::path log = m_appDir / kRunLogName;
    std::error_code ec;
    const auto size = fs::file_size(log, ec);
    // No log, an empty log or a run already kept leaves nothing to recover. The search of the
    // archive comes last because it reads files.
    if (ec || size == 0 || kept(*note)) {
        RecordingNote::remove(runs);
        return std::nullopt;
    }

    Json json = note->runJson;
    // The kept run.json is this program's, in its format, whatever the note held: a note
    // without it would keep a run that no reader of the archive then reads.
    json["format"] = kFormat;
    if (!note->id.empty())
        json[RecordingNote::kIdKey] = note->id;
    // The program ended before keep() took over, so the stop time and the status in the note are
    // those of a run still going on and are settled here.
    if (!note->ended) {
        // The run's last record went in when the log was last written; a Stop that began its
        // report noted its own time.
        struct stat info {};
        if (!note->reportStarted && ::stat(log.c_str(), &info) == 0)
            json["stop"] = isoLocalTime(std::chrono::system_clock::from_time_t(info.st_mtime));
        json["status"] = window::kStatusRunning;
    }
    const fs::path report = m_appDir / kRunReportName;
    // The note may say the report was written while the file has since gone; asking for it then
    // would make the copy, and so the whole recovery, fail.
    bool withReport = note->reportWritten && fs::is_regular_file(report, ec);
    // The kill came after the report was begun. If it turns out complete, the run counts as
    // finished normally; if not, it is kept without the report.
    if (!note->ended && note->reportStarted && isWholeReportOf(report, log)) {
        withReport = true;
        json["status"] = window::kStatusReady;
    }
    json["recovered"] = true;
    const fs::path keptDir = keepFiles(inKeyOrder(json), note->start(), withReport);
    RecordingNote::remove(runs);
    return keptDir;
}

// The one way into the archive, for a normal Stop and for a recovery. It returns the folder's
// final path, which may carry a number, or throws after removing the incoming folder.
fs::path RunArchive::keepFiles(const Json& runJson, const std::string& isoStart, bool withReport) {
    const fs::path runs = runsDir();
    const std::string name = runFolderName(isoStart);
    // Lies inside the runs folder so that the final step is a plain rename within one folder. The
    // process number lets a later keep tell whether its maker is still running.
    const fs::path incoming = runs / (kIncomingPrefix + name + "-" + std::to_string(::getpid()));
    try {
        makeRunsDir();
        removeAbandonedIncoming(runs);
        // A plain mkdir fails when the folder exists, so files from an earlier attempt are never
        // mixed with these.
        if (::mkdir(incoming.c_str(), 0755) != 0)
            fail("cannot make " + incoming.string(), errno);

        Json json = runJson;
        json["records"] = copyRunFile(m_appDir / kRunLogName, incoming / kRunLogName);
        step(kRunLogName);
        if (withReport) {
            copyRunFile(m_appDir / kRunReportName, incoming / kRunReportName);
            step(kRunReportName);
        }
        writeNewFile(incoming / kRunJsonName, dumpJson(json));
        step(kRunJsonName);
        // The names of the new files must be on disk before the rename, or the final folder could
        // turn up after a power cut without them.
        syncFolder(incoming);
        fs::path kept = renameIntoPlace(incoming, runs, name);
        // Makes the new name lasting before the caller removes the note, which until then is the
        // way back to this run.
        syncFolder(runs);
        step("renamed");
        return kept;
    } catch (const std::exception& e) {
        std::error_code ignored;
        // Once the rename has been done, this path no longer exists, so a later failure does not
        // delete the kept folder.
        fs::remove_all(incoming, ignored);
        throw ArchiveError("cannot keep the run in " + runs.string() + ": " + e.what());
    }
}

// Uses the start in run.json, then the folder's name, then 0, which puts a run without a readable
// time at the end of the list.
std::int64_t startSeconds(const KeptRun& run) {
    std::optional<std::int64_t> when;
    if (run.problem.empty())
        when = isoSeconds(run.start);
    if (!when)
        when = nameSeconds(run.name);
    return when.value_or(0);
}

std::vector<KeptRun> RunArchive::list() const {
    std::vector<std::pair<std::int64_t, KeptRun>> found;
    std::error_code ec;
    const fs::path runs = runsDir();
    // An archive that does not exist yet is an empty list, while one that cannot be opened is an
    // error.
    if (!fs::exists(runs, ec))
        return {};
    fs::directory_iterator it(runs, ec);
    if (ec)
        throw ArchiveError("cannot list " + runs.string() + ": " + ec.message());
    for (const auto& entry : it) {
        if (hidden(entry.path()) || !entry.is_directory(ec))
            continue;
        KeptRun run = readKeptRun(entry.path());
        // Worked out once for each run and stored beside it, so that the sort does not parse the
        // texts at every comparison.
        const std::int64_t when = startSeconds(run);
        found.emplace_back(when, std::move(run));
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first > b.first;
        // The same second: -2 after the plain name, -10 after -9.
        if (a.second.name.size() != b.second.name.size())
            return a.second.name.size() > b.second.name.size();
        return a.second.name > b.second.name;
    });
    std::vector<KeptRun> runsFound;
    runsFound.reserve(found.size());
    for (auto& [when, run] : found)
        runsFound.push_back(std::move(run));
    return runsFound;
}

namespace {

// The time a regular file was last written; nothing for anything else.
std::optional<struct timespec> writtenAt(const fs::path& file) {
    // lstat looks at the link itself, so a symbolic link gives nothing and isWholeReportOf then
    // says no.
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return info.st_mtim;
}

bool notBefore(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec >= b.tv_nsec;
}

} // namespace

// Follows the layout exportReport writes: eight headings, one row of eight numbers for each
// record, an empty line, four footer headings and four footer values. A change to that layout has
// to be made here too, or finished reports will be taken for cut-off ones.
bool isWholeReportOf(const fs::path& report, const fs::path& log) {
    constexpr std::size_t kRowItems = 8;
    constexpr std::size_t kFooterItems = 4;
    const auto reportAt = writtenAt(report);
    const auto logAt = writtenAt(log);
    // A report older than the log was made from an earlier run. Equal times pass, since both files
    // may be written within one tick of the file system's clock.
    if (!reportAt || !logAt || !notBefore(*reportAt, *logAt))
        return false;
    try {
        RunFileReader records(log.string(), "run log");
        RunFileReader rows(report.string(), "run report");
        std::vector<Item> items;
        const auto allTexts = [&items](std::size_t count) {
            return items.size() == count &&
                   std::all_of(items.begin(), items.end(), [](const Item& item) {
                       return std::holds_alternative<std::string>(item);
                   });
        };
        if (!rows.readLine(items) || !allTexts(kRowItems))
            return false;
        while (!records.atEnd()) {
            std::array<double, 4> record{};
            for (double& value : record)
                value = records.readNumber().value();
            // A killed export can stop in the middle of a line, and a number cut short, such as 12
            // from 12.5, still reads as a number; hence the question whether the line is complete.
            if (!rows.readLine(items) || !rows.lineComplete() || items.size() != kRowItems)
                return false;
            for (std::size_t k = 0; k < kRowItems; ++k) {
                // All eight items are read as numbers, but only the first four, the measured
                // values, can be compared with the log; the computed ones are not worked out
                // again.
                const double value = rows.numberItem(items, k);
                if (k < record.size() && value != record[k])
                    return false;
            }
        }
        if (!rows.readLine(items) || !items.empty())
            return false;
        if (!rows.readLine(items) || !allTexts(kFooterItems))
            return false;
        if (!rows.readLine(items) || !rows.lineComplete() || items.size() != kFooterItems)
            return false;
        // The footer values must be the last line; more after them means this is not the expected
        // report.
        return !rows.readLine(items);
    } catch (const std::exception&) {
        // A log with an incomplete record or an item that cannot be read ends here, and the report
        // counts as not whole.
        return false;
    }
}

Json readRunJson(const fs::path& runDir) {
    return readJsonFile(runDir / kRunJsonName);
}

bool runInProgress(const fs::path& appDir) {
    try {
        const std::optional<RecordingNote> note = RecordingNote::read(appDir / kRunsFolderName);
        // A note that has not ended also remains after a kill, so the answer stays yes until the
        // run is recovered or forgotten.
        return note && !note->ended;
    } catch (const std::exception&) {
        // With an unreadable note it is not known whether a run is going on, so the cautious
        // answer is yes.
        return true;
    }
}

KeptRun readKeptRun(const fs::path& runDir) {
    Json json;
    return readKeptRun(runDir, json);
}

// Does not throw for a bad run.json: the reason goes into `problem`, and `json` comes back as an
// empty object. On success `json` holds the whole content, including keys that have no field in
// KeptRun.
KeptRun readKeptRun(const fs::path& runDir, Json& json) {
    KeptRun run;
    run.dir = runDir;
    run.name = runDir.filename().string();
    std::error_code ec;
    run.hasReport = fs::is_regular_file(runDir / kRunReportName, ec);
    const fs::path file = runDir / kRunJsonName;
    json = Json::object();
    try {
        json = readRunJson(runDir);
        if (!json.contains("format") || !json.at("format").is_number_integer())
            throw ArchiveError(file.string() + ": no \"format\"");
        // A lower or equal number is accepted. The test comes before the other keys are read, as a
        // newer format may give them another meaning.
        if (json.at("format").get<std::int64_t>() > kFormat)
            throw ArchiveError(file.string() + ": format " + json.at("format").dump() +
                               " is newer than this program reads (format 1)");
        run.start = textOf(json, "start", file);
        if (!isoSeconds(run.start))
            throw ArchiveError(file.string() + ": \"start\" is not a time (" +
                               numbers::quoted(run.start) + ")");
        // The JSON parser stores a whole number without a sign as unsigned, so -1, 3.5 and "12"
        // are all refused here.
        if (!json.contains("records") || !json.at("records").is_number_unsigned())
            throw ArchiveError(file.string() + ": \"records\" is not a whole number");
        run.records = json.at("records").get<std::uint64_t>();
        run.stop = textOf(json, "stop", file);
        run.status = textOf(json, "status", file);
        run.error = textOf(json, "error", file);
        run.label = textOf(json, "label", file);
        run.notes = textOf(json, "notes", file);
        run.id = looseText(json, RecordingNote::kIdKey);
        run.device = looseText(json, "device");
        run.lineSettings = looseText(json, "line_settings");
        run.motor = looseText(json, "motor");
        run.esc = looseText(json, "esc");
        run.battery = looseText(json, "battery");
        run.propeller = looseText(json, "propeller");
        if (const auto port = json.find("port"); port != json.end() && port->is_number_integer())
            run.port = port->get<int>();
        if (json.contains("recovered")) {
            if (!json.at("recovered").is_boolean())
                throw ArchiveError(file.string() + ": \"recovered\" is not true or false");
            run.recovered = json.at("recovered").get<bool>();
        }
        if (json.contains("settings")) {
            const Json& settings = json.at("settings");
            if (!settings.is_object())
                throw ArchiveError(file.string() + ": \"settings\" is not an object");
            // The values are matched by position, so their order has to follow that of the members
            // of RunSettings.
            run.settings = {textOf(settings, "radius", file), textOf(settings, "weight", file),
                            textOf(settings, "neutral", file), textOf(settings, "full", file),
                            textOf(settings, "interval", file)};
        }
        // Tags are read loosely: a value that is not a list gives none, and items that are not
        // texts are passed over without making the run unreadable.
        if (const auto tags = json.find("tags"); tags != json.end() && tags->is_array())
            for (const Json& tag : *tags)
                if (tag.is_string())
                    run.tags.push_back(tag.get<std::string>());
    } catch (const std::exception& e) {
        // Starts afresh so that no half-read values show. Only what came from the folder itself is
        // carried over, and startSeconds then orders the run by its name.
        KeptRun broken;
        broken.dir = run.dir;
        broken.name = run.name;
        broken.hasReport = run.hasReport;
        broken.problem = e.what();
        json = Json::object();
        return broken;
    }
    return run;
}

void editRunJson(const fs::path& runDir, const std::function<void(Json&)>& edit) {
    // Editors of the same run (tx9 label, the curves window) take turns on the run's folder, so
    // neither writes back a run.json that misses the other's edit.
    FileDescriptor folder =
        FileDescriptor::open(runDir.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!folder.isOpen())
        fail("cannot open the run " + runDir.string(), errno);
    // A signal can interrupt the wait for the lock, and then it is asked for again. The lock binds
    // only those who also take it, and it ends when the descriptor is closed on return or by an
    // exception.
    while (::flock(folder.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            fail("cannot lock the run " + runDir.string(), errno);
    // Read after the lock is held, so that it includes what the previous editor wrote. If `edit`
    // throws, nothing is written and the file stays as it was.
    Json json = readRunJson(runDir);
    edit(json);
    replaceFile(runDir / kRunJsonName, dumpJson(json));
}

void setRunText(const fs::path& runDir, const std::string& key, const std::string& text) {
    if (!isUserText(key)) {
        std::string keys;
        // Joins the names for the message: three keys come out as "a, b and c".
        for (std::size_t i = 0; i < kUserTexts.size(); ++i)
            keys += std::string(i == 0 ? "" : i + 1 == kUserTexts.size() ? " and " : ", ") +
                    kUserTexts[i].key;
        throw ArchiveError(numbers::quoted(key) + " of a kept run cannot be edited (only " + keys +
                           ")");
    }
    editRunJson(runDir, [&](Json& json) { json[key] = text; });
}

void checkTag(const std::string& tag) {
    constexpr std::size_t kMostBytes = 64;
    if (tag.empty())
        throw ArchiveError("a tag cannot be empty");
    // Counts bytes, not characters: a letter such as ü takes two in UTF-8, so 33 of them are too
    // long.
    if (tag.size() > kMostBytes)
        throw ArchiveError("the tag " + numbers::quoted(tag) + " is longer than 64 bytes");
    if (tag.front() == ' ' || tag.back() == ' ')
        throw ArchiveError("the tag " + numbers::quoted(tag) + " begins or ends with a space");
    if (std::any_of(tag.begin(), tag.end(), [](char c) {
            // char may be signed; without the cast the bytes of a UTF-8 letter would be negative
            // and be taken for control characters.
            const auto byte = static_cast<unsigned char>(c);
            return byte < 0x20 || byte == 0x7f;
        }))
        throw ArchiveError("the tag " + numbers::quoted(tag) + " holds a control character");
}

void setRunTags(const fs::path& runDir, const std::vector<std::string>& tags, bool add) {
    // All tags are checked before the file is touched, so one bad tag leaves the run unchanged.
    // The check applies to tags to be removed as well.
    for (const std::string& tag : tags)
        checkTag(tag);
    editRunJson(runDir, [&](Json& json) {
        std::vector<std::string> now;
        if (const auto it = json.find("tags"); it != json.end() && it->is_array())
            for (const Json& tag : *it)
                if (tag.is_string())
                    now.push_back(tag.get<std::string>());
        // Adding a tag that is there and removing one that is not do nothing. With "a" and "b"
        // present, adding "b", "c" and "c" gives "a", "b", "c", because each search sees the tags
        // added before it.
        for (const std::string& tag : tags) {
            const auto at = std::find(now.begin(), now.end(), tag);
            if (add && at == now.end())
                now.push_back(tag);
            else if (!add && at != now.end())
                now.erase(at);
        }
        // Replaces the whole list, so items of the old one that were not texts are dropped by an
        // edit.
        json["tags"] = now;
    });
}

} // namespace run
