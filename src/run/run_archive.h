#pragma once

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace run {

// Keeping, listing or editing a kept run failed; the message names the folder or file and the
// operating system's reason ("cannot keep the run in /data/runs: No space left on device").
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The note of a killed run could not be read (not JSON, no start time): it was dropped, and the
// run log it spoke of cannot be told from any other.
class UnreadableNoteError : public ArchiveError {
public:
    using ArchiveError::ArchiveError;
};

struct RecordingNote;

inline constexpr const char* kRunsFolderName = "runs";
inline constexpr const char* kRunJsonName = "run.json";

// The settings fields Text1(4) to Text1(8), texts exactly as shown (the user's decimal separator).
struct RunSettings {
    std::string radius;
    std::string weight;
    std::string neutral;
    std::string full;
    std::string interval;

    bool operator==(const RunSettings&) const = default;
};

// What the recording program knows of a run: at Start the start, port and line; when it ended
// everything.
struct RunRecord {
    std::chrono::system_clock::time_point start{};
    std::chrono::system_clock::time_point stop{};
    int port = 0;
    std::string device;         // the path port `port` opened
    std::string lineSettings;   // "115200,N,8,1"
    RunSettings settings;       // as the fields stood when the run ended
    std::string status;         // the final status text, "Now Ready" or "Error!"
    std::string error;          // the reason, when the run ended in "Error!"
    bool reportWritten = false; // this run's Stop wrote save.csv
};

// A kept run as its run.json tells it. When run.json cannot be read, `problem` says why (naming
// the file) and only `dir`, `name` and `hasReport` are set.
struct KeptRun {
    std::filesystem::path dir;
    std::string name; // the folder's name: the local start time, YYYY-MM-DD_HH-MM-SS[-N]
    std::string problem;
    std::string start;
    std::string stop;
    std::string status;
    std::string error;
    std::string label;
    std::string notes;
    std::uint64_t records = 0;
    bool recovered = false;
    bool hasReport = false; // save.csv is in the folder
    RunSettings settings;
    std::string id; // the run's identity (see RecordingNote); empty for a run kept without one
    int port = 0;
    std::string device;
    std::string lineSettings;
    // The user's texts besides label and notes.
    std::string motor;
    std::string esc;
    std::string battery;
    std::string propeller;
    std::vector<std::string> tags; // the user's tags, in the order given
};

// The run archive of one application folder: every run is kept in
// `<folder>/runs/<local start time YYYY-MM-DD_HH-MM-SS>[-2|-3...]/` as a copy of Temp.dat, of
// save.csv when the run's Stop wrote one, and run.json. Nothing kept is ever overwritten.
//
// A run is written into `runs/.incoming-<name>-<pid>/`, made durable (every file and folder
// fsynced), and renamed into place, the archive folder fsynced after, so a program killed while
// keeping leaves no half run (readers skip names starting with '.').
//
// A killed program cannot keep its run when it ends. So each run leaves a note (RecordingNote,
// `runs/.recording.json`) from its Start until it is kept, carrying the run's identity, made at
// Start, and everything known of the run so far. At the next Start that note and a non-empty
// Temp.dat mean the run log of a run that was never kept, unless a kept run of the note's start
// time carries the note's identity (killed between the rename and the removal of the note): it
// is kept first, marked recovered, with the note's settings, and with save.csv when the note
// says its Stop wrote one (killed while being kept). A note that says only that the Stop began
// the report (killed between the report and the keep) takes save.csv when it is the whole report
// of this run log: a row for every record of the log with the record's four values, the footer
// after them, written no earlier than the log's last record; the run then ended at Stop ("Now
// Ready"). A report cut short, or the one an earlier run left, is not taken. The note, not the run log, decides: a run
// log kept and then deleted by its user, one of a run made with archiving off, or one from
// before the archive existed is not a killed run; and two runs with the same bytes are two runs.
//
// The recording program calls recoverKilledRun() and runStarted() at Start with the folder's
// lock held and before Temp.dat is emptied, noteSettings() as the settings fields change, and
// keep() when the run ended, after the run files are closed. Failures throw ArchiveError.
class RunArchive {
public:
    // programVersion goes into every run.json as "version".
    RunArchive(std::filesystem::path appDir, std::string programVersion);

    const std::filesystem::path& appDir() const { return m_appDir; }
    std::filesystem::path runsDir() const;

    // Keeps the run log of a run that was never kept (see above), marked recovered, and drops
    // the note. Returns the kept folder, or nothing when there was no such run log. When it
    // cannot be kept (ArchiveError: a full disk), the note and the run log stay as they are for a
    // later Start; a note that cannot be read is dropped (UnreadableNoteError). The temporary
    // files of a note's rewrite that a killed program left go too.
    std::optional<std::filesystem::path> recoverKilledRun();
    // Notes that a run started (its start, port, device and line settings) under a new identity.
    void runStarted(const RunRecord& run);
    // Rewrites the note of the run in progress with the settings fields as they now stand, when
    // they differ from what it holds; returns whether it wrote. Nothing happens before
    // runStarted() or after keep().
    bool noteSettings(const RunSettings& settings);
    // Rewrites the note of the run in progress: its Stop at `stop`, with the settings fields as
    // they stood, is about to write save.csv. Nothing happens before runStarted() or after keep().
    void noteReportStarting(const RunSettings& settings,
                            std::chrono::system_clock::time_point stop);
    // Drops the note of a run that was never kept, at the Start of a run made with archiving
    // off: the run log it speaks of is about to be emptied, and a later Start must not keep the
    // unarchived run's log under that note.
    void forgetKilledRun();
    // Keeps the run that just ended: Temp.dat, save.csv when run.reportWritten, run.json.
    // Returns the kept folder.
    std::filesystem::path keep(const RunRecord& run);

    // Every kept run, newest first. Hidden names (the incoming folders, the note) are skipped;
    // a run whose run.json cannot be read is listed with its problem. An archive that does not
    // exist yet lists nothing.
    std::vector<KeptRun> list() const;

    // For tests: called inside keep() after each step ("Temp.dat", "save.csv", "run.json"
    // written into the incoming folder, "renamed" once it is in place).
    void setStepHook(std::function<void(const std::string& step)> hook) {
        m_stepHook = std::move(hook);
    }

private:
    void makeRunsDir() const;
    // Whether the run of `note` is kept already (see above).
    bool kept(const RecordingNote& note) const;
    std::filesystem::path keepFiles(const nlohmann::ordered_json& runJson,
                                    const std::string& isoStart, bool withReport);
    void step(const std::string& name) const;

    std::filesystem::path m_appDir;
    std::string m_version;
    std::function<void(const std::string&)> m_stepHook;
    // The note of the run in progress, as last written.
    std::shared_ptr<RecordingNote> m_note;
};

// The run.json of a run: every key listed for it, in that order.
nlohmann::ordered_json runJsonOf(const RunRecord& run, const std::string& programVersion);

// Whether `report` is the whole report of the run log `log` (see RunArchive), both regular files;
// never throws: a file that cannot be read is no such report.
bool isWholeReportOf(const std::filesystem::path& report, const std::filesystem::path& log);

// Whether a run of the application folder `appDir` has started and not ended: its note is there
// and does not say the run ended. Then Temp.dat may still be growing, or its writer was killed:
// its last line, without its line end, may be a record cut short. Never throws; a note that
// cannot be read counts as such a run.
bool runInProgress(const std::filesystem::path& appDir);

// A kept run read from its folder; never throws (see KeptRun::problem).
KeptRun readKeptRun(const std::filesystem::path& runDir);
// The same, handing back run.json as read (an empty object when it could not be read), for a
// reader that needs keys of its own from it without reading the file twice.
KeptRun readKeptRun(const std::filesystem::path& runDir, nlohmann::ordered_json& runJson);
// A JSON object read from a file; throws ArchiveError naming the file when it cannot be read or
// holds no JSON object.
nlohmann::ordered_json readJsonFile(const std::filesystem::path& file);
// run.json of a run folder as it stands; throws ArchiveError naming the file.
nlohmann::ordered_json readRunJson(const std::filesystem::path& runDir);
// Reads run.json, hands it to `edit` and writes it back in place (a new file renamed over the
// old), every key `edit` left alone kept as it was. Two editors at once take turns.
void editRunJson(const std::filesystem::path& runDir,
                 const std::function<void(nlohmann::ordered_json&)>& edit);
// Sets one of the user's texts of a kept run: "label", "notes", "motor", "esc", "battery" or
// "propeller" (anything else is refused with ArchiveError: the rest of run.json is the record
// of what happened and stays as it was written).
void setRunText(const std::filesystem::path& runDir, const std::string& key,
                const std::string& text);

// A tag of the user's that a run can carry: one to 64 bytes, no control characters, no space at
// either end. Throws ArchiveError saying what is wrong with the tag otherwise.
void checkTag(const std::string& tag);
// Adds the tags a run does not carry yet (in the order given) to its run.json's "tags", or with
// `add` false removes them; the rest of run.json stays as it was. Throws ArchiveError (a tag
// refused by checkTag, a run.json that cannot be read or written).
void setRunTags(const std::filesystem::path& runDir, const std::vector<std::string>& tags,
                bool add);

// When a kept run started, as seconds since the epoch: its run.json's start, else (a run.json
// that cannot be read) its folder's name read as local time; 0 when neither tells.
std::int64_t startSeconds(const KeptRun& run);

// A time as local ISO 8601 with its offset, to the second: "2026-12-23T19:55:04+01:00".
std::string isoLocalTime(std::chrono::system_clock::time_point time);
// The folder name of a run that started at `isoStart` (ISO 8601 as above): its local date and
// time, "2026-12-23_19-55-04". Throws ArchiveError for a text that is not such a time.
std::string runFolderName(const std::string& isoStart);

} // namespace run
