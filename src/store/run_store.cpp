#include "store/run_store.h"

#include "run/durable_file.h"
#include "run/json_file.h"
#include "run/regular_file.h"

#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

constexpr std::size_t kRunJsonLimit = std::size_t{1} << 20;
constexpr std::size_t kRunFileLimit = std::size_t{1} << 30;

// The store's tables. tx9_runs holds each run's files once; tx9_run_versions each run.json a
// bench sent, with the facts its lists filter on, the highest version the one shown.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS tx9_runs (
    id text PRIMARY KEY,
    name text NOT NULL,
    bench text NOT NULL,
    temp_dat bytea NOT NULL,
    temp_dat_sha256 text NOT NULL,
    save_csv bytea,
    kept_at timestamptz NOT NULL DEFAULT clock_timestamp()
);
CREATE TABLE IF NOT EXISTS tx9_run_versions (
    version bigserial PRIMARY KEY,
    id text NOT NULL REFERENCES tx9_runs (id),
    bench text NOT NULL,
    run_json bytea NOT NULL,
    run_json_sha256 text NOT NULL,
    stored_at timestamptz NOT NULL DEFAULT clock_timestamp(),
    start text NOT NULL,
    label text NOT NULL,
    motor text NOT NULL,
    tags text[] NOT NULL,
    peak_power_w double precision,
    peak_torque_mnm double precision,
    kv_rpm_per_v double precision,
    warned boolean NOT NULL
);
CREATE INDEX IF NOT EXISTS tx9_run_versions_by_run ON tx9_run_versions (id, version);
)sql";

// The advisory lock that makes the store's tables one bench at a time.
constexpr const char* kSchemaLock = "7251903";

// libpq's message on one line: its lines joined, without the line end.
std::string trimmed(const std::string& text) {
    std::string line;
    for (const char c : text) {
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
    std::optional<std::string> value;
    bool binary = false;

    static Param text(std::string v) { return {std::move(v), false}; }
    static Param bytes(std::string v) { return {std::move(v), true}; }
    static Param null() { return {std::nullopt, false}; }
    static Param optionalText(const std::optional<std::string>& v) {
        return v ? text(*v) : null();
    }
    static Param number(const std::optional<double>& v) {
        if (!v)
            return null();
        std::array<char, 32> buffer{};
        std::snprintf(buffer.data(), buffer.size(), "%.17g", *v);
        return text(buffer.data());
    }
};

class Result {
public:
    explicit Result(PGresult* result) : m_result(result) {}
    ~Result() { PQclear(m_result); }
    Result(const Result&) = delete;
    Result& operator=(const Result&) = delete;
    Result(Result&& other) noexcept : m_result(std::exchange(other.m_result, nullptr)) {}
    Result& operator=(Result&&) = delete;

    int rows() const { return PQntuples(m_result); }
    bool isNull(int row, int column) const { return PQgetisnull(m_result, row, column) != 0; }
    std::string value(int row, int column) const {
        return {PQgetvalue(m_result, row, column),
                static_cast<std::size_t>(PQgetlength(m_result, row, column))};
    }
    std::optional<double> number(int row, int column) const {
        if (isNull(row, column))
            return std::nullopt;
        return std::stod(value(row, column));
    }
    std::string changedRows() const { return PQcmdTuples(m_result); }
    ExecStatusType status() const { return PQresultStatus(m_result); }

private:
    PGresult* m_result;
};

std::string readRunFile(const fs::path& file, std::size_t limit, const char* what) {
    try {
        return run::readRegularFile(file.string(), limit, what);
    } catch (const std::exception& e) {
        throw RunRefused(e.what());
    }
}

// The text array of a PostgreSQL result ("{a,\"b c\"}") as its items.
std::vector<std::string> textArray(const std::string& text) {
    std::vector<std::string> items;
    if (text.size() < 2)
        return items;
    std::string item;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '\\' && i + 2 < text.size())
                item.push_back(text[++i]);
            else if (c == '"')
                quoted = false;
            else
                item.push_back(c);
        } else if (c == '"') {
            quoted = true;
            any = true;
        } else if (c == ',') {
            items.push_back(std::move(item));
            item.clear();
            any = false;
        } else {
            item.push_back(c);
            any = true;
        }
    }
    if (any || !item.empty())
        items.push_back(std::move(item));
    return items;
}

const char* orderClause(StoreQuery::Order order) {
    switch (order) {
    case StoreQuery::Order::Date: return "v.start DESC, r.id";
    case StoreQuery::Order::PeakPower: return "v.peak_power_w DESC NULLS LAST, v.start DESC";
    case StoreQuery::Order::PeakTorque: return "v.peak_torque_mnm DESC NULLS LAST, v.start DESC";
    case StoreQuery::Order::Kv: return "v.kv_rpm_per_v DESC NULLS LAST, v.start DESC";
    case StoreQuery::Order::Label: return "lower(v.label), v.start DESC";
    }
    return "v.start DESC, r.id";
}

// A folder name not yet taken in `runsDir`: `name`, else `name-2`, `name-3`, ...
fs::path freeFolder(const fs::path& runsDir, const std::string& name) {
    fs::path dir = runsDir / name;
    for (int n = 2; fs::exists(dir); ++n)
        dir = runsDir / (name + "-" + std::to_string(n));
    return dir;
}

} // namespace

struct RunStore::Connection {
    PGconn* conn = nullptr;

    ~Connection() { PQfinish(conn); }

    [[noreturn]] void fail(const std::string& what) const {
        throw StoreError(what + ": " + trimmed(PQerrorMessage(conn)));
    }

    Result exec(const char* sql, const std::vector<Param>& params, const char* what,
                bool binaryResult = false) const {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const Param& p : params) {
            values.push_back(p.value ? p.value->data() : nullptr);
            lengths.push_back(p.value ? static_cast<int>(p.value->size()) : 0);
            formats.push_back(p.binary ? 1 : 0);
        }
        Result result(PQexecParams(conn, sql, static_cast<int>(params.size()), nullptr,
                                   values.data(), lengths.data(), formats.data(),
                                   binaryResult ? 1 : 0));
        const ExecStatusType status = result.status();
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(what);
        return result;
    }

    void run(const char* sql, const char* what) const {
        Result result(PQexec(conn, sql));
        const ExecStatusType status = result.status();
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(what);
    }

    // A transaction that rolls back unless committed.
    class Transaction {
    public:
        Transaction(const Connection& db, const std::string& what) : m_db(db), m_what(what) {
            m_db.run("BEGIN", m_what.c_str());
        }
        ~Transaction() {
            if (!m_done)
                PQclear(PQexec(m_db.conn, "ROLLBACK"));
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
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

RunStore::RunStore(const StoreAddress& address, std::string bench, int connectTimeoutSeconds)
    : m_db(std::make_unique<Connection>()), m_bench(std::move(bench)) {
    const std::string timeout = std::to_string(connectTimeoutSeconds);
    const std::array<const char*, 4> keys{"dbname", "connect_timeout", "application_name", nullptr};
    const std::array<const char*, 4> values{address.text().c_str(), timeout.c_str(), "tx9", nullptr};
    // expand_dbname: the address is read as a whole connection string; its own connect_timeout,
    // if it has one, comes after and wins.
    m_db->conn = PQconnectdbParams(keys.data(), values.data(), 1);
    if (m_db->conn == nullptr)
        throw StoreError("cannot reach the store: out of memory");
    if (PQstatus(m_db->conn) != CONNECTION_OK)
        m_db->fail("cannot reach the store");
    m_db->run("SET client_min_messages = warning", "cannot set up the store's session");
    Connection::Transaction schema(*m_db, "cannot set up the store's tables");
    m_db->exec("SELECT pg_advisory_xact_lock($1::bigint)", {Param::text(kSchemaLock)},
               "cannot set up the store's tables");
    m_db->run(kSchema, "cannot set up the store's tables");
    schema.commit();
}

RunStore::~RunStore() = default;

PushOutcome RunStore::push(const fs::path& runDir, const RunFacts& facts) {
    const std::string id = runIdentity(runDir);
    const std::string runJson = readRunFile(runDir / "run.json", kRunJsonLimit, "a run.json");
    const std::string log = readRunFile(runDir / "Temp.dat", kRunFileLimit, "a run log");
    std::optional<std::string> report;
    std::error_code ec;
    if (fs::exists(runDir / "save.csv", ec))
        report = readRunFile(runDir / "save.csv", kRunFileLimit, "a run report");
    const std::string name = runDir.filename().string();
    const std::string what = "cannot send the run " + name + " to the store";

    Connection::Transaction transaction(*m_db, what);
    m_db->exec("SELECT pg_advisory_xact_lock(hashtextextended($1, 0))", {Param::text(id)}, what.c_str());
    PushOutcome outcome = PushOutcome::Unchanged;
    const Result added = m_db->exec(
        "INSERT INTO tx9_runs (id, name, bench, temp_dat, temp_dat_sha256, save_csv) "
        "VALUES ($1, $2, $3, $4, encode(sha256($4), 'hex'), $5) ON CONFLICT (id) DO NOTHING",
        {Param::text(id), Param::text(name), Param::text(m_bench), Param::bytes(log),
         report ? Param::bytes(*report) : Param::null()},
        what.c_str());
    if (added.changedRows() == "1") {
        outcome = PushOutcome::Added;
    } else {
        const Result held = m_db->exec(
            "SELECT temp_dat_sha256 = encode(sha256($2), 'hex'), save_csv IS NULL "
            "FROM tx9_runs WHERE id = $1",
            {Param::text(id), Param::bytes(log)}, what.c_str());
        if (held.rows() != 1 || held.value(0, 0) != "t")
            throw RunRefused(what + ": the store holds another run log under the same identity " +
                             id + " (a folder copied and its Temp.dat changed?)");
        if (report && held.value(0, 1) == "t") {
            m_db->exec("UPDATE tx9_runs SET save_csv = $2 WHERE id = $1",
                       {Param::text(id), Param::bytes(*report)}, what.c_str());
            outcome = PushOutcome::TextsAdded;
        }
    }
    nlohmann::json tags = nlohmann::json::array();
    for (const std::string& tag : facts.tags)
        tags.push_back(tag);
    const Result version = m_db->exec(
        "INSERT INTO tx9_run_versions (id, bench, run_json, run_json_sha256, start, label, motor, "
        "tags, peak_power_w, peak_torque_mnm, kv_rpm_per_v, warned) "
        "SELECT $1, $2, $3, encode(sha256($3), 'hex'), $4, $5, $6, "
        "ARRAY(SELECT jsonb_array_elements_text($7::jsonb)), $8, $9, $10, $11 "
        "WHERE NOT EXISTS (SELECT 1 FROM (SELECT run_json_sha256 FROM tx9_run_versions "
        "  WHERE id = $1 AND bench = $2 ORDER BY version DESC LIMIT 1) mine "
        "  WHERE mine.run_json_sha256 = encode(sha256($3), 'hex')) "
        "AND NOT EXISTS (SELECT 1 FROM (SELECT run_json_sha256 FROM tx9_run_versions "
        "  WHERE id = $1 ORDER BY version DESC LIMIT 1) newest "
        "  WHERE newest.run_json_sha256 = encode(sha256($3), 'hex'))",
        {Param::text(id), Param::text(m_bench), Param::bytes(runJson), Param::text(facts.start),
         Param::text(facts.label), Param::text(facts.motor), Param::text(tags.dump()),
         Param::number(facts.peakPowerW), Param::number(facts.peakTorqueMNm),
         Param::number(facts.kvRpmPerV), Param::text(facts.warned ? "true" : "false")},
        what.c_str());
    if (version.changedRows() == "1" && outcome == PushOutcome::Unchanged)
        outcome = PushOutcome::TextsAdded;
    transaction.commit();
    return outcome;
}

std::vector<StoredRun> RunStore::list(const StoreQuery& query) {
    const std::string sql =
        std::string("SELECT r.id, r.name, r.bench, v.start, v.label, v.motor, v.tags, "
                    "v.peak_power_w, v.peak_torque_mnm, v.kv_rpm_per_v, v.warned, "
                    "(SELECT count(*) FROM tx9_run_versions c WHERE c.id = r.id) "
                    "FROM tx9_runs r CROSS JOIN LATERAL (SELECT * FROM tx9_run_versions w "
                    "  WHERE w.id = r.id ORDER BY w.version DESC LIMIT 1) v "
                    "WHERE ($1::text IS NULL OR strpos(lower(v.label), lower($1)) > 0) "
                    "AND ($2::text IS NULL OR strpos(lower(v.motor), lower($2)) > 0) "
                    "AND ($3::text IS NULL OR $3 = ANY (v.tags)) "
                    "AND ($4::text IS NULL OR left(v.start, length($4)) >= $4) "
                    "AND ($5::text IS NULL OR left(v.start, length($5)) <= $5) "
                    "AND (NOT $6::boolean OR v.warned) "
                    "ORDER BY ") +
        orderClause(query.order) + " LIMIT $7::bigint";
    const Result rows = m_db->exec(
        sql.c_str(),
        {Param::optionalText(query.label), Param::optionalText(query.motor),
         Param::optionalText(query.tag), Param::optionalText(query.since),
         Param::optionalText(query.until), Param::text(query.warnedOnly ? "true" : "false"),
         query.limit ? Param::text(std::to_string(*query.limit)) : Param::null()},
        "cannot list the store's runs");
    std::vector<StoredRun> runs;
    runs.reserve(static_cast<std::size_t>(rows.rows()));
    for (int i = 0; i < rows.rows(); ++i) {
        StoredRun run;
        run.id = rows.value(i, 0);
        run.name = rows.value(i, 1);
        run.bench = rows.value(i, 2);
        run.facts.start = rows.value(i, 3);
        run.facts.label = rows.value(i, 4);
        run.facts.motor = rows.value(i, 5);
        run.facts.tags = textArray(rows.value(i, 6));
        run.facts.peakPowerW = rows.number(i, 7);
        run.facts.peakTorqueMNm = rows.number(i, 8);
        run.facts.kvRpmPerV = rows.number(i, 9);
        run.facts.warned = rows.value(i, 10) == "t";
        run.versions = std::stoi(rows.value(i, 11));
        runs.push_back(std::move(run));
    }
    return runs;
}

PullOutcome RunStore::pull(const std::string& id, const fs::path& runsDir) {
    const Result rows = m_db->exec(
        "SELECT r.name, r.temp_dat, r.save_csv, v.run_json FROM tx9_runs r "
        "CROSS JOIN LATERAL (SELECT run_json FROM tx9_run_versions w WHERE w.id = r.id "
        "  ORDER BY w.version DESC LIMIT 1) v WHERE r.id = $1",
        {Param::text(id)}, "cannot take the run from the store", true);
    if (rows.rows() != 1)
        throw StoreError("the store holds no run " + id);
    const std::string name = rows.value(0, 0);
    if (name.empty() || name.front() == '.' || name.find('/') != std::string::npos ||
        name == "..")
        throw StoreError("the store's run " + id + " has an unusable folder name");

    std::error_code ec;
    fs::create_directories(runsDir, ec);
    if (ec)
        throw StoreError("cannot make " + runsDir.string() + ": " + ec.message());
    for (int n = 1;; ++n) {
        const fs::path dir = runsDir / (n == 1 ? name : name + "-" + std::to_string(n));
        if (!fs::exists(dir / "run.json", ec))
            break;
        try {
            if (runIdentity(dir) == id)
                return PullOutcome::AlreadyHere;
        } catch (const StoreError&) {
        }
    }
    const fs::path incoming =
        runsDir / (".incoming-" + name + "-" + std::to_string(::getpid()));
    fs::remove_all(incoming, ec);
    if (!fs::create_directory(incoming, ec))
        throw StoreError("cannot make " + incoming.string() + ": " +
                         (ec ? ec.message() : std::string("it is there")));
    try {
        run::writeNewFile(incoming / "Temp.dat", rows.value(0, 1));
        if (!rows.isNull(0, 2))
            run::writeNewFile(incoming / "save.csv", rows.value(0, 2));
        run::writeNewFile(incoming / "run.json", rows.value(0, 3));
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
    const fs::path file = runDir / "run.json";
    nlohmann::ordered_json json;
    try {
        json = run::readJsonObject(file.string());
    } catch (const std::exception& e) {
        throw RunRefused(e.what());
    }
    for (const char* key : {"uuid", "id"}) {
        const auto it = json.find(key);
        if (it != json.end() && it->is_string() && !it->get_ref<const std::string&>().empty())
            return it->get<std::string>();
    }
    throw RunRefused(file.string() + " names no identity of its run");
}

std::string thisBench() {
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0')
        return "bench";
    return name.data();
}

} // namespace store
