#pragma once
// A kept run as the run catalogue holds it, and the question a listing asks of the catalogue
// (which runs, in which order, how many), with the SQL that asks it. Plain C++ with no database
// of its own: the embedded catalogue (catalogue.h) and a shared store of many benches hold the
// same row under the same column names and answer the same query with the same SQL, each with
// its own placeholders.

#include "run/run_archive.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace catalogue {

// What a run file was when it was read: its size and when it was last written (nanoseconds
// since the epoch), and its inode; size -1 for a file that is not there (or not a regular
// file). A file whose stamp is unchanged is taken as unchanged.
struct FileStamp {
    std::int64_t size = -1;
    std::int64_t mtimeNs = 0;
    std::int64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a file as it is now (lstat: a symbolic link is no regular file); never throws.
FileStamp stampOf(const std::filesystem::path& file);

// A coded warning about a run's figures, as the analysis gives it.
struct FigureWarning {
    std::string code;
    std::string text;
    bool operator==(const FigureWarning&) const = default;
};

// A run's figures as the analysis of its run log gave them with the default options, kept in
// its run.json ("figures") so that a listing need not analyse it again: valid while the
// analysis's version, the run log's stamp and the flywheel settings are those it was made with.
// NaN stands for a figure the run does not have (no main pull, not identifiable).
struct RunFigures {
    int analysisVersion = 0;
    FileStamp log;      // the run log analysed
    std::string radius; // the flywheel settings it was analysed with, as run.json held them
    std::string weight;
    bool mainPull = false; // a full-throttle pull whose peaks these are
    bool corrected = false;
    double peakPowerW = std::numeric_limits<double>::quiet_NaN();
    double peakPowerU95W = std::numeric_limits<double>::quiet_NaN();
    double peakPowerRpm = std::numeric_limits<double>::quiet_NaN();
    double peakTorqueMNm = std::numeric_limits<double>::quiet_NaN();
    double peakTorqueU95MNm = std::numeric_limits<double>::quiet_NaN();
    double peakTorqueRpm = std::numeric_limits<double>::quiet_NaN();
    bool motorFitted = false; // enough full-throttle samples to fit the motor's constants
    double kvRpmPerV = std::numeric_limits<double>::quiet_NaN();
    double kvU95 = std::numeric_limits<double>::quiet_NaN();
    double resistanceOhm = std::numeric_limits<double>::quiet_NaN();
    double resistanceU95 = std::numeric_limits<double>::quiet_NaN();
    double noLoadCurrentA = std::numeric_limits<double>::quiet_NaN();
    double noLoadCurrentU95 = std::numeric_limits<double>::quiet_NaN();
    std::vector<FigureWarning> warnings;
    // Why the run has no peak: its first warning, or why it could not be analysed at all.
    std::string noPeak;

    // Every field the same, a NaN the same as a NaN (both figures missing).
    bool operator==(const RunFigures& other) const;
};

// One kept run. `problem` set: its run.json cannot be read (naming the file), and only the
// folder, the report flag, the stamps and the start taken from the folder's name are known.
struct RunRow {
    std::string folder; // the run folder's name in runs/
    std::string uuid;   // the run's identity (run.json's "id"); the same in every copy
    std::string start;  // ISO 8601 local time with its offset
    std::int64_t startUnix = 0; // seconds since the epoch, for order and the date filters
    std::string stop;
    int port = 0;
    std::string device;
    std::string lineSettings;
    run::RunSettings settings;
    std::string status;
    std::string error;
    std::uint64_t records = 0;
    bool recovered = false;
    bool hasReport = false;
    std::string label;
    std::string notes;
    std::string motor;
    std::string esc;
    std::string battery;
    std::string propeller;
    std::vector<std::string> tags;
    std::string problem;
    std::optional<RunFigures> figures; // nothing: not analysed (yet) for this analysis version
    FileStamp runJson, log, report;    // run.json, Temp.dat, save.csv as read

    bool warned() const { return figures && !figures->warnings.empty(); }
    bool operator==(const RunRow&) const = default;
};

// The orders of a listing. Date: newest first; peak power, peak torque, Kv: highest first;
// label: A to Z by case. Runs without the figure come last; ties newest first.
enum class Sort { Date, PeakPower, PeakTorque, Kv, Label };

// "date", "peak_power", "peak_torque", "kv", "label"; and back (nothing for another word).
std::string_view sortName(Sort sort);
std::optional<Sort> sortNamed(std::string_view name);
// Every sort's name, "date|peak_power|peak_torque|kv|label", for a usage text.
std::string sortNames();

// Which runs a listing wants, and their order. Texts match anywhere in the run's text,
// regardless of the case of A–Z; every tag given must be carried (exactly); times are seconds
// since the epoch, `since` inclusive, `until` exclusive.
struct RunQuery {
    std::string label;
    std::string motor;
    std::vector<std::string> tags;
    std::optional<std::int64_t> since;
    std::optional<std::int64_t> until;
    bool warned = false; // only runs whose figures carry warnings
    Sort sort = Sort::Date;
    std::optional<std::uint64_t> limit;
};

// The SQL of a query over the table `runs` (the row's columns, below) and `run_tags` (folder,
// tag): the text from " WHERE" on (the filter, the order, the limit), and the values it binds,
// in order. Every text of the user's is a bound value, never part of the SQL.
struct SqlSelection {
    std::string sql;
    std::vector<std::variant<std::int64_t, std::string>> values;
};
enum class Placeholders {
    Question, // ?, ?, ... (SQLite)
    Numbered, // $1, $2, ... (PostgreSQL)
};
// `key` is the column that ties a run's row to its tags in run_tags: the folder in the embedded
// catalogue, the identity in a shared store (where two benches' folders may share a name).
SqlSelection selectionSql(const RunQuery& query, Placeholders placeholders,
                          std::string_view key = "folder");

// A text as a LIKE pattern that finds it anywhere, its own %, _ and \ escaped (ESCAPE '\').
std::string containsPattern(std::string_view text);

// The row's columns as a database holds them, in the order rowValues() gives them and readRow()
// takes them: one table of names for the embedded catalogue and the shared store alike.
enum class ColumnKind { Text, Integer, Real };
struct RowColumn {
    const char* name;
    ColumnKind kind;
};
std::span<const RowColumn> rowColumns();
// The columns' names, "folder, uuid, ...", for a SELECT or an INSERT.
std::string rowColumnList();

// A column's value: NULL, an integer, a real (NaN for a figure not known is NULL) or a text.
using ColumnValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;
std::vector<ColumnValue> rowValues(const RunRow& row);

// A row's tags and warnings as their columns hold them (a line each; a warning "code<TAB>text"),
// and back.
std::string joinedTags(const std::vector<std::string>& tags);
std::vector<std::string> splitLines(const std::string& text);
std::string warningLines(const std::vector<FigureWarning>& warnings);
std::vector<FigureWarning> warningsOf(const std::string& text);

// The row back from a database's result, its columns in rowColumns() order. `Reader` gives
// text(i), integer(i), real(i) (NaN for NULL) and isNull(i) of column i.
template <class Reader> RunRow readRow(const Reader& s) {
    RunRow r;
    int c = 0;
    r.folder = s.text(c++);
    r.uuid = s.text(c++);
    r.start = s.text(c++);
    r.startUnix = s.integer(c++);
    r.stop = s.text(c++);
    r.port = static_cast<int>(s.integer(c++));
    r.device = s.text(c++);
    r.lineSettings = s.text(c++);
    r.settings.radius = s.text(c++);
    r.settings.weight = s.text(c++);
    r.settings.neutral = s.text(c++);
    r.settings.full = s.text(c++);
    r.settings.interval = s.text(c++);
    r.status = s.text(c++);
    r.error = s.text(c++);
    r.records = static_cast<std::uint64_t>(s.integer(c++));
    r.recovered = s.integer(c++) != 0;
    r.hasReport = s.integer(c++) != 0;
    r.label = s.text(c++);
    r.notes = s.text(c++);
    r.motor = s.text(c++);
    r.esc = s.text(c++);
    r.battery = s.text(c++);
    r.propeller = s.text(c++);
    r.tags = splitLines(s.text(c++));
    r.problem = s.text(c++);
    if (!s.isNull(c)) {
        RunFigures f;
        f.analysisVersion = static_cast<int>(s.integer(c++));
        f.log.size = s.integer(c++);
        f.log.mtimeNs = s.integer(c++);
        f.radius = s.text(c++);
        f.weight = s.text(c++);
        f.mainPull = s.integer(c++) != 0;
        f.corrected = s.integer(c++) != 0;
        f.peakPowerW = s.real(c++);
        f.peakPowerU95W = s.real(c++);
        f.peakPowerRpm = s.real(c++);
        f.peakTorqueMNm = s.real(c++);
        f.peakTorqueU95MNm = s.real(c++);
        f.peakTorqueRpm = s.real(c++);
        f.motorFitted = s.integer(c++) != 0;
        f.kvRpmPerV = s.real(c++);
        f.kvU95 = s.real(c++);
        f.resistanceOhm = s.real(c++);
        f.resistanceU95 = s.real(c++);
        f.noLoadCurrentA = s.real(c++);
        f.noLoadCurrentU95 = s.real(c++);
        f.warnings = warningsOf(s.text(c++));
        ++c; // warned: of the warnings
        f.noPeak = s.text(c++);
        r.figures = std::move(f);
    } else {
        c += 23;
    }
    r.runJson = {s.integer(c), s.integer(c + 1), s.integer(c + 2)};
    r.log = {s.integer(c + 3), s.integer(c + 4), s.integer(c + 5)};
    r.report = {s.integer(c + 6), s.integer(c + 7), s.integer(c + 8)};
    return r;
}

} // namespace catalogue
