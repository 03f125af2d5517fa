#include "store/run_store.h"
#include "store/store_sender.h"

#include "support/postgres_server.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string fileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// A kept run folder as the archive leaves it: run.json naming its identity, the run log, and the
// report unless `withReport` is false.
fs::path keptRun(const fs::path& runs, const std::string& name, const std::string& id,
                 const std::string& label = "", bool withReport = true) {
    fs::path dir = runs / name;
    fs::create_directories(dir);
    writeFile(dir / "run.json", "{\n  \"format\": 1,\n  \"id\": \"" + id + "\",\n  \"start\": \"" +
                                    name + "\",\n  \"label\": \"" + label + "\"\n}\n");
    std::string log;
    for (int i = 0; i < 200; ++i)
        log += std::to_string(i) + ",\"" + id + "\",\x01\xff\r\n";
    writeFile(dir / "Temp.dat", log);
    if (withReport)
        writeFile(dir / "save.csv", "report of " + id + "\r\n");
    return dir;
}

store::RunFacts facts(std::string start, std::string label = "", std::string motor = "",
                      std::vector<std::string> tags = {}, std::optional<double> power = {},
                      std::optional<double> torque = {}, std::optional<double> kv = {},
                      bool warned = false) {
    store::RunFacts f;
    f.start = std::move(start);
    f.label = std::move(label);
    f.motor = std::move(motor);
    f.tags = std::move(tags);
    f.peakPowerW = power;
    f.peakTorqueMNm = torque;
    f.kvRpmPerV = kv;
    f.warned = warned;
    return f;
}

store::StoreQuery query(const std::function<void(store::StoreQuery&)>& set) {
    store::StoreQuery q;
    set(q);
    return q;
}

class RunStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = tx9test::PostgresServer::start(whyNot);
    }
    static void TearDownTestSuite() { server.reset(); }

    void SetUp() override {
        if (!server)
            GTEST_SKIP() << "no PostgreSQL server for the store's tests: " << whyNot;
        static int databases = 0;
        database = "store_test_" + std::to_string(++databases);
        PGconn* admin = PQconnectdb(server->address().c_str());
        ASSERT_EQ(PQstatus(admin), CONNECTION_OK) << PQerrorMessage(admin);
        PGresult* made = PQexec(admin, ("CREATE DATABASE " + database).c_str());
        ASSERT_EQ(PQresultStatus(made), PGRES_COMMAND_OK) << PQerrorMessage(admin);
        PQclear(made);
        PQfinish(admin);
    }

    store::StoreAddress address() const { return store::StoreAddress(server->address(database)); }

    static std::vector<std::string> namesOf(const std::vector<store::StoredRun>& runs) {
        std::vector<std::string> names;
        for (const store::StoredRun& run : runs)
            names.push_back(run.name);
        return names;
    }

    static inline std::unique_ptr<tx9test::PostgresServer> server;
    static inline std::string whyNot;
    std::string database;
    tx9test::TempFolder folder;
};

TEST_F(RunStoreTest, ARunSentTwiceIsStoredOnceAndTakenBackByteForByte) {
    const fs::path runs = folder.path() / "bench" / "runs";
    const fs::path sent = keptRun(runs, "2026-12-25_10-00-00", "run-a", "first");
    const fs::path bare = keptRun(runs, "2026-12-25_11-00-00", "run-b", "", false);
    store::RunStore bench(address(), "bench-1");
    EXPECT_EQ(bench.push(sent, facts("2026-12-25T10:00:00+01:00", "first")),
              store::PushOutcome::Added);
    EXPECT_EQ(bench.push(sent, facts("2026-12-25T10:00:00+01:00", "first")),
              store::PushOutcome::Unchanged);
    EXPECT_EQ(bench.push(bare, facts("2026-12-25T11:00:00+01:00")), store::PushOutcome::Added);
    ASSERT_EQ(bench.list({}).size(), 2u);

    const fs::path elsewhere = folder.path() / "other" / "runs";
    store::RunStore other(address(), "bench-2");
    for (const store::StoredRun& run : other.list({}))
        EXPECT_EQ(other.pull(run.id, elsewhere), store::PullOutcome::Taken) << run.id;
    for (const fs::path& dir : {sent, bare}) {
        const fs::path taken = elsewhere / dir.filename();
        for (const char* file : {"run.json", "Temp.dat"})
            EXPECT_EQ(fileBytes(taken / file), fileBytes(dir / file)) << taken / file;
        EXPECT_EQ(fs::exists(taken / "save.csv"), fs::exists(dir / "save.csv")) << taken;
    }
    EXPECT_EQ(fileBytes(elsewhere / sent.filename() / "save.csv"), fileBytes(sent / "save.csv"));
    EXPECT_EQ(other.pull("run-a", elsewhere), store::PullOutcome::AlreadyHere);
    EXPECT_EQ(std::distance(fs::directory_iterator(elsewhere), fs::directory_iterator()), 2);
}

TEST_F(RunStoreTest, EditsOnTwoBenchesAreBothKeptAndTheNewestIsShown) {
    const fs::path runsA = folder.path() / "a" / "runs";
    const fs::path onA = keptRun(runsA, "2026-12-25_10-00-00", "run-1", "as kept");
    store::RunStore a(address(), "bench-a");
    store::RunStore b(address(), "bench-b");
    ASSERT_EQ(a.push(onA, facts("", "as kept")), store::PushOutcome::Added);

    const fs::path runsB = folder.path() / "b" / "runs";
    ASSERT_EQ(b.pull("run-1", runsB), store::PullOutcome::Taken);
    const fs::path onB = runsB / onA.filename();
    EXPECT_EQ(b.push(onB, facts("", "as kept")), store::PushOutcome::Unchanged)
        << "the run as taken, sent back unedited";
    keptRun(runsB, onA.filename().string(), "run-1", "edited on b");
    EXPECT_EQ(b.push(onB, facts("", "edited on b")), store::PushOutcome::TextsAdded);
    EXPECT_EQ(a.push(onA, facts("", "as kept")), store::PushOutcome::Unchanged)
        << "a's own version is already its newest";

    const std::vector<store::StoredRun> listed = a.list({});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].facts.label, "edited on b");
    EXPECT_EQ(listed[0].versions, 2);
    const fs::path fresh = folder.path() / "c" / "runs";
    ASSERT_EQ(a.pull("run-1", fresh), store::PullOutcome::Taken);
    EXPECT_EQ(fileBytes(fresh / onA.filename() / "run.json"), fileBytes(onB / "run.json"));
}

TEST_F(RunStoreTest, ARunLogChangedUnderAKnownIdentityIsRefused) {
    const fs::path runs = folder.path() / "runs";
    const fs::path dir = keptRun(runs, "2026-12-25_10-00-00", "run-x");
    store::RunStore bench(address(), "bench");
    ASSERT_EQ(bench.push(dir, facts("")), store::PushOutcome::Added);
    writeFile(dir / "Temp.dat", "1,2,3\r\n");
    try {
        bench.push(dir, facts(""));
        FAIL() << "a changed run log was taken";
    } catch (const store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("another run log under the same identity run-x"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(RunStoreTest, ListsFilterAndSortOnTheRunsFacts) {
    const fs::path runs = folder.path() / "runs";
    store::RunStore bench(address(), "bench");
    struct Run {
        const char* name;
        store::RunFacts facts;
    };
    const std::vector<Run> sent{
        {"r1", facts("2026-12-01T10:00:00+01:00", "Motor A baseline", "X2212 1000kv", {"esc-a"},
                     310.0, {}, 990.0)},
        {"r2", facts("2026-12-10T10:00:00+01:00", "motor a timing", "X2212 1000kv",
                     {"esc-b", "hot"}, 325.5, {}, 1003.0, true)},
        {"r3", facts("2026-12-20T10:00:00+01:00", "B'; DROP TABLE tx9_runs;--",
                     "F40 2400kv", {"esc-a"}, {}, 80.0)},
    };
    for (const Run& run : sent)
        ASSERT_EQ(bench.push(keptRun(runs, run.name, std::string("id-") + run.name), run.facts),
                  store::PushOutcome::Added);

    using Order = store::StoreQuery::Order;
    const struct {
        const char* what;
        store::StoreQuery query;
        std::vector<std::string> names;
    } cases[] = {
        {"everything, newest first", query([](auto&) {}), {"r3", "r2", "r1"}},
        {"label as a part, any case", query([](auto& q) { q.label = "MOTOR A"; }), {"r2", "r1"}},
        {"motor", query([](auto& q) { q.motor = "2400"; }), {"r3"}},
        {"tag, whole", query([](auto& q) { q.tag = "esc-a"; }), {"r3", "r1"}},
        {"a tag's part is no tag", query([](auto& q) { q.tag = "esc"; }), {}},
        {"since a day", query([](auto& q) { q.since = "2026-12-10"; }), {"r3", "r2"}},
        {"until a day, that day in", query([](auto& q) { q.until = "2026-12-10"; }), {"r2", "r1"}},
        {"warned", query([](auto& q) { q.warnedOnly = true; }), {"r2"}},
        {"peak power, unknown last", query([](auto& q) { q.order = Order::PeakPower; }), {"r2", "r1", "r3"}},
        {"Kv", query([](auto& q) { q.order = Order::Kv; q.limit = 1; }), {"r2"}},
        {"label order", query([](auto& q) { q.order = Order::Label; }), {"r3", "r1", "r2"}},
        {"a text that reads as SQL is a text", query([](auto& q) { q.label = "'; DROP TABLE tx9_runs;--"; }), {"r3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(namesOf(bench.list(c.query)), c.names) << c.what;
    EXPECT_EQ(bench.list(query([](auto& q) { q.tag = "hot"; })).at(0).facts.tags, (std::vector<std::string>{"esc-b", "hot"}));
}

TEST_F(RunStoreTest, TwoBenchesSendingAtOnceNeitherDoubleNorLose) {
    constexpr int kRuns = 12;
    std::atomic<int> failures{0};
    std::vector<std::thread> benches;
    for (int b = 0; b < 2; ++b) {
        benches.emplace_back([&, b] {
            try {
                store::RunStore bench(address(), "bench-" + std::to_string(b));
                const fs::path runs = folder.path() / ("bench" + std::to_string(b));
                for (int i = 0; i < kRuns; ++i) {
                    // Every run is sent by both benches: each its own copy of the same run.
                    const std::string name = "run-" + std::to_string(i);
                    bench.push(keptRun(runs, name, "shared-" + std::to_string(i)), facts(name));
                    bench.push(keptRun(runs, "own-" + name, "own-" + std::to_string(b) + "-" +
                                                                std::to_string(i)),
                               facts(name));
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    }
    for (std::thread& t : benches)
        t.join();
    ASSERT_EQ(failures, 0);
    const std::vector<store::StoredRun> listed = store::RunStore(address(), "reader").list({});
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(3 * kRuns));
    for (const store::StoredRun& run : listed)
        EXPECT_EQ(run.versions, 1) << run.id << ": the same run.json from two benches is one version";
}

TEST(StoreAddress, APasswordInTheAddressIsRefused) {
    const struct {
        const char* address;
        bool taken;
    } cases[] = {
        {"postgresql://bench@lab.example:5432/dyno", true},
        {"host=lab user=bench dbname=dyno sslmode=require", true},
        {"postgresql://bench:secret@lab.example/dyno", false},
        {"host=lab user=bench password=secret dbname=dyno", false},
        {"postgresql://lab/dyno?password=secret", false},
        {"host='unterminated", false},
        {"", false},
    };
    for (const auto& c : cases) {
        std::string reason;
        try {
            (void)store::StoreAddress(c.address);
        } catch (const store::StoreError& e) {
            reason = e.what();
        }
        EXPECT_EQ(reason.empty(), c.taken) << c.address << ": " << reason;
        EXPECT_EQ(reason.find("secret"), std::string::npos) << "the refusal repeats the password";
    }
}

TEST(StoreAddress, AStoreThatIsNotThereIsNamedWithTheReason) {
    tx9test::TempFolder folder;
    try {
        store::RunStore bench(store::StoreAddress("host=" + folder.str() + " dbname=x"), "b", 2);
        FAIL() << "connected to nothing";
    } catch (const store::StoreError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot reach the store: "), std::string::npos)
            << e.what();
    }
}

} // namespace

namespace {

// What a sender reported, for a test to wait on.
class Reports {
public:
    void add(const std::string& line) {
        const std::lock_guard lock(m_mutex);
        m_lines.push_back(line);
        m_changed.notify_all();
    }
    // Waits until `count` lines containing `part` came; false when they did not within a minute
    // (the sender is stuck: the test fails rather than hangs).
    bool waitFor(const std::string& part, int count) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::minutes(1), [&] {
            return std::count_if(m_lines.begin(), m_lines.end(), [&](const std::string& l) {
                       return l.find(part) != std::string::npos;
                   }) >= count;
        });
    }
    std::string all() {
        const std::lock_guard lock(m_mutex);
        std::string text;
        for (const std::string& l : m_lines)
            text += l + "\n";
        return text;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};

TEST_F(RunStoreTest, RunsKeptWhileTheServerIsDownAreSentWhenItIsBack) {
    const fs::path runs = folder.path() / "runs";
    Reports reports;
    {
        store::StoreSender sender(address(), runs, "bench", [&](const std::string& l) { reports.add(l); });
        for (int i = 0; i < 4; ++i) {
            const std::string name = "2026-12-25_10-00-0" + std::to_string(i);
            keptRun(runs, name, "run-" + std::to_string(i));
            sender.runKept(name);
        }
        ASSERT_TRUE(reports.waitFor("sent the run", 4)) << reports.all();

        server->stop();
        for (int i = 4; i < 7; ++i) {
            const std::string name = "2026-12-25_10-00-0" + std::to_string(i);
            keptRun(runs, name, "run-" + std::to_string(i));
            sender.runKept(name);
        }
        ASSERT_TRUE(reports.waitFor("sent later", 1)) << reports.all();
        ASSERT_TRUE(server->restart());
        keptRun(runs, "2026-12-25_10-00-07", "run-7");
        sender.runKept("2026-12-25_10-00-07");
        ASSERT_TRUE(reports.waitFor("sent the run", 8)) << reports.all();
    }
    EXPECT_TRUE(store::SendQueue(runs).waiting().empty());
    const std::vector<store::StoredRun> listed = store::RunStore(address(), "reader").list({});
    EXPECT_EQ(listed.size(), 8u);
    for (const store::StoredRun& run : listed)
        EXPECT_EQ(run.versions, 1) << run.id;
}

TEST_F(RunStoreTest, AQueueLeftByAnEarlierProgramIsSentAtTheStart) {
    const fs::path runs = folder.path() / "runs";
    keptRun(runs, "2026-12-25_09-00-00", "left-1");
    keptRun(runs, "2026-12-25_09-00-01", "left-2");
    store::SendQueue(runs).add("2026-12-25_09-00-00");
    store::SendQueue(runs).add("2026-12-25_09-00-01");
    store::SendQueue(runs).add("2026-12-25_09-00-02"); // its folder was deleted by hand since
    Reports reports;
    store::StoreSender sender(address(), runs, "bench", [&](const std::string& l) { reports.add(l); });
    ASSERT_TRUE(reports.waitFor("sent the run", 2)) << reports.all();
    EXPECT_EQ(store::RunStore(address(), "reader").list({}).size(), 2u);
}

} // namespace
