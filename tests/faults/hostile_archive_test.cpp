// Kept runs whose files are hostile: a run.json nested without end or holding a great many keys,
// a FIFO or a device where a run file should be, a folder in place of a file, a line longer than
// any record, a run name holding a line end. Each is refused with a reason naming the run and the
// file, by every reader of the runs (tx9 runs, analyse, plot, label; the curves window's loader
// and live view), nothing blocks or grows without bound, and the good runs beside it still load.
#include "analysis/analysis.h"
#include "curves/live_tail.h"
#include "curves/run_entry.h"
#include "run/run_archive.h"
#include "support/program_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tx9test::Outcome;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

const fs::path kReferenceLog = fs::path(TX9_TEST_DATA) / "realistic_ramp_b" / "expected" / "Temp.dat";
constexpr const char* kHostile = "2026-12-24_10-00-00";
constexpr const char* kGood[] = {"2026-12-23_10-00-00", "2026-12-25_10-00-00"};

// A tx9 command in `folder`, stopped after a minute (a command that blocks fails, it does not
// hang the tests) and, outside the sanitizers (which reserve more address space than this), kept
// to 2 GB of memory so that one reading without bound fails at once.
Outcome tx9(const TempFolder& folder, const std::vector<std::string>& args) {
#if defined(__SANITIZE_ADDRESS__)
    const std::string limit;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    const std::string limit;
#else
    const std::string limit = "ulimit -v 2000000; ";
#endif
#else
    const std::string limit = "ulimit -v 2000000; ";
#endif
    return tx9test::runProgram(TX9_PROGRAM, folder, args, limit + "timeout -s KILL 60");
}

std::string runJson(const std::string& start, const std::string& label,
                    const std::string& extra = "") {
    return R"({"format": 1, "start": ")" + start + R"(", "records": 400, "settings": )" +
           R"({"radius": "50", "weight": "500", "neutral": "1500", "full": "2000", )" +
           R"("interval": "20"}, "label": ")" + label + "\"" + extra + "}\n";
}

// A kept run as the recording program leaves it, with its run log and run.json.
void keepRun(const fs::path& dir, const std::string& start, const std::string& label) {
    fs::create_directories(dir);
    fs::copy_file(kReferenceLog, dir / "Temp.dat");
    writeFile(dir / "run.json", runJson(start, label));
}

std::string nested(std::size_t depth) {
    return ", \"deep\": " + std::string(depth, '[') + std::string(depth, ']');
}

std::string manyKeys(std::size_t keys) {
    std::string text;
    for (std::size_t k = 0; k < keys; ++k)
        text += ", \"key" + std::to_string(k) + "\": " + std::to_string(k);
    return text;
}

void fifo(const fs::path& path) {
    fs::remove(path);
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

void replaceWith(const fs::path& path, const std::function<void(const fs::path&)>& make) {
    fs::remove(path);
    make(path);
}

struct HostileCase {
    const char* name;
    // Makes the hostile run out of a good one in `dir`.
    std::function<void(const fs::path& dir)> make;
    const char* file;   // the file every reason names
    const char* reason; // what every reason says of it
    bool jsonRead;      // run.json does not read: tx9 label is refused too
};

void PrintTo(const HostileCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kStart = "2026-12-24T10:00:00+00:00";

const HostileCase kCases[] = {
    {"RunJsonNestedDeep",
     [](const fs::path& d) { writeFile(d / "run.json", runJson(kStart, "x", nested(100000))); },
     "run.json", "nested deeper than", true},
    {"RunJsonNestedPastTheLimit",
     [](const fs::path& d) { writeFile(d / "run.json", runJson(kStart, "x", nested(3000))); },
     "run.json", "nested deeper than", true},
    {"RunJsonTooLarge",
     [](const fs::path& d) { writeFile(d / "run.json", runJson(kStart, "x", manyKeys(200000))); },
     "run.json", "bytes, more than", true},
    {"RunJsonFifo", [](const fs::path& d) { fifo(d / "run.json"); }, "run.json", "FIFO", true},
    {"RunJsonDevice",
     [](const fs::path& d) { replaceWith(d / "run.json", [](const fs::path& p) {
         fs::create_symlink("/dev/zero", p); }); },
     "run.json", "device", true},
    {"RunJsonFolder",
     [](const fs::path& d) { replaceWith(d / "run.json", [](const fs::path& p) {
         fs::create_directory(p); }); },
     "run.json", "folder", true},
    {"TempDatDevice",
     [](const fs::path& d) { replaceWith(d / "Temp.dat", [](const fs::path& p) {
         fs::create_symlink("/dev/zero", p); }); },
     "Temp.dat", "device", false},
    {"TempDatFifo", [](const fs::path& d) { fifo(d / "Temp.dat"); }, "Temp.dat", "FIFO", false},
    {"TempDatFolder",
     [](const fs::path& d) { replaceWith(d / "Temp.dat", [](const fs::path& p) {
         fs::create_directory(p); }); },
     "Temp.dat", "folder", false},
    {"TempDatEndlessLine",
     [](const fs::path& d) { writeFile(d / "Temp.dat", "0.02,12.5,3,100\r\n" +
                                                           std::string(3 << 20, '7')); },
     "Temp.dat", "an item longer than", false},
};

class HostileRun : public ::testing::TestWithParam<HostileCase> {
protected:
    void SetUp() override {
        keepRun(runs / kGood[0], "2026-12-23T10:00:00+00:00", "good one");
        keepRun(runs / kGood[1], "2026-12-25T10:00:00+00:00", "good two");
        keepRun(hostile, kStart, "hostile");
        GetParam().make(hostile);
    }

    TempFolder folder;
    fs::path runs = folder.path() / "runs";
    fs::path hostile = runs / kHostile;
};

TEST_P(HostileRun, IsRefusedWithItsReasonAndTheOthersStillLoad) {
    const HostileCase& c = GetParam();
    const std::string file = (hostile / c.file).string();
    const auto namesIt = [&](const std::string& text, const std::string& who) {
        EXPECT_NE(text.find(file), std::string::npos) << who << ": " << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << who << ": " << text;
    };

    // The archive's own listing and the analysis, in this process.
    const std::vector<run::KeptRun> kept = run::RunArchive(folder.path(), "").list();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].label, "good two");
    EXPECT_EQ(kept[2].label, "good one");
    if (c.jsonRead)
        namesIt(kept[1].problem, "the archive's list");
    std::string analysed;
    try {
        analysis::readRunFolder(hostile);
    } catch (const analysis::AnalysisError& e) {
        analysed = e.what();
    }
    namesIt(analysed, "the analysis");

    // The curves window's loader: the hostile run with its problem, the good ones with curves.
    const curves::RunEntry entry = curves::loadRun(hostile, analysis::Options{});
    EXPECT_FALSE(entry.usable());
    namesIt(entry.problem, "the curves window");
    for (const char* good : kGood)
        EXPECT_TRUE(curves::loadRun(runs / good, analysis::Options{}).problem.empty()) << good;

    // tx9 runs: one row a run, the hostile one with its reason.
    const Outcome listed = tx9(folder, {"runs", "--app-dir", "."});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::vector<std::string> rows;
    for (std::size_t at = 0, end; (end = listed.out.find('\n', at)) != std::string::npos;
         at = end + 1)
        rows.push_back(listed.out.substr(at, end - at));
    ASSERT_GE(rows.size(), 4u) << listed.out;
    EXPECT_EQ(rows[1].rfind(kGood[1], 0), 0u) << listed.out;
    EXPECT_NE(rows[1].find("good two"), std::string::npos) << listed.out;
    EXPECT_EQ(rows[2].rfind(kHostile, 0), 0u) << listed.out;
    EXPECT_NE(rows[2].find("./runs/" + std::string(kHostile) + "/" + c.file), std::string::npos)
        << listed.out;
    EXPECT_NE(rows[2].find(c.reason), std::string::npos) << listed.out;
    EXPECT_EQ(rows[3].rfind(kGood[0], 0), 0u) << listed.out;
    EXPECT_NE(rows[3].find("good one"), std::string::npos) << listed.out;

    // tx9 analyse and plot of the hostile run: refused, naming it; of a good one beside it: done.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"analyse", hostile.string()},
          std::vector<std::string>{"plot", hostile.string(), "--out", folder.file("p.svg")}}) {
        const Outcome o = tx9(folder, args);
        EXPECT_EQ(o.status, 1) << args[0] << ": " << o.err;
        namesIt(o.err, "tx9 " + args[0]);
    }
    EXPECT_EQ(tx9(folder, {"analyse", (runs / kGood[0]).string()}).status, 0);

    // tx9 label: refused where run.json does not read, and then nothing is written; else done.
    const Outcome labelled = tx9(folder, {"label", hostile.string(), "new"});
    if (c.jsonRead) {
        EXPECT_EQ(labelled.status, 1) << labelled.err;
        namesIt(labelled.err, "tx9 label");
    } else {
        EXPECT_EQ(labelled.status, 0) << labelled.err;
        EXPECT_EQ(run::readKeptRun(hostile).label, "new");
    }
    for (const fs::directory_entry& e : fs::directory_iterator(hostile))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Files, HostileRun, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A run.json of many keys under the size limit reads, and is edited keeping every key in its
// place; its run is listed with the others.
TEST(HostileArchive, ARunJsonOfManyKeysReadsAndKeepsThemWhenEdited) {
    TempFolder folder;
    const fs::path dir = folder.path() / "runs" / kHostile;
    keepRun(dir, kStart, "many");
    writeFile(dir / "run.json", runJson(kStart, "many", manyKeys(40000) + ", \"key7\": \"last\""));
    run::setRunText(dir, "label", "edited");
    const nlohmann::ordered_json json = run::readRunJson(dir);
    EXPECT_EQ(json.at("label"), "edited");
    ASSERT_EQ(json.size(), 40005u);
    // A key given twice keeps its first place and its last value, as nlohmann's parser has it.
    auto it = json.begin();
    std::advance(it, 5 + 7);
    EXPECT_EQ(it.key(), "key7");
    EXPECT_EQ(it.value(), "last");
    EXPECT_EQ(json.back(), 39999);
    const Outcome listed = tx9(folder, {"runs", "--app-dir", "."});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("edited"), std::string::npos) << listed.out;
}

// A run folder whose name holds a line end is one row of tx9 runs, its name escaped.
TEST(HostileArchive, ARunNameWithALineEndIsOneRowEscaped) {
    TempFolder folder;
    keepRun(folder.path() / "runs" / "2026-12-24_10-00-00\nrm -rf", kStart, "odd name");
    const Outcome listed = tx9(folder, {"runs", "--app-dir", "."});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_NE(listed.out.find("2026-12-24_10-00-00\\nrm -rf"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("\nrm -rf"), std::string::npos) << listed.out;
}

// `runs` a plain file: listing it fails with the reason, and a replay that cannot keep its run
// says so with its exit status while its run files are written.
TEST(HostileArchive, RunsAsAPlainFileIsSaidAndNotKept) {
    TempFolder folder;
    writeFile(folder.path() / "runs", "not a folder\n");
    const Outcome listed = tx9(folder, {"runs", "--app-dir", "."});
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.err.find("./runs"), std::string::npos) << listed.err;
    const Outcome replay = tx9(
        folder, {"replay", "--app-dir", ".", std::string(TX9_TEST_DATA) + "/realistic_ramp_b/capture.bin"});
    EXPECT_EQ(replay.out, "Now Ready\n");
    EXPECT_EQ(replay.status, 4) << replay.err;
    EXPECT_NE(replay.err.find("the run was not kept"), std::string::npos) << replay.err;
    EXPECT_NE(replay.err.find("./runs"), std::string::npos) << replay.err;
    EXPECT_EQ(readFile(folder.path() / "Temp.dat"), readFile(kReferenceLog));
    EXPECT_TRUE(fs::is_regular_file(folder.path() / "save.csv"));
}

// The live view of a Temp.dat that is a FIFO or a device: said once, never waited on; a line
// without end: named and skipped, and the records after it read.
TEST(HostileArchive, TheLiveViewRefusesWhatIsNoRunLogAndSkipsAnEndlessLine) {
    TempFolder folder;
    const fs::path log = folder.path() / "Temp.dat";
    for (const auto& make : std::vector<std::function<void()>>{
             [&] { fifo(log); }, [&] { fs::create_symlink("/dev/zero", log); }}) {
        fs::remove(log);
        make();
        curves::LiveTail tail(log);
        const curves::LiveTail::Update first = tail.poll();
        ASSERT_EQ(first.problems.size(), 1u);
        EXPECT_NE(first.problems[0].find(log.string()), std::string::npos) << first.problems[0];
        EXPECT_TRUE(tail.poll().problems.empty()) << "said once";
    }
    fs::remove(log);
    curves::LiveTail tail(log);
    writeFile(log, "0.02,12.5,3,100\r\n" + std::string(3 << 20, '7'));
    const curves::LiveTail::Update endless = tail.poll();
    EXPECT_EQ(endless.added.size(), 1u);
    ASSERT_EQ(endless.problems.size(), 1u);
    EXPECT_NE(endless.problems[0].find("line 2"), std::string::npos) << endless.problems[0];
    EXPECT_NE(endless.problems[0].find("longer than"), std::string::npos) << endless.problems[0];
    writeFile(log, readFile(log) + "7\r\n0.04,12.4,3,200\r\n");
    const curves::LiveTail::Update after = tail.poll();
    EXPECT_TRUE(after.problems.empty()) << after.problems[0];
    ASSERT_EQ(after.added.size(), 1u);
    EXPECT_EQ(after.added[0].rpm, 200);
    EXPECT_EQ(tail.records(), 2u);
}

} // namespace
