#include "store/run_store.h"
#include "store/store_sender.h"

#include "support/postgres_server.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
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

// What a kept run's run.json says of it, for a fixture.
struct Kept {
    std::string id;
    std::string label;
    std::string start = "2026-12-25T10:00:00+01:00";
    std::string motor;
    std::vector<std::string> tags;
    bool report = true;
};

// A kept run folder as the archive leaves it: run.json naming its identity, the run log, and the
// report unless the run has none.
fs::path keptRun(const fs::path& runs, const std::string& name, const Kept& run) {
    fs::path dir = runs / name;
    fs::create_directories(dir);
    std::string tags;
    for (const std::string& tag : run.tags)
        tags += (tags.empty() ? "\"" : ", \"") + tag + "\"";
    writeFile(dir / "run.json",
              "{\n  \"format\": 1,\n  \"id\": \"" + run.id + "\",\n  \"start\": \"" + run.start +
                  "\",\n  \"stop\": \"\",\n  \"records\": 200,\n  \"status\": \"Now Ready\",\n"
                  "  \"error\": \"\",\n  \"label\": \"" + run.label + "\",\n  \"notes\": \"\",\n"
                  "  \"motor\": \"" + run.motor + "\",\n  \"tags\": [" + tags + "]\n}\n");
    std::string log;
    for (int i = 0; i < 200; ++i)
        log += std::to_string(i) + ",\"" + run.id + "\",\x01\xff\r\n";
    writeFile(dir / "Temp.dat", log);
    if (run.report)
        writeFile(dir / "save.csv", "report of " + run.id + "\r\n");
    return dir;
}

Kept kept(std::string id, std::string label = "") {
    Kept k;
    k.id = std::move(id);
    k.label = std::move(label);
    return k;
}

catalogue::RunQuery query(const std::function<void(catalogue::RunQuery&)>& set) {
    catalogue::RunQuery q;
    set(q);
    return q;
}

std::vector<std::string> foldersOf(const std::vector<store::StoredRun>& runs) {
    std::vector<std::string> folders;
    for (const store::StoredRun& run : runs)
        folders.push_back(run.row.folder);
    return folders;
}

// A server for the whole suite, a database of its own for each test.
class RunStoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server = tx9test::PostgresServer::start(whyNot); }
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

    static inline std::unique_ptr<tx9test::PostgresServer> server;
    static inline std::string whyNot;
    std::string database;
    tx9test::TempFolder folder;
};

TEST_F(RunStoreTest, ARunSentTwiceIsStoredOnceAndTakenBackByteForByte) {
    const fs::path runs = folder.path() / "bench" / "runs";
    const fs::path sent = keptRun(runs, "2026-12-25_10-00-00", kept("run-a", "first"));
    Kept withoutReport = kept("run-b");
    withoutReport.report = false;
    const fs::path bare = keptRun(runs, "2026-12-25_11-00-00", withoutReport);
    store::RunStore bench(address(), "bench-1");
    EXPECT_EQ(bench.push(sent), store::PushOutcome::Added);
    EXPECT_EQ(bench.push(sent), store::PushOutcome::Unchanged);
    EXPECT_EQ(bench.push(bare), store::PushOutcome::Added);
    ASSERT_EQ(bench.list().size(), 2u);

    const fs::path elsewhere = folder.path() / "other" / "runs";
    store::RunStore other(address(), "bench-2");
    for (const store::StoredRun& run : other.list())
        EXPECT_EQ(other.pull(run.row.uuid, elsewhere), store::PullOutcome::Taken) << run.row.uuid;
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
    const fs::path onA = keptRun(folder.path() / "a" / "runs", "2026-12-25_10-00-00",
                                 kept("run-1", "as kept"));
    store::RunStore a(address(), "bench-a");
    store::RunStore b(address(), "bench-b");
    ASSERT_EQ(a.push(onA), store::PushOutcome::Added);

    const fs::path runsB = folder.path() / "b" / "runs";
    ASSERT_EQ(b.pull("run-1", runsB), store::PullOutcome::Taken);
    const fs::path onB = runsB / onA.filename();
    EXPECT_EQ(b.push(onB), store::PushOutcome::Unchanged) << "the run as taken, sent back unedited";
    keptRun(runsB, onA.filename().string(), kept("run-1", "edited on b"));
    EXPECT_EQ(b.push(onB), store::PushOutcome::TextsAdded);
    EXPECT_EQ(a.push(onA), store::PushOutcome::Unchanged) << "a's own version is its newest";

    const std::vector<store::StoredRun> listed = a.list();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].row.label, "edited on b");
    EXPECT_EQ(listed[0].versions, 2);
    const fs::path fresh = folder.path() / "c" / "runs";
    ASSERT_EQ(a.pull("run-1", fresh), store::PullOutcome::Taken);
    EXPECT_EQ(fileBytes(fresh / onA.filename() / "run.json"), fileBytes(onB / "run.json"));
}

TEST_F(RunStoreTest, ARunLogChangedUnderAKnownIdentityIsRefused) {
    const fs::path dir = keptRun(folder.path() / "runs", "2026-12-25_10-00-00", kept("run-x"));
    store::RunStore bench(address(), "bench");
    ASSERT_EQ(bench.push(dir), store::PushOutcome::Added);
    writeFile(dir / "Temp.dat", "1,2,3\r\n");
    try {
        bench.push(dir);
        FAIL() << "a changed run log was taken";
    } catch (const store::RunRefused& e) {
        EXPECT_NE(std::string(e.what()).find("another run log under the same identity run-x"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(RunStoreTest, ListsAnswerTheCataloguesQuery) {
    const fs::path runs = folder.path() / "runs";
    store::RunStore bench(address(), "bench");
    const struct {
        const char* folder;
        const char* start;
        const char* label;
        const char* motor;
        std::vector<std::string> tags;
    } sent[] = {
        {"r1", "2026-12-01T10:00:00+00:00", "Motor A baseline", "X2212 1000kv", {"esc-a"}},
        {"r2", "2026-12-10T10:00:00+00:00", "motor a timing", "X2212 1000kv", {"esc-b", "hot"}},
        {"r3", "2026-12-20T10:00:00+00:00", "B'; DROP TABLE tx9_runs;--", "F40 2400kv", {"esc-a"}},
    };
    for (const auto& run : sent) {
        Kept k = kept(std::string("id-") + run.folder, run.label);
        k.start = run.start;
        k.motor = run.motor;
        k.tags = run.tags;
        ASSERT_EQ(bench.push(keptRun(runs, run.folder, k)), store::PushOutcome::Added);
    }
    // Two benches' runs of the same second share a folder name and not their tags.
    Kept twin = kept("id-twin", "twin");
    twin.start = "2026-12-01T09:00:00+00:00";
    ASSERT_EQ(store::RunStore(address(), "bench-2").push(keptRun(folder.path() / "b", "r1", twin)),
              store::PushOutcome::Added);

    const std::int64_t dec10 = 1796896800; // 2026-12-10T10:00:00Z
    const struct {
        const char* what;
        catalogue::RunQuery query;
        std::vector<std::string> folders;
    } cases[] = {
        {"everything, newest first", query([](auto&) {}), {"r3", "r2", "r1", "r1"}},
        {"label as a part, any case", query([](auto& q) { q.label = "MOTOR A"; }), {"r2", "r1"}},
        {"motor", query([](auto& q) { q.motor = "2400"; }), {"r3"}},
        {"tag, whole, of this run only", query([](auto& q) { q.tags = {"esc-a"}; }), {"r3", "r1"}},
        {"a tag's part is no tag", query([](auto& q) { q.tags = {"esc"}; }), {}},
        {"every tag given", query([](auto& q) { q.tags = {"esc-b", "hot"}; }), {"r2"}},
        {"since", query([&](auto& q) { q.since = dec10; }), {"r3", "r2"}},
        {"until", query([&](auto& q) { q.until = dec10; }), {"r1", "r1"}},
        {"label order, limited", query([](auto& q) {
             q.sort = catalogue::Sort::Label;
             q.limit = 2;
         }), {"r3", "r1"}},
        {"a text that reads as SQL is a text",
         query([](auto& q) { q.label = "'; DROP TABLE tx9_runs;--"; }), {"r3"}},
        {"a LIKE wildcard is a character", query([](auto& q) { q.label = "%"; }), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(foldersOf(bench.list(c.query)), c.folders) << c.what;
    const std::vector<store::StoredRun> hot = bench.list(query([](auto& q) { q.tags = {"hot"}; }));
    ASSERT_EQ(hot.size(), 1u);
    EXPECT_EQ(hot[0].row.tags, (std::vector<std::string>{"esc-b", "hot"}));
    EXPECT_EQ(hot[0].bench, "bench");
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
                    // Every run is sent by both benches, each from its own copy of the run.
                    const std::string name = "run-" + std::to_string(i);
                    bench.push(keptRun(runs, name, kept("shared-" + std::to_string(i))));
                    bench.push(keptRun(runs, "own-" + name,
                                       kept("own-" + std::to_string(b) + "-" + std::to_string(i))));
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
    const std::vector<store::StoredRun> listed = store::RunStore(address(), "reader").list();
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(3 * kRuns));
    for (const store::StoredRun& run : listed)
        EXPECT_EQ(run.versions, 1) << run.row.uuid << ": one run.json from two benches is one version";
}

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
    const auto keep = [&](store::StoreSender& sender, int i) {
        const std::string name = "2026-12-25_10-00-0" + std::to_string(i);
        keptRun(runs, name, kept("run-" + std::to_string(i)));
        sender.runKept(name);
    };
    {
        store::StoreSender sender(address(), runs, "bench",
                                  [&](const std::string& l) { reports.add(l); });
        for (int i = 0; i < 4; ++i)
            keep(sender, i);
        ASSERT_TRUE(reports.waitFor("sent the run", 4)) << reports.all();

        server->stop();
        for (int i = 4; i < 7; ++i)
            keep(sender, i);
        ASSERT_TRUE(reports.waitFor("sent later", 1)) << reports.all();
        ASSERT_TRUE(server->restart());
        keep(sender, 7);
        ASSERT_TRUE(reports.waitFor("sent the run", 8)) << reports.all();
    }
    EXPECT_TRUE(store::SendQueue(runs).waiting().empty());
    const std::vector<store::StoredRun> listed = store::RunStore(address(), "reader").list();
    EXPECT_EQ(listed.size(), 8u);
    for (const store::StoredRun& run : listed)
        EXPECT_EQ(run.versions, 1) << run.row.uuid;
}

TEST_F(RunStoreTest, AQueueLeftByAnEarlierProgramIsSentAtTheStart) {
    const fs::path runs = folder.path() / "runs";
    keptRun(runs, "2026-12-25_09-00-00", kept("left-1"));
    keptRun(runs, "2026-12-25_09-00-01", kept("left-2"));
    store::SendQueue queue(runs);
    queue.add("2026-12-25_09-00-00");
    queue.add("2026-12-25_09-00-01");
    queue.add("2026-12-25_09-00-02"); // its folder was deleted by hand since
    Reports reports;
    store::StoreSender sender(address(), runs, "bench", [&](const std::string& l) { reports.add(l); });
    ASSERT_TRUE(reports.waitFor("sent the run", 2)) << reports.all();
    EXPECT_EQ(store::RunStore(address(), "reader").list().size(), 2u);
}

TEST_F(RunStoreTest, TheCommandsSendListAndTakeAKeptRun) {
    const tx9test::TempFolder bench;
    const tx9test::TempFolder other;
    const std::string store = "--store=" + server->address(database);
    ASSERT_EQ(tx9test::runProgram(TX9_PROGRAM, bench, {"sim", "--capture", "capture.bin"}).status, 0);
    ASSERT_EQ(tx9test::runProgram(TX9_PROGRAM, bench, {"replay", "capture.bin", "--app-dir", "."}).status, 0);
    const fs::path runs = bench.path() / "runs";
    std::vector<fs::path> keptRuns;
    for (const auto& entry : fs::directory_iterator(runs))
        if (entry.is_directory() && entry.path().filename().string().front() != '.')
            keptRuns.push_back(entry.path());
    ASSERT_EQ(keptRuns.size(), 1u);
    const std::string name = keptRuns[0].filename().string();
    ASSERT_EQ(tx9test::runProgram(TX9_PROGRAM, bench, {"label", name, "bench A", "--app-dir", "."}).status, 0);

    tx9test::Outcome pushed = tx9test::runProgram(TX9_PROGRAM, bench, {"push", store, "--app-dir", "."});
    EXPECT_EQ(pushed.status, 0) << pushed.err;
    EXPECT_EQ(pushed.out, "sent 1 new run, 0 already in the store\n");
    pushed = tx9test::runProgram(TX9_PROGRAM, bench, {"push", name, store, "--app-dir", "."});
    EXPECT_EQ(pushed.out, "sent 0 new runs, 1 already in the store\n") << pushed.err;

    const tx9test::Outcome listed =
        tx9test::runProgram(TX9_PROGRAM, other, {"runs", store, "--label", "bench", "--json"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    const auto json = nlohmann::json::parse(listed.out);
    ASSERT_EQ(json.size(), 1u) << listed.out;
    EXPECT_EQ(json[0]["label"], "bench A");
    EXPECT_TRUE(json[0]["peak_power_W"].is_number()) << listed.out;
    const tx9test::Outcome table = tx9test::runProgram(TX9_PROGRAM, other, {"runs", store});
    EXPECT_NE(table.out.find(name), std::string::npos) << table.out << table.err;

    const tx9test::Outcome pulled = tx9test::runProgram(TX9_PROGRAM, other, {"pull", store, "--app-dir", "."});
    ASSERT_EQ(pulled.status, 0) << pulled.err;
    for (const char* file : {"run.json", "Temp.dat", "save.csv"})
        EXPECT_EQ(fileBytes(other.path() / "runs" / name / file), fileBytes(keptRuns[0] / file)) << file;
    const tx9test::Outcome here = tx9test::runProgram(TX9_PROGRAM, other, {"runs", "--app-dir", "."});
    EXPECT_NE(here.out.find("bench A"), std::string::npos) << here.out << here.err;

    const tx9test::Outcome refused = tx9test::runProgram(
        TX9_PROGRAM, bench, {"push", "--store", "postgresql://bench:secret@lab/dyno", "--app-dir", "."});
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("~/.pgpass"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.err.find("secret"), std::string::npos) << refused.err;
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
