/*
 * Keeps a SQLite index of the run folders, so that a listing need not read each run again.
 * update() compares the stamps of three files per folder with those in the rows and rereads only
 * the folders that differ; addFigures() analyses the runs whose rows lack figures, and rows()
 * answers queries. The folders hold the truth: a damaged or foreign database is replaced by an
 * empty one for update() to fill, and one that cannot be used gives way to a database in memory.
 * guarded() handles damage that shows up during an operation.
 */
#include "catalogue/catalogue.h"

#include "catalogue/run_figures.h"

#include "analysis/analysis.h"
#include "run/run_files.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ostream>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <set>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <variant>

namespace catalogue {

namespace fs = std::filesystem;

namespace {

// "TX9C": the catalogue's own files told from any other SQLite database.
constexpr int kApplicationId = 0x54583943;
// The layout of the tables below; a catalogue of another layout is made anew.
constexpr int kSchemaVersion = 1;

// The SQL type of each of the row's columns, for the table's definition.
const char* columnType(const RowColumn& column) {
    // The folder name is the key, which lets INSERT OR REPLACE in writeRows() replace a run's row
    // instead of adding a second one.
    if (std::string_view(column.name) == "folder")
        return "TEXT PRIMARY KEY";
    switch (column.kind) {
    case ColumnKind::Integer: return "INTEGER";
    case ColumnKind::Real: return "REAL";
    case ColumnKind::Text: break;
    }
    return "TEXT";
}

using Value = ColumnValue;

// A database that is no database, or one whose pages are broken: made anew.
class Damaged : public CatalogueError {
public:
    using CatalogueError::CatalogueError;
};

// Turns an SQLite error into the exception that decides what happens next: Damaged makes guarded()
// or openFileOrMemory() build the file again, a plain CatalogueError does not. Without a
// connection the reason comes from the code alone.
[[noreturn]] void failed(sqlite3* db, int code, const fs::path& file, const std::string& doing) {
    const std::string reason = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const std::string what = "the run catalogue " + file.string() + ": cannot " + doing + ": " + reason;
    // Extended codes carry the primary code in their low byte: SQLITE_BUSY_SNAPSHOT is 517, and
    // 517 & 255 is 5, SQLITE_BUSY.
    const int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throw Damaged(what);
    if (primary == SQLITE_BUSY)
        throw CatalogueError(what + " (another program is writing it)");
    throw CatalogueError(what);
}

// One prepared statement, finalized when it goes.
class Statement {
public:
    // When this throws, the destructor does not run; nothing is lost, because SQLite leaves the
    // statement null if it cannot prepare it.
    Statement(sqlite3* db, const std::string& sql, const fs::path& file)
        : m_db(db), m_file(file) {
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt,
                                          nullptr);
        if (rc != SQLITE_OK)
            failed(db, rc, file, "read it");
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement twice.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1. A double that is NaN or infinite is stored as NULL, which
    // real() reads back as NaN.
    void bind(int index, const Value& value) {
        int rc = SQLITE_OK;
        if (std::holds_alternative<std::nullptr_t>(value))
            rc = sqlite3_bind_null(m_stmt, index);
        else if (const auto* i = std::get_if<std::int64_t>(&value))
            rc = sqlite3_bind_int64(m_stmt, index, *i);
        else if (const auto* d = std::get_if<double>(&value))
            rc = std::isfinite(*d) ? sqlite3_bind_double(m_stmt, index, *d)
                                   : sqlite3_bind_null(m_stmt, index);
        else {
            const std::string& s = std::get<std::string>(value);
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the string may be gone by the
            // time the statement is stepped.
            rc = sqlite3_bind_text(m_stmt, index, s.data(), static_cast<int>(s.size()),
                                   SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK)
            failed(m_db, rc, m_file, "write it");
    }
    // Whether a row came; false at the end.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        failed(m_db, rc, m_file, "read or write it");
    }
    // Needed between two uses of a statement: SQLite refuses a new binding on one that was stepped
    // and not reset. Clearing the bindings keeps a value of the last row out of the next.
    void reset() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    bool isNull(int column) const { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(m_stmt, column); }
    double real(int column) const {
        return isNull(column) ? std::numeric_limits<double>::quiet_NaN()
                              : sqlite3_column_double(m_stmt, column);
    }
    std::string text(int column) const {
        // The text is fetched before its length, since fetching may convert the value and change
        // the byte count. With pointer and length, a zero byte inside the text does not cut it
        // short.
        const auto* p = sqlite3_column_text(m_stmt, column);
        return p == nullptr ? std::string()
                            : std::string(reinterpret_cast<const char*>(p),
                                          static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, column)));
    }

private:
    sqlite3* m_db;
    // Held by reference, so the path must outlive the statement.
    const fs::path& m_file;
    sqlite3_stmt* m_stmt = nullptr;
};

void execute(sqlite3* db, const std::string& sql, const fs::path& file, const std::string& doing) {
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // The message is not used: failed() asks the connection for the reason, so this copy can go at
    // once.
    sqlite3_free(message);
    if (rc != SQLITE_OK)
        failed(db, rc, file, doing);
}

// A transaction that takes the write lock at once (waiting up to the busy timeout) and is rolled
// back unless committed.
class WriteTransaction {
public:
    WriteTransaction(sqlite3* db, const fs::path& file) : m_db(db), m_file(file) {
        execute(db, "BEGIN IMMEDIATE", file, "write it");
    }
    // Also runs while an exception passes through, which is why the result of the rollback is
    // ignored rather than thrown.
    ~WriteTransaction() {
        if (!m_done)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit() {
        execute(m_db, "COMMIT", m_file, "write it");
        // Reached only when COMMIT succeeded; after a failed one the destructor still rolls back.
        m_done = true;
    }

private:
    sqlite3* m_db;
    const fs::path& m_file;
    bool m_done = false;
};

// The run folders of runs/ (not hidden, folders) with the stamps of their three run files.
struct FolderStamps {
    std::string name;
    std::array<FileStamp, 3> stamps;
};

// Whatever is not a regular file, a symbolic link included, gets the default stamp, just like a
// missing file. A file that appears or disappears therefore changes the folder's stamps.
FileStamp stampAt(int dirFd, const std::string& path) {
    struct stat info {};
    if (::fstatat(dirFd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        return {};
    // Size, time in nanoseconds and inode, the order in which update() reads them back from a row.
    // A time of 2 s and 5 ns becomes 2,000,000,005.
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                static_cast<std::int64_t>(info.st_mtim.tv_nsec),
            static_cast<std::int64_t>(info.st_ino)};
}

std::vector<FolderStamps> runFolders(const fs::path& runs) {
    DIR* dir = ::opendir(runs.c_str());
    // Not a Damaged error, so guarded() lets it pass: a new database would not make the folder
    // readable.
    if (dir == nullptr)
        throw run::ArchiveError("cannot list " + runs.string() + ": " + std::strerror(errno));
    std::vector<FolderStamps> folders;
    // The descriptor belongs to dir, so the folder may be closed only after the threads that use
    // it have been joined.
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        // Some file systems do not tell the type while listing; only for those is the entry
        // examined separately. A symbolic link to a folder is not taken.
        if (entry->d_type != DT_DIR) {
            struct stat info {};
            if (entry->d_type != DT_UNKNOWN ||
                ::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISDIR(info.st_mode))
                continue;
        }
        folders.push_back({name, {}});
    }
    // Thousands of folders: the stamps taken on a few threads, as the kernel's lookups of the
    // files' names are most of a listing's time.
    const auto stampRange = [&folders, fd](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::string& name = folders[i].name;
            folders[i].stamps = {stampAt(fd, name + "/" + run::kRunJsonName),
                                 stampAt(fd, name + "/" + run::kRunLogName),
                                 stampAt(fd, name + "/" + run::kRunReportName)};
        }
    };
    constexpr std::size_t kFoldersAThread = 1024;
    constexpr std::size_t kMostThreads = 4;
    // One thread for each 1024 folders begun, at most four: 1024 folders give 1, 1025 give 2, and
    // 10,000 would give 10 and are held to 4. With one or none the work is done on the calling
    // thread.
    const std::size_t threads =
        std::min(kMostThreads, (folders.size() + kFoldersAThread - 1) / kFoldersAThread);
    if (threads <= 1) {
        stampRange(0, folders.size());
    } else {
        std::vector<std::thread> workers;
        // Rounded up so that no folder is left over: 1025 folders on 2 threads make a share of
        // 513, hence the ranges 0 to 513 and 513 to 1025, the end not included.
        const std::size_t share = (folders.size() + threads - 1) / threads;
        for (std::size_t t = 0; t < threads; ++t)
            workers.emplace_back(stampRange, t * share, std::min(folders.size(), (t + 1) * share));
        for (std::thread& w : workers)
            w.join();
    }
    ::closedir(dir);
    return folders;
}

} // namespace

RunRow readRunRow(const fs::path& runDir) {
    RunRow row;
    row.folder = runDir.filename().string();
    // The stamps before the files are read: a file changed while it is read is read again the
    // next time.
    row.runJson = stampOf(runDir / run::kRunJsonName);
    row.log = stampOf(runDir / run::kRunLogName);
    row.report = stampOf(runDir / run::kRunReportName);
    nlohmann::ordered_json json;
    const run::KeptRun kept = run::readKeptRun(runDir, json);
    row.startUnix = run::startSeconds(kept);
    row.hasReport = kept.hasReport;
    row.problem = kept.problem;
    // A run that cannot be read still gets a row with its stamps and its problem, so it is listed
    // and is not read again until its files change.
    if (!kept.problem.empty())
        return row;
    row.uuid = kept.id;
    row.start = kept.start;
    row.stop = kept.stop;
    row.port = kept.port;
    row.device = kept.device;
    row.lineSettings = kept.lineSettings;
    row.settings = kept.settings;
    row.status = kept.status;
    row.error = kept.error;
    row.records = kept.records;
    row.recovered = kept.recovered;
    row.label = kept.label;
    row.notes = kept.notes;
    row.motor = kept.motor;
    row.esc = kept.esc;
    row.battery = kept.battery;
    row.propeller = kept.propeller;
    row.tags = kept.tags;
    // Figures from run.json are taken only if they can be parsed and figuresCurrent() accepts them
    // for this run and this log. Otherwise the row goes without, and addFigures() can supply them.
    if (const auto it = json.find(kFiguresKey); it != json.end())
        if (std::optional<RunFigures> figures = figuresFrom(*it);
            figures && figuresCurrent(*figures, kept, row.log))
            row.figures = std::move(figures);
    return row;
}

Catalogue::Catalogue(fs::path appDir) : Catalogue(std::move(appDir), Options{}) {}

Catalogue::Catalogue(fs::path appDir, Options options)
    : m_appDir(std::move(appDir)), m_options(options) {
    // The file lies inside the runs folder itself; being no folder, it is passed over by
    // runFolders().
    m_path = runsDir() / kFileName;
    open();
}

Catalogue::~Catalogue() {
    sqlite3_close(m_db);
}

fs::path Catalogue::runsDir() const {
    return m_appDir / run::kRunsFolderName;
}

void Catalogue::openFile(const fs::path& file) {
    // Serves a first opening and a reopening alike, as closing a null connection does nothing.
    sqlite3_close(m_db);
    m_db = nullptr;
    // NOFOLLOW refuses a symbolic link in the path. NOMUTEX leaves out the connection's own
    // locking, so two threads must not use one catalogue at the same time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW |
                      SQLITE_OPEN_NOMUTEX;
    // SQLite usually hands out a connection even when opening fails; failed() reads the reason
    // from it, and the next openFile() closes it.
    const int rc = sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK)
        failed(m_db, rc, file, "open it");
    sqlite3_extended_result_codes(m_db, 1);
    // How long a lock held by another program is waited for before SQLite reports SQLITE_BUSY.
    sqlite3_busy_timeout(m_db, static_cast<int>(m_options.busyTimeout.count()));
}

void Catalogue::open() {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link counts as not regular and is left
    // untouched. A missing file is no obstacle, as openFile() creates it.
    const bool there = ::lstat(m_path.c_str(), &info) == 0;
    if (there && !S_ISREG(info.st_mode)) {
        m_notes.push_back("the run catalogue " + m_path.string() +
                          " is not a regular file: the runs are listed from their folders");
        m_inMemory = true;
    }
    openFileOrMemory(true);
}

void Catalogue::openFileOrMemory(bool remakeIfDamaged) {
    if (!m_inMemory) {
        try {
            openFile(m_path);
            prepareSchema();
            return;
        } catch (const CatalogueError& e) {
            // Only the first attempt may rebuild. makeAnew() calls back with false, so a file that
            // is damaged again ends in the memory database and not in an endless recursion.
            if (remakeIfDamaged && dynamic_cast<const Damaged*>(&e) != nullptr) {
                makeAnew(e.what());
                return;
            }
            m_notes.push_back(std::string(e.what()) + ": the runs are listed from their folders");
            // Stays set for the life of this object: a later rebuild does not return to the file.
            m_inMemory = true;
        }
    }
    // This database starts empty and vanishes when closed, so the runs are read from their folders
    // each time. An error here is not caught and reaches the caller.
    openFile(":memory:");
    prepareSchema();
}

void Catalogue::makeAnew(const std::string& reason) {
    // Closed before the files are removed, so that SQLite holds none of them when the new one is
    // created.
    sqlite3_close(m_db);
    m_db = nullptr;
    m_passingFigures.clear();
    if (!m_inMemory) {
        m_notes.push_back(reason + "; it is made again from the run folders");
        // The side files go too: a leftover log or journal could be taken for one of the new
        // database.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            ::unlink((m_path.string() + suffix).c_str());
    }
    openFileOrMemory(false);
}

void Catalogue::prepareSchema() {
    if (!m_inMemory) {
        // WAL lets other programs go on reading the catalogue while one writes it. A memory
        // database has no file to share and skips this.
        Statement wal(m_db, "PRAGMA journal_mode=WAL", m_path);
        wal.step();
        // A commit waits for no disk: a power cut may cost the last rows written, never the
        // file's soundness (WAL), and the folders hold everything a row says.
        execute(m_db, "PRAGMA synchronous=NORMAL", m_path, "open it");
        // Pages read through a mapping rather than a system call each: a listing of 10,000
        // runs reads some 2,000 of them.
        execute(m_db, "PRAGMA mmap_size=268435456", m_path, "open it");
    }
    // A quick look at the file's header and its own marks: a file that is no database fails
    // here (SQLITE_NOTADB), one of another program or layout is told by its marks.
    std::int64_t application = 0, schema = 0;
    {
        Statement id(m_db, "PRAGMA application_id", m_path);
        if (id.step())
            application = id.integer(0);
        Statement version(m_db, "PRAGMA user_version", m_path);
        if (version.step())
            schema = version.integer(0);
    }
    // Both marks fit, so only the analysis version is left to compare. If its row is missing,
    // analysed keeps its -1.
    if (application == kApplicationId && schema == kSchemaVersion) {
        std::int64_t analysed = -1;
        try {
            // Finalized at the end of the try block, as a statement still reading a table would
            // block the DROP below.
            Statement meta(m_db, "SELECT value FROM meta WHERE key = 'analysis_version'", m_path);
            if (meta.step())
                analysed = meta.integer(0);
        } catch (const Damaged&) {
            throw;
        } catch (const CatalogueError& e) {
            // Marked as this layout, yet without its tables: what is left of a damaged file.
            throw Damaged(e.what());
        }
        if (analysed == analysis::kVersion)
            return;
    } else if (application != 0 && application != kApplicationId) {
        // An id of 0 does not come here: a newly created file has it and goes on to get its
        // tables.
        throw Damaged("the run catalogue " + m_path.string() + " is not a run catalogue");
    }
    // Missing, of another layout or of another analysis version: the tables made anew, to be
    // filled from the folders.
    WriteTransaction write(m_db, m_path);
    execute(m_db, "DROP TABLE IF EXISTS run_tags; DROP TABLE IF EXISTS runs; DROP TABLE IF EXISTS meta",
            m_path, "make it");
    std::string create = "CREATE TABLE runs (";
    // The columns come from the list that the insert and the select use as well, so the three
    // agree. The text ends in "(" only before the first column, which therefore gets no comma.
    for (const RowColumn& column : rowColumns())
        create += (create.back() == '(' ? "" : ", ") + std::string(column.name) + " " + columnType(column);
    create += ")";
    execute(m_db, create, m_path, "make it");
    execute(m_db,
            "CREATE TABLE run_tags (folder TEXT NOT NULL, tag TEXT NOT NULL, PRIMARY KEY (folder, tag));"
            "CREATE INDEX run_tags_by_tag ON run_tags (tag);"
            "CREATE INDEX runs_by_start ON runs (start_unix);"
            "CREATE INDEX runs_by_uuid ON runs (uuid);"
            "CREATE TABLE meta (key TEXT PRIMARY KEY, value INTEGER)",
            m_path, "make it");
    Statement meta(m_db, "INSERT INTO meta (key, value) VALUES ('analysis_version', ?)", m_path);
    meta.bind(1, std::int64_t{analysis::kVersion});
    meta.step();
    // Set in the same transaction as the tables, so an interruption cannot leave a file with the
    // marks but without the tables.
    execute(m_db,
            "PRAGMA application_id = " + std::to_string(kApplicationId) +
                "; PRAGMA user_version = " + std::to_string(kSchemaVersion),
            m_path, "make it");
    write.commit();
}

// Runs the body and, if it meets damage, builds the catalogue anew and runs it once more. The body
// must therefore be able to start from the beginning: the ones below collect their results in
// variables of their own.
template <class F> auto Catalogue::guarded(F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const Damaged& e) {
        makeAnew(e.what());
    }
    // The second run meets an empty catalogue, in which update() knows no folder and so reads them
    // all. Its errors go to the caller.
    return body();
}

std::size_t Catalogue::writeRows(const std::vector<RunRow>& rows,
                                 const std::vector<std::string>& gone) {
    // Without changes no write lock is taken, so a listing need not wait for another program that
    // writes.
    if (rows.empty() && gone.empty())
        return 0;
    WriteTransaction write(m_db, m_path);
    std::string insert = "INSERT OR REPLACE INTO runs (" + rowColumnList() + ") VALUES (";
    for (std::size_t i = 0; i < rowColumns().size(); ++i)
        insert += i == 0 ? "?" : ", ?";
    insert += ")";
    // Made after the transaction, so these statements are finalized before it rolls back when
    // something throws.
    Statement put(m_db, insert, m_path);
    Statement dropTags(m_db, "DELETE FROM run_tags WHERE folder = ?", m_path);
    // A tag that a run names twice is ignored the second time, by the table's key of folder and
    // tag.
    Statement putTag(m_db, "INSERT OR IGNORE INTO run_tags (folder, tag) VALUES (?, ?)", m_path);
    Statement drop(m_db, "DELETE FROM runs WHERE folder = ?", m_path);
    for (const RunRow& row : rows) {
        const std::vector<Value> values = rowValues(row);
        // Values count from 0 and parameters from 1; rowValues() must keep the order of the column
        // list.
        for (std::size_t i = 0; i < values.size(); ++i)
            put.bind(static_cast<int>(i + 1), values[i]);
        put.step();
        put.reset();
        // The old tags go first, or a tag taken off a run would stay in the table.
        dropTags.bind(1, row.folder);
        dropTags.step();
        dropTags.reset();
        for (const std::string& tag : row.tags) {
            putTag.bind(1, row.folder);
            putTag.bind(2, tag);
            putTag.step();
            putTag.reset();
        }
    }
    for (const std::string& folder : gone) {
        for (Statement* s : {&drop, &dropTags}) {
            s->bind(1, folder);
            s->step();
            s->reset();
        }
    }
    write.commit();
    return rows.size() + gone.size();
}

std::size_t Catalogue::update() {
    return guarded([&] {
        std::unordered_map<std::string, std::array<FileStamp, 3>> known;
        {
            // The block ends this reading statement before writeRows() starts its transaction.
            Statement s(m_db,
                        "SELECT folder, run_json_size, run_json_mtime_ns, run_json_inode, log_size, "
                        "log_mtime_ns, log_inode, report_size, report_mtime_ns, report_inode FROM runs",
                        m_path);
            while (s.step())
                known.emplace(s.text(0), std::array<FileStamp, 3>{
                                             FileStamp{s.integer(1), s.integer(2), s.integer(3)},
                                             FileStamp{s.integer(4), s.integer(5), s.integer(6)},
                                             FileStamp{s.integer(7), s.integer(8), s.integer(9)}});
        }
        const fs::path runs = runsDir();
        std::vector<RunRow> changed;
        for (const FolderStamps& folder : runFolders(runs)) {
            const auto it = known.find(folder.name);
            if (it != known.end()) {
                const bool same = it->second == folder.stamps;
                // Taken out whether it changed or not, so what is left after the loop are the rows
                // whose folder was not listed.
                known.erase(it);
                if (same)
                    continue;
            }
            // These figures belong to the folder's earlier content.
            m_passingFigures.erase(folder.name);
            changed.push_back(readRunRow(runs / folder.name));
        }
        std::vector<std::string> gone;
        for (const auto& [folder, stamps] : known) {
            std::error_code ec;
            // Kept since the folders were listed: not gone.
            if (!fs::is_directory(runs / folder, ec)) {
                gone.push_back(folder);
                m_passingFigures.erase(folder);
            }
        }
        // With rows a and b and the folders b, changed, and c, rows b and c are written and a is
        // removed: the result is 3.
        return writeRows(changed, gone);
    });
}

void Catalogue::updateRun(const fs::path& runDir) {
    guarded([&] {
        const std::string folder = runDir.filename().string();
        m_passingFigures.erase(folder);
        std::error_code ec;
        // A folder that is no longer there loses its row, so one call serves a kept, an edited and
        // a removed run.
        if (fs::is_directory(runDir, ec))
            writeRows({readRunRow(runDir)}, {});
        else
            writeRows({}, {folder});
        return 0;
    });
}

std::size_t Catalogue::addFigures() {
    return guarded([&] {
        std::vector<std::string> wanting;
        {
            // Runs with a problem are left out, as they have nothing to analyse. The names are
            // collected first, so no reading statement stays open during the analyses.
            Statement s(m_db, "SELECT folder FROM runs WHERE analysis_version IS NULL AND problem = ''",
                        m_path);
            while (s.step())
                wanting.push_back(s.text(0));
        }
        const fs::path runs = runsDir();
        std::vector<RunRow> analysed;
        bool keepFailed = false;
        for (const std::string& folder : wanting) {
            // Analysed before by this object with a result that does not last; it is not tried
            // again until the folder's entry is erased.
            if (m_passingFigures.count(folder))
                continue;
            const fs::path dir = runs / folder;
            nlohmann::ordered_json json;
            const run::KeptRun kept = run::readKeptRun(dir, json);
            if (!kept.problem.empty())
                continue;
            bool lasting = true;
            RunFigures figures = analyseFigures(dir, kept, lasting);
            // Such figures stay in this object's memory, where rows() finds them, and go neither
            // into run.json nor into the database.
            if (!lasting) {
                m_passingFigures[folder] = std::move(figures);
                continue;
            }
            try {
                keepFigures(dir, figures);
            } catch (const std::exception& e) {
                // Only the first failure is noted, as a folder that cannot be written would give
                // the same note for each run. The figures still reach the row.
                if (!keepFailed)
                    m_notes.push_back(std::string("the figures of the runs are not kept in their "
                                                  "run.json: ") +
                                      e.what());
                keepFailed = true;
            }
            // Read anew because keeping the figures changes run.json: with its old stamp in the
            // row, the next update() would read the run again.
            RunRow row = readRunRow(dir);
            // The figures just computed step in when run.json did not supply them, for instance
            // after a failed keep.
            if (!row.figures && row.problem.empty())
                row.figures = std::move(figures);
            analysed.push_back(std::move(row));
        }
        // Written together at the end, so the write lock is not held during the analyses.
        writeRows(analysed, {});
        return analysed.size();
    });
}

std::vector<RunRow> Catalogue::rows(const RunQuery& query) {
    return guarded([&] {
        // The query's values are bound and not written into the SQL text; they come in the order
        // of its question marks.
        const SqlSelection selection = selectionSql(query, Placeholders::Question);
        Statement s(m_db, "SELECT " + rowColumnList() + " FROM runs" + selection.sql, m_path);
        for (std::size_t i = 0; i < selection.values.size(); ++i)
            std::visit([&](const auto& v) { s.bind(static_cast<int>(i + 1), Value(v)); },
                       selection.values[i]);
        std::vector<RunRow> found;
        while (s.step()) {
            found.push_back(readRow(s));
            // Figures held in memory fill a gap only: those from the database take precedence.
            if (const auto it = m_passingFigures.find(found.back().folder);
                it != m_passingFigures.end() && !found.back().figures)
                found.back().figures = it->second;
        }
        return found;
    });
}

std::size_t Catalogue::size() {
    return guarded([&] {
        Statement s(m_db, "SELECT count(*) FROM runs", m_path);
        return s.step() ? static_cast<std::size_t>(s.integer(0)) : std::size_t{0};
    });
}

std::vector<std::string> recordKeptRun(const fs::path& appDir, const fs::path& runDir,
                                       std::chrono::milliseconds busyTimeout) {
    // Opened for this one run and closed on return, so the notes are those of this opening and
    // this update.
    Catalogue catalogue(appDir, Catalogue::Options{busyTimeout});
    catalogue.updateRun(runDir);
    return catalogue.notes();
}

bool tellEdit(const fs::path& runDir) {
    // Made absolute so that a bare folder name has a parent to examine: inside /x/runs, "NAME"
    // becomes /x/runs/NAME.
    fs::path dir = fs::absolute(runDir).lexically_normal();
    if (!dir.has_filename())
        dir = dir.parent_path(); // "runs/NAME/"
    const fs::path runs = dir.parent_path();
    struct stat info {};
    // An edit never creates a catalogue: outside a runs folder, or where no regular catalogue file
    // exists, nothing is done.
    if (runs.filename() != run::kRunsFolderName ||
        ::lstat((runs / Catalogue::kFileName).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    // The constructor wants the application folder, one level above, and appends the runs folder's
    // name itself.
    Catalogue(runs.parent_path()).updateRun(dir);
    return true;
}

std::function<void(const fs::path&)> keptRunRecorder(fs::path appDir, std::ostream& errors) {
    // The recording program's catalogue stays open from its first keep on, so a keep pays for
    // no opening and, with another program's listing open or not, for no checkpoint at close.
    auto open = std::make_shared<std::unique_ptr<Catalogue>>();
    // A std::function must be copyable, which a unique_ptr is not; through the shared pointer all
    // copies use one catalogue. errors is held by reference and must outlive the function.
    return [appDir = std::move(appDir), &errors, open](const fs::path& runDir) {
        // If opening throws, the pointer stays empty and the next kept run tries again.
        if (!*open)
            *open = std::make_unique<Catalogue>(appDir, Catalogue::Options{kRecorderBusyTimeout});
        Catalogue& catalogue = **open;
        const std::size_t said = catalogue.notes().size();
        catalogue.updateRun(runDir);
        for (std::size_t i = said; i < catalogue.notes().size(); ++i)
            errors << catalogue.notes()[i] << std::endl;
    };
}

} // namespace catalogue
