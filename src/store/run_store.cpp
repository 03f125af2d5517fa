/*
 * Stores kept run folders in PostgreSQL through libpq and turns them back into folders. The
 * constructor connects and makes the tables; push(), list() and pull() then share that one
 * connection. push() reads and analyses a folder first, then stores its files and catalogue row in
 * one transaction. list() turns a catalogue query into SQL over the `runs` view, and pull() builds
 * a folder from the stored bytes. Values go out as Param and answers come back as Result; a failed
 * statement throws StoreError, and an open Transaction rolls back as it unwinds.
 */
#include "store/run_store.h"

#include "run/durable_file.h"
#include "run/regular_file.h"
#include "catalogue/catalogue.h"
#include "catalogue/run_figures.h"

#include <libpq-fe.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <variant>
#include <cstring>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

// The most bytes read from a file: 1048576 for run.json, 1073741824 for Temp.dat and save.csv. The
// larger one still fits the int in which exec() hands libpq a length (at most 2147483647).
constexpr std::size_t kRunJsonLimit = std::size_t{1} << 20;
constexpr std::size_t kRunFileLimit = std::size_t{1} << 30;

// The store's tables. tx9_runs holds each run's files once; tx9_run_versions each run.json a
// bench sent, with the run's catalogue row as that bench read it (its columns made from
// catalogue::rowColumns()), the highest version the one shown (`newest`, kept by the sends). The views `runs` and `run_tags`
// are those rows as the catalogue's query asks for them.
std::string schemaSql() {
    std::string columns;
    for (const catalogue::RowColumn& column : catalogue::rowColumns()) {
        // Each column brings its own leading comma, because the list is pasted straight after the
        // `newest` column.
        columns += ",\n    " + std::string(column.name) + " ";
        switch (column.kind) {
        case catalogue::ColumnKind::Integer: columns += "bigint"; break;
        case catalogue::ColumnKind::Real: columns += "double precision"; break;
        case catalogue::ColumnKind::Text: columns += "text"; break;
        }
        // Ties each version to its tx9_runs row, so push() has to insert the run before its
        // version.
        if (std::string_view(column.name) == "uuid")
            columns += " NOT NULL REFERENCES tx9_runs (uuid)";
    }
    // The raw string leaves the \n in E'\n' for PostgreSQL to read, which splits the tags at line
    // ends. `runs` takes v.*, so its `bench` is the one that sent the newest version, not the one
    // that first sent the run.
    return R"sql(
CREATE TABLE IF NOT EXISTS tx9_runs (
    uuid text PRIMARY KEY,
    folder text NOT NULL,
    bench text NOT NULL,
    temp_dat bytea NOT NULL,
    temp_dat_sha256 text NOT NULL,
    save_csv bytea,
    kept_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    versions bigint NOT NULL DEFAULT 0
);
CREATE TABLE IF NOT EXISTS tx9_run_versions (
    version bigserial PRIMARY KEY,
    bench text NOT NULL,
    run_json bytea NOT NULL,
    run_json_sha256 text NOT NULL,
    stored_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    newest boolean NOT NULL DEFAULT true)sql" +
           columns + R"sql(
);
CREATE INDEX IF NOT EXISTS tx9_run_versions_by_run ON tx9_run_versions (uuid, version);
CREATE INDEX IF NOT EXISTS tx9_run_versions_newest ON tx9_run_versions (start_unix) WHERE newest;
CREATE OR REPLACE VIEW runs AS
    SELECT v.*, r.versions FROM tx9_run_versions v JOIN tx9_runs r USING (uuid) WHERE v.newest;
CREATE OR REPLACE VIEW run_tags AS
    SELECT r.uuid, t.tag FROM runs r
    CROSS JOIN LATERAL unnest(string_to_array(r.tags, E'\n')) AS t (tag);
)sql";
}

// The advisory lock that makes the store's tables one bench at a time.
constexpr const char* kSchemaLock = "7251903";

// libpq's message on one line: its lines joined, without the line end.
std::string trimmed(const std::string& text) {
    std::string line;
    for (const char c : text) {
        // A run of line ends and tabs gives one space, and none at the start: "x\n\ty\n" becomes
        // "x y" once the last space is dropped below.
        if (c == '\n' || c == '\t') {
            if (!line.empty() && line.back() != ' ')
                line.push_back(' ');
        } else {
            line.push_back(c);
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// One value of a statement: text, bytes sent as they are, or SQL NULL.
struct Param {
    // No value means SQL NULL; an empty string is a value of its own and is sent as one.
    std::optional<std::string> value;
    bool binary = false;

    static Param text(std::string v) { return {std::move(v), false}; }
    static Param bytes(std::string v) { return {std::move(v), true}; }
    static Param null() { return {std::nullopt, false}; }
    static Param optionalText(const std::optional<std::string>& v) {
        return v ? text(*v) : null();
    }
    // Turns a catalogue value into its text form, which the server reads as the column's type. An
    // alternative that is none of the three becomes NULL.
    static Param of(const catalogue::ColumnValue& v) {
        if (const auto* i = std::get_if<std::int64_t>(&v))
            return text(std::to_string(*i));
        if (const auto* d = std::get_if<double>(&v)) {
            // NaN and infinities are stored as NULL, and Result::real() gives NULL back as NaN, so
            // an unknown figure stays unknown through the store.
            if (!std::isfinite(*d))
                return null();
            // 17 significant digits bring the same double back when read. The longest such text,
            // as in -1.2345678901234567e-308, has 24 characters and fits with its end mark.
            std::array<char, 32> buffer{};
            std::snprintf(buffer.data(), buffer.size(), "%.17g", *d);
            return text(buffer.data());
        }
        if (const auto* t = std::get_if<std::string>(&v))
            return text(*t);
        return null();
    }
};

// Owns one PGresult and clears it once. Cells are copied out as strings, so they outlive the
// result.
class Result {
public:
    explicit Result(PGresult* result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    // Leaves the source null, and PQclear() ignores null, so the moved-from object clears nothing.
    Result(Result&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
    Result& operator=(Result&&) = delete;

    int rows() const { return PQntuples(m_result); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result, row, column) != 0; }
    // The length comes from libpq, since a binary value may hold zero bytes that would end a C
    // string early.
    std::string value(int row, int column) const {
        return {PQgetvalue(m_result, row, column),
                static_cast<std::size_t>(PQgetlength(m_result, row, column))};
    }
    // NULL reads as 0; a caller that must tell the two apart asks isNull() first.
    std::int64_t integer(int row, int column) const {
        return isNull(row, column) ? 0 : std::stoll(value(row, column));
    }
    double real(int row, int column) const {
        return isNull(row, column) ? std::numeric_limits<double>::quiet_NaN()
                                   : std::stod(value(row, column));
    }
    // The count of rows a command changed, as text: "1" or "0" for the single-row insert in
    // push().
    std::string changedRows() const { return PQcmdTuples(m_result); }
    ExecStatusType status() const { return PQresultStatus(m_result); }

private:
    PGresult* m_result;
};

// Turns a read failure into RunRefused, which tells StoreSender to drop the run from its queue
// instead of trying again.
std::string readRunFile(const fs::path& file, std::size_t limit, const char* what) {
    try {
        return run::readRegularFile(file.string(), limit, what);
    } catch (const std::exception& e) {
        throw RunRefused(e.what());
    }
}

// One row of a result as catalogue::readRow() reads a row.
class RowReader {
public:
    RowReader(const Result& result, int row) : m_result(result), m_row(row) {}
    std::string text(int column) const { return m_result.value(m_row, column); }
    std::int64_t integer(int column) const { return m_result.integer(m_row, column); }
    double real(int column) const { return m_result.real(m_row, column); }
    bool isNull(int column) const { return m_result.isNull(m_row, column); }

private:
    // Only a reference, so the Result must outlive the reader; list() makes a reader for one
    // readRow() call while its rows are still held.
    const Result& m_result;
    int m_row;
};

// The catalogue row of the kept run in `runDir`, with its figures: those its run.json keeps when
// they still hold, else the run analysed now.
catalogue::RunRow rowOf(const fs::path& runDir) {
    catalogue::RunRow row = catalogue::readRunRow(runDir);
    // A row with a problem is refused here, before push() has opened a transaction.
    if (!row.problem.empty())
        throw RunRefused("cannot send the run " + runDir.filename().string() + ": " + row.problem);
    if (!row.figures) {
        bool lasting = true;
        row.figures = catalogue::analyseFigures(runDir, run::readKeptRun(runDir), lasting);
    }
    return row;
}

// A folder name not yet taken in `runsDir`: `name`, else `name-2`, `name-3`, ...
fs::path freeFolder(const fs::path& runsDir, const std::string& name) {
    // Only looks for a free name and reserves nothing. With `a` and `a-2` present it returns
    // `a-3`.
    fs::path dir = runsDir / name;
    for (int n = 2; fs::exists(dir); ++n)
        dir = runsDir / (name + "-" + std::to_string(n));
    return dir;
}

} // namespace

// Owns the libpq connection. PQfinish() accepts null, so a Connection that never got one can be
// destroyed too.
struct RunStore::Connection {
    PGconn* conn = nullptr;

    ~Connection() { PQfinish(conn); }

    // libpq keeps the message of its latest operation only, so this must run before the connection
    // is used again.
    [[noreturn]] void fail(const std::string& what) const {
        throw StoreError(what + ": " + trimmed(PQerrorMessage(conn)));
    }

    // Runs one statement with $1, $2, ... bound from `params` in order. The server infers their
    // types, hence casts such as $1::bigint where the text alone would not settle it.
    // `binaryResult` applies to every column of the answer.
    Result exec(const char* sql, const std::vector<Param>& params, const char* what,
                bool binaryResult = false) const {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const Param& p : params) {
            // These pointers reach into `params`, which stays alive and unchanged until
            // PQexecParams() returns. libpq uses the lengths only for binary values; text ends at
            // its null character.
            values.push_back(p.value ? p.value->data() : nullptr);
            lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
            formats.push_back(p.binary ? 1 : 0);
        }
        Result result(PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr,
                                   values.data(), lengths.data(), formats.data(),
                                   binaryResult ? 1 : 0));
        // A null result, as when memory runs out, reads as a fatal error here, so it takes the
        // same path as a refused statement.
        const ExecStatusType status = result.status();
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(what);
        return result;
    }

    // Takes no parameters, but PQexec() accepts several statements in one string, which the schema
    // text needs and exec() could not send.
    void run(const char* sql, const char* what) const {
        Result result(PQexec(conn, sql));
        const ExecStatusType status = result.status();
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(what);
    }

    // A transaction that rolls back unless committed.
    class Transaction {
    public:
        // If BEGIN fails the constructor throws and the destructor never runs, so no ROLLBACK is
        // sent for a transaction that did not start.
        Transaction(const Connection& db, const std::string& what) : m_db(db), m_what(what) {
            m_db.run("BEGIN", m_what.c_str());
        }
        // Ignores the outcome of ROLLBACK: this often runs while an exception unwinds, and
        // throwing a second one would end the program.
        ~Transaction() {
            if (!m_done)
                PQclear(PQexec(m_db.conn, "ROLLBACK"));
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        // `m_done` is set only after COMMIT succeeds, so a failed commit is still followed by a
        // ROLLBACK.
        void commit() {
            m_db.run("COMMIT", m_what.c_str());
            m_done = true;
        }

    private:
        const Connection& m_db;
        const std::string m_what;
        bool m_done = false;
    };
};

// When anything below throws, `m_db` is already built, so its destructor closes the connection.
RunStore::RunStore(const StoreAddress& address, std::string bench, int connectTimeoutSeconds)
    : m_db(std::make_unique<Connection>()), m_bench(std::move(bench)) {
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    // libpq reads the two arrays in step and stops at the null key, so a new setting goes into
    // both, before that end.
    const std::array<const char*, 4> keys{"dbname", "connect_timeout", "application_name", nullptr};
    const std::array<const char*, 4> values{address.text().c_str(), timeout.c_str(), "tx9", nullptr};
    // expand_dbname: the address is read as a whole connection string; its own connect_timeout,
    // if it has one, comes after and wins.
    m_db->conn = PQconnectdbParams(keys.data(), values.data(), 1);
    // Null means libpq could not even allocate a connection. Other failures give an object with a
    // bad status, whose message fail() can read.
    if (m_db->conn == nullptr)
        throw StoreError("cannot reach the store: out of memory");
    if (PQstatus(m_db->conn) != CONNECTION_OK)
        m_db->fail("cannot reach the store");
    // Without this the server would send a notice for each table and index that CREATE ... IF NOT
    // EXISTS finds in place.
    m_db->run("SET client_min_messages = warning", "cannot set up the store's session");
    Connection::Transaction schema(*m_db, "cannot set up the store's tables");
    // IF NOT EXISTS alone does not keep two sessions from creating the same table at once and one
    // of them failing. The lock goes with the transaction, whether it commits or rolls back.
    m_db->exec("SELECT pg_advisory_xact_lock($1::bigint)", {Param::text(kSchemaLock)},
               "cannot set up the store's tables");
    m_db->run(schemaSql().c_str(), "cannot set up the store's tables");
    schema.commit();
}

RunStore::~RunStore() = default;

PushOutcome RunStore::push(const fs::path& runDir) {
    // Analysis and file reading come before the transaction, so no lock is held during slow disk
    // work and a refused folder sends no statement.
    const catalogue::RunRow row = rowOf(runDir);
    const std::string& id = row.uuid;
    if (id.empty())
        throw RunRefused((runDir / "run.json").string() + " names no identity of its run");
    const std::string runJson = readRunFile(runDir / "run.json", kRunJsonLimit, "a run.json");
    const std::string log = readRunFile(runDir / "Temp.dat", kRunFileLimit, "a run log");
    std::optional<std::string> report;
    std::error_code ec;
    if (fs::exists(runDir / "save.csv", ec))
        report = readRunFile(runDir / "save.csv", kRunFileLimit, "a run report");
    const std::string name = runDir.filename().string();
    const std::string what = "cannot send the run " + name + " to the store";

    Connection::Transaction transaction(*m_db, what);
    // Hashes the identity to the 64-bit key the lock takes. Two identities with the same hash
    // merely wait for each other. All the checks and writes below rely on this lock.
    m_db->exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {Param::text(id)},
               what.c_str());
    PushOutcome outcome = PushOutcome::Unchanged;
    // ON CONFLICT makes a known identity change no row instead of failing the transaction. The
    // server computes the log's hash from the bytes it received.
    const Result added = m_db->exec(
        "INSERT INTO tx9_runs (uuid, folder, bench, temp_dat, temp_dat_sha256, save_csv) "
        "VALUES ($1, $2, $3, $4, encode(sha256($4), 'hex'), $5) ON CONFLICT (uuid) DO NOTHING",
        {Param::text(id), Param::text(name), Param::text(m_bench), Param::bytes(log),
         report ? Param::bytes(*report) : Param::null()},
        what.c_str());
    if (added.changedRows() == "1") {
        outcome = PushOutcome::Added;
    } else {
        // The run was there already, so its log must be the same one. The server hashes the bytes
        // sent now and compares them with the stored hash, without sending the old log back.
        const Result held = m_db->exec(
            "SELECT temp_dat_sha256 = encode(sha256($2), 'hex'), save_csv IS NULL "
            "FROM tx9_runs WHERE uuid = $1",
            {Param::text(id), Param::bytes(log)}, what.c_str());
        if (held.rows() != 1 || held.value(0, 0) != "t")
            throw RunRefused(what + ": the store holds another run log under the same identity " +
                             id + " (a folder copied and its Temp.dat changed?)");
        // Fills in a save.csv that was missing at an earlier send; one already held stays as it
        // is.
        if (report && held.value(0, 1) == "t") {
            m_db->exec("UPDATE tx9_runs SET save_csv = $2 WHERE uuid = $1",
                       {Param::text(id), Param::bytes(*report)}, what.c_str());
            outcome = PushOutcome::TextsAdded;
        }
    }
    // The version is added unless this bench's newest, or the run's newest, is this very
    // run.json: sending again changes nothing.
    std::vector<Param> params{Param::text(m_bench), Param::bytes(runJson)};
    std::string values;
    std::string uuidParam;
    const std::vector<catalogue::ColumnValue> rowValues = catalogue::rowValues(row);
    for (std::size_t i = 0; i < rowValues.size(); ++i) {
        params.push_back(Param::of(rowValues[i]));
        values += ", $" + std::to_string(params.size());
        // Remembers which placeholder carries the identity, so the two subqueries can use it
        // without binding it twice.
        if (std::string_view(catalogue::rowColumns()[i].name) == "uuid")
            uuidParam = "$" + std::to_string(params.size());
    }
    // Checks and inserts in one statement. Say bench A sent X and bench B then sent Y: A sending X
    // again adds nothing, as X is still A's newest, and Y stays shown. A sending Y adds nothing
    // either, as Y is the run's newest. A sending Z adds a version.
    const std::string insert =
        "INSERT INTO tx9_run_versions (bench, run_json, run_json_sha256, " +
        catalogue::rowColumnList() + ") SELECT $1, $2, encode(sha256($2), 'hex')" + values +
        " WHERE NOT EXISTS (SELECT 1 FROM (SELECT run_json_sha256 FROM tx9_run_versions "
        "  WHERE uuid = " + uuidParam + " AND bench = $1 ORDER BY version DESC LIMIT 1) mine "
        "  WHERE mine.run_json_sha256 = encode(sha256($2), 'hex')) "
        "AND NOT EXISTS (SELECT 1 FROM (SELECT run_json_sha256 FROM tx9_run_versions "
        "  WHERE uuid = " + uuidParam + " ORDER BY version DESC LIMIT 1) latest "
        "  WHERE latest.run_json_sha256 = encode(sha256($2), 'hex')) RETURNING version";
    const Result version = m_db->exec(insert.c_str(), params, what.c_str());
    // RETURNING gives one row when the version was inserted and none when either check found the
    // same run.json.
    if (version.rows() == 1) {
        // The new row starts with `newest` true, so the older one is cleared here. Both changes
        // appear together at the commit; otherwise the `runs` view could show the run twice.
        m_db->exec("UPDATE tx9_run_versions SET newest = false WHERE uuid = $1 AND newest AND "
                   "version <> $2::bigint",
                   {Param::text(id), Param::text(version.value(0, 0))}, what.c_str());
        m_db->exec("UPDATE tx9_runs SET versions = versions + 1 WHERE uuid = $1", {Param::text(id)},
                   what.c_str());
        // Added is kept for a new run, although its first version is inserted here too.
        if (outcome == PushOutcome::Unchanged)
            outcome = PushOutcome::TextsAdded;
    }
    transaction.commit();
    return outcome;
}

std::vector<StoredRun> RunStore::list(const catalogue::RunQuery& query) {
    // Numbered placeholders match the $1, $2, ... that exec() binds, so the values must be pushed
    // in the order the selection gives them.
    const catalogue::SqlSelection selection =
        catalogue::selectionSql(query, catalogue::Placeholders::Numbered, "uuid");
    const std::string sql =
        "SELECT " + catalogue::rowColumnList() + ", bench, versions FROM runs" + selection.sql;
    std::vector<Param> params;
    for (const auto& value : selection.values)
        std::visit([&](const auto& v) { params.push_back(Param::of(catalogue::ColumnValue(v))); },
                   value);
    const Result rows = m_db->exec(sql.c_str(), params, "cannot list the store's runs");
    // The catalogue columns come first in the SELECT, so this is the index of `bench`, and
    // `versions` follows it.
    const int extra = static_cast<int>(catalogue::rowColumns().size());
    std::vector<StoredRun> runs;
    runs.reserve(static_cast<std::size_t>(rows.rows()));
    for (int i = 0; i < rows.rows(); ++i) {
        StoredRun run;
        run.row = catalogue::readRow(RowReader(rows, i));
        run.bench = rows.value(i, extra);
        run.versions = static_cast<int>(rows.integer(i, extra + 1));
        runs.push_back(std::move(run));
    }
    return runs;
}

PullOutcome RunStore::pull(const std::string& id, const fs::path& runsDir) {
    // Fetches just the name first, so a run that is already here costs no transfer of its log.
    const Result named = m_db->exec("SELECT folder FROM tx9_runs WHERE uuid = $1", {Param::text(id)},
                                    "cannot take the run from the store");
    if (named.rows() != 1)
        throw StoreError("the store holds no run " + id);
    const std::string name = named.value(0, 0);
    // The name becomes a path under `runsDir`. Refusing a slash and a leading dot, which covers
    // "." and "..", keeps it to one visible folder directly inside.
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos)
        throw StoreError("the store's run " + id + " has an unusable folder name");

    std::error_code ec;
    // Walks `name`, `name-2`, `name-3`, ... up to the first without a run.json. If `name` holds
    // another run and `name-2` holds this one, the second step finds it.
    for (int n = 1;; ++n) {
        const fs::path dir = runsDir / (n == 1 ? name : name + "-" + std::to_string(n));
        if (!fs::exists(dir / "run.json", ec))
            break;
        // A folder whose identity cannot be read counts as another run and the walk goes on;
        // RunRefused is a StoreError, so it is caught here.
        try {
            if (runIdentity(dir) == id)
                return PullOutcome::AlreadyHere;
        } catch (const StoreError&) {
        }
    }
    // Asks for binary results, so the three bytea columns arrive as their raw bytes and not as
    // escaped text.
    const Result rows = m_db->exec(
        "SELECT r.temp_dat, r.save_csv, v.run_json FROM tx9_runs r "
        "JOIN tx9_run_versions v ON v.uuid = r.uuid AND v.newest WHERE r.uuid = $1",
        {Param::text(id)}, "cannot take the run from the store", true);
    if (rows.rows() != 1)
        throw StoreError("the store holds no run " + id);
    fs::create_directories(runsDir, ec);
    if (ec)
        throw StoreError("cannot make " + runsDir.string() + ": " + ec.message());
    // Lies in `runsDir` itself so that the rename stays within one file system. The process id
    // keeps two programs apart, and a leftover of the same name is removed first.
    const fs::path incoming =
        runsDir / (".incoming-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(incoming, ec);
    // create_directory() also returns false, with no error set, when the folder exists, hence the
    // two messages.
    if (!fs::create_directory(incoming, ec))
        throw StoreError("cannot make " + incoming.string() + ": " +
                         (ec ? ec.message() : std::string("it is there")));
    // The files and their folder are made durable before the rename, so a crash cannot leave a
    // half-written run under its final name. The last sync makes the rename itself durable.
    try {
        run::writeNewFile(incoming / "Temp.dat", rows.value(0, 0));
        if (!rows.isNull(0, 1))
            run::writeNewFile(incoming / "save.csv", rows.value(0, 1));
        run::writeNewFile(incoming / "run.json", rows.value(0, 2));
        run::syncFolder(incoming);
        const fs::path dir = freeFolder(runsDir, name);
        fs::rename(incoming, dir);
        run::syncFolder(runsDir);
    } catch (const std::exception& e) {
        fs::remove_all(incoming, ec);
        throw StoreError(std::string("cannot write the run taken from the store: ") + e.what());
    }
    return PullOutcome::Taken;
}

std::string runIdentity(const fs::path& runDir) {
    // Both refusals are RunRefused: a problem reading the run, and a run that reads well but has
    // an empty identity.
    const run::KeptRun kept = run::readKeptRun(runDir);
    if (!kept.problem.empty())
        throw RunRefused(kept.problem);
    if (kept.id.empty())
        throw RunRefused((runDir / "run.json").string() + " names no identity of its run");
    return kept.id;
}

std::string thisBench() {
    // gethostname() may cut a long name without ending it; offering it 255 of the 256 zeroed bytes
    // keeps a null at the end. A failure or an empty name gives "bench".
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return "bench";
    return name.data();
}

} // namespace store
