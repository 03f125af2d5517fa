/*
 * Checks how run::RunArchive keeps finished runs: keep() copies Temp.dat and save.csv from the
 * program's folder into runs/<local start time> with a run.json beside them, and list() reads the
 * kept runs back. runStarted() leaves the note .recording.json, noteReportStarting() and a keep()
 * that fails add what is known by then, and recoverKilledRun() makes a kept run of that note and
 * the Temp.dat still in the folder. Some kills are staged with a forked process and SIGKILL,
 * others by arranging the files such a kill leaves.
 */
#include "run/run_archive.h"

#include "support/ended_run.h"
#include "support/temp_folder.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using std::chrono::seconds;
using std::chrono::system_clock;
using tx9test::readFile;
using tx9test::TempFolder;
using tx9test::writeFile;

// Local time for the duration of a test.
class TimeZone {
public:
    // The old value is copied because setenv() may overwrite the text getenv() points to, and
    // tzset() makes the C library take up the new zone. Objects can be nested, as the listing test
    // does, since each puts back what it found.
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TimeZone() {
        if (m_old)
            ::setenv("TZ", m_old->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Holds nothing when TZ was not set. The destructor then unsets it again, which is not the
    // same as setting it to an empty text.
    std::optional<std::string> m_old;
};

// 2026-12-23 19:55:04 UTC.
const system_clock::time_point kStart = system_clock::from_time_t(1798055704);

// Two records, each ending in CR LF; the record count of 2 expected in many tests comes from here.
const std::string kLog = "0.02,12.34,12.3,12300\r\n0.04,12.35,12.2,12400\r\n";
const std::string kReport = "\"report\"\r\n1,2,3\r\n";

// A weight written with the user's decimal comma, as the window shows it.
run::RunRecord endedRun(system_clock::time_point start = kStart) {
    // 61 s after 19:55:04 gives the stop time 19:56:05 expected below. The texts are radius,
    // weight, neutral timing, full timing and interval.
    return tx9test::endedRun(start, seconds(61), {"50", "500,5", "1000", "2000", "20"});
}

// Names that begin with a dot are included, so a leftover .recording.json or incoming folder shows
// up in a comparison. A directory iterator promises no order, hence the sort; it compares bytes,
// which puts "Temp.dat" before "run.json".
std::vector<std::string> visibleNames(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// `json` with the identity a kept run's run.json carries, where it is written: after "version".
Json withIdOf(const Json& json, const fs::path& kept) {
    // The id cannot be known beforehand, so it is taken from the kept run itself after a check
    // that it is a text and not empty.
    const Json id = run::readRunJson(kept).at("id");
    EXPECT_TRUE(id.is_string() && !id.get<std::string>().empty()) << id;
    Json out = Json::object();
    for (const auto& [key, value] : json.items()) {
        // Copied key by key to get the id into its place: ordered_json objects with the same keys
        // in another order are not equal, and dump() writes them in that order.
        out[key] = value;
        if (key == "version")
            out["id"] = id;
    }
    return out;
}

class RunArchiveTest : public ::testing::Test {
protected:
    // Puts a run log and a report into the program's folder, so a test can call keep() at once.
    // The zone is fixed at UTC, which makes folder names and times the same on any machine.
    RunArchiveTest() : zone("UTC0"), archive(folder.path(), "1.2.3") {
        writeFile(folder.path() / "Temp.dat", kLog);
        writeFile(folder.path() / "save.csv", kReport);
    }
    fs::path runs() const { return folder.path() / "runs"; }

    // Has to stand before `archive`: members are initialised in the order of their declaration,
    // and the archive is built from this folder's path.
    TempFolder folder;
    TimeZone zone;
    run::RunArchive archive;
};

TEST_F(RunArchiveTest, KeepsTheRunFilesByteForByteWithRunJson) {
    const fs::path kept = archive.keep(endedRun());

    EXPECT_EQ(kept, runs() / "2026-12-23_19-55-04");
    EXPECT_EQ(readFile(kept / "Temp.dat"), kLog);
    EXPECT_EQ(readFile(kept / "save.csv"), kReport);
    const Json expected = Json::parse(R"({
      "format": 1, "program": "kavra-tx9-data", "version": "1.2.3",
      "start": "2026-12-23T19:55:04+00:00", "stop": "2026-12-23T19:56:05+00:00",
      "port": 3, "device": "/dev/ttyUSB0", "line_settings": "115200,N,8,1",
      "settings": {"radius": "50", "weight": "500,5", "neutral": "1000", "full": "2000",
                   "interval": "20"},
      "records": 2, "status": "Now Ready", "label": "", "notes": ""})");
    const Json withId = withIdOf(expected, kept);
    EXPECT_EQ(run::readRunJson(kept), withId);
    // Written as a person reads it: two-space indent, keys in the order above.
    EXPECT_EQ(readFile(kept / "run.json"), withId.dump(2) + "\n");
    // Nothing left behind: no incoming folder, no note of a run in progress.
    EXPECT_EQ(visibleNames(runs()), std::vector<std::string>{"2026-12-23_19-55-04"});
}

TEST_F(RunArchiveTest, RunEndedInErrorKeepsItsReasonAndNoReport) {
    run::RunRecord r = endedRun();
    r.status = "Error!";
    r.error = "cannot open /dev/ttyUSB0: Permission denied";
    // The fixture has put a save.csv into the folder all the same. The record alone says that it
    // does not belong to this run, and keep() must go by that.
    r.reportWritten = false;
    const fs::path kept = archive.keep(r);

    EXPECT_FALSE(fs::exists(kept / "save.csv")) << "the save.csv of an earlier Stop was kept";
    EXPECT_EQ(readFile(kept / "Temp.dat"), kLog);
    const Json json = run::readRunJson(kept);
    EXPECT_EQ(json.at("status"), "Error!");
    EXPECT_EQ(json.at("error"), r.error);
    // A run that ended well has no "error" key at all, not an empty one.
    EXPECT_FALSE(run::readRunJson(archive.keep(endedRun())).contains("error"));
}

TEST_F(RunArchiveTest, CountsRecordsOfAnyRunLog) {
    // A last line without its CR LF still counts, so "1,2,3,4\r\n5,6" has 2 records. The last log
    // needs its length of 4 given, because a std::string made from the literal alone would end at
    // the leading zero byte.
    const struct {
        const char* name;
        std::string log;
        std::uint64_t records;
    } cases[] = {
        {"empty", "", 0},
        {"one record", "1,2,3,4\r\n", 1},
        {"last line cut short by a full disk", "1,2,3,4\r\n5,6", 2},
        {"bytes that are not text", std::string("\0\xff\r\n", 4), 1},
    };
    for (const auto& c : cases) {
        writeFile(folder.path() / "Temp.dat", c.log);
        // The runs share one start time, so each gets a folder of its own and the cases do not
        // disturb one another.
        const fs::path kept = archive.keep(endedRun());
        EXPECT_EQ(readFile(kept / "Temp.dat"), c.log) << c.name;
        EXPECT_EQ(run::readRunJson(kept).at("records"), c.records) << c.name;
    }
}

TEST_F(RunArchiveTest, RunsStartedInTheSameSecondGetSuffixesAndNothingIsOverwritten) {
    const fs::path first = archive.keep(endedRun());
    writeFile(folder.path() / "Temp.dat", "second\r\n");
    const fs::path second = archive.keep(endedRun());
    writeFile(folder.path() / "Temp.dat", "third\r\n");
    const fs::path third = archive.keep(endedRun());

    // The first run has no suffix and counting goes on from 2. The files are compared after the
    // third keep, so a later keep that touched an earlier folder would be noticed.
    EXPECT_EQ(second.filename(), "2026-12-23_19-55-04-2");
    EXPECT_EQ(third.filename(), "2026-12-23_19-55-04-3");
    EXPECT_EQ(readFile(first / "Temp.dat"), kLog);
    EXPECT_EQ(readFile(second / "Temp.dat"), "second\r\n");
    EXPECT_EQ(readFile(third / "Temp.dat"), "third\r\n");
}

// The sign in a POSIX TZ text is the reverse of the ISO offset: "NST3:30" lies 3 h 30 min behind
// UTC, so 19:55:04 UTC becomes 16:25:04-03:30. The folder name is the local part of that text,
// with "_" for the "T" and "-" for the colons.
TEST(RunArchiveTime, StartTimesAreLocalWithTheirOffset) {
    const struct {
        const char* tz;
        const char* iso;
        const char* folder;
    } cases[] = {
        {"UTC0", "2026-12-23T19:55:04+00:00", "2026-12-23_19-55-04"},
        {"CET-1", "2026-12-23T20:55:04+01:00", "2026-12-23_20-55-04"},
        {"NST3:30", "2026-12-23T16:25:04-03:30", "2026-12-23_16-25-04"},
    };
    for (const auto& c : cases) {
        TimeZone zone(c.tz);
        EXPECT_EQ(run::isoLocalTime(kStart), c.iso) << c.tz;
        EXPECT_EQ(run::runFolderName(c.iso), c.folder) << c.tz;
    }
    // Text that does not have the form of an ISO time is refused, so it does not end up as a path
    // under the archive.
    EXPECT_THROW(run::runFolderName("2026-12-23 19:55:04"), run::ArchiveError);
    EXPECT_THROW(run::runFolderName("../../etc"), run::ArchiveError);
}

// The run kept under EST5 starts at 21:55:04 UTC, which is 16:55:04 there. Its name sorts before
// the CET runs of the same day, yet it is the newest by an hour and has to come first. Of two runs
// with the same start, the one with the higher suffix comes first.
TEST_F(RunArchiveTest, ListsNewestFirstSkippingHiddenNamesAndListsBrokenRunsWithTheirProblem) {
    TimeZone cet("CET-1");
    archive.keep(endedRun(kStart));
    archive.keep(endedRun(kStart + seconds(3600)));
    archive.keep(endedRun(kStart + seconds(3600)));
    // An hour earlier in local time but later in fact: ordered by the instant, not the name.
    run::RunRecord elsewhere = endedRun(kStart + seconds(7200));
    {
        TimeZone west("EST5");
        archive.keep(elsewhere);
    }
    // What a killed keep and a run in progress leave behind; neither may show up as a run.
    fs::create_directories(runs() / ".incoming-2026-12-24_00-00-00-1");
    writeFile(runs() / ".recording.json", "{}");

    const struct {
        const char* name;
        const char* runJson; // nullptr: no run.json at all
        // A part of the text expected in KeptRun::problem.
        const char* problem;
    } broken[] = {
        {"2026-01-01_00-00-01", nullptr, "run.json"},
        {"2026-01-01_00-00-02", "{\"format\": 1, \"start\": ", "not JSON"},
        {"2026-01-01_00-00-03", "[1, 2]", "not a JSON object"},
        {"2026-01-01_00-00-04",
         R"({"format": 1, "start": "2026-01-01T00:00:04+00:00", "records": -1})", "\"records\""},
        {"2026-01-01_00-00-05",
         R"({"format": 2, "start": "2026-01-01T00:00:05+00:00", "records": 1})", "newer"},
        {"2026-01-01_00-00-06", R"({"format": 1, "start": "yesterday", "records": 1})",
         "\"start\""},
        {"2026-01-01_00-00-07",
         R"({"format": 1, "start": "2026-01-01T00:00:07+00:00", "records": 1, "label": 7.5,
             "settings": {"radius": []}})",
         "\"radius\""},
    };
    for (const auto& b : broken) {
        fs::create_directories(runs() / b.name);
        // Without a text the folder stays empty, which is the case of a run with no run.json.
        if (b.runJson)
            writeFile(runs() / b.name / "run.json", b.runJson);
    }

    const std::vector<run::KeptRun> list = archive.list();
    std::vector<std::string> names;
    for (const auto& r : list)
        names.push_back(r.name);
    // The broken runs keep their places even where no start can be read: "yesterday" in -06 still
    // stands between -07 and -05.
    const std::vector<std::string> expected{
        "2026-12-23_16-55-04", "2026-12-23_21-55-04-2", "2026-12-23_21-55-04",
        "2026-12-23_20-55-04", "2026-01-01_00-00-07",   "2026-01-01_00-00-06",
        "2026-01-01_00-00-05", "2026-01-01_00-00-04",   "2026-01-01_00-00-03",
        "2026-01-01_00-00-02", "2026-01-01_00-00-01"};
    EXPECT_EQ(names, expected);
    for (const auto& r : list) {
        const auto b = std::find_if(std::begin(broken), std::end(broken),
                                    [&](const auto& b) { return r.name == b.name; });
        // A run that is not in the table was kept by keep(), so it has to read back whole and
        // without a problem.
        if (b == std::end(broken)) {
            EXPECT_EQ(r.problem, "") << r.name;
            EXPECT_EQ(r.records, 2u) << r.name;
            EXPECT_TRUE(r.hasReport) << r.name;
            EXPECT_EQ(r.settings.weight, "500,5") << r.name;
        } else {
            EXPECT_NE(r.problem.find(b->problem), std::string::npos) << r.name << ": " << r.problem;
            EXPECT_NE(r.problem.find((runs() / b->name).string()), std::string::npos)
                << "the problem names the file: " << r.problem;
        }
    }
}

TEST_F(RunArchiveTest, NoArchiveYetListsNothing) {
    // The runs folder does not exist at this point; that counts as an empty archive, not as an
    // error.
    EXPECT_TRUE(archive.list().empty());
}

TEST_F(RunArchiveTest, EditingRunJsonKeepsEveryOtherKey) {
    const fs::path kept = archive.keep(endedRun());
    run::editRunJson(kept, [](Json& json) {
        json["motor"] = "2212 920KV";
        json["someone_elses"] = Json{{"nested", {1, 2, 3}}};
    });
    // setRunText() accepts the user's two texts, label and notes. The keys tried further down
    // record what happened in the run and are refused with an ArchiveError.
    run::setRunText(kept, "label", "first pull, 11.1 V");
    run::setRunText(kept, "notes", "ESC warm\nprop 10x4.5");

    // Built from the record alone, as keep() does before it looks at the files; the count of
    // records comes from the run log and has to be filled in here.
    Json expected = run::runJsonOf(endedRun(), "1.2.3");
    expected["records"] = 2;
    expected["label"] = "first pull, 11.1 V";
    expected["notes"] = "ESC warm\nprop 10x4.5";
    expected["motor"] = "2212 920KV";
    expected["someone_elses"] = Json{{"nested", {1, 2, 3}}};
    expected = withIdOf(expected, kept);
    EXPECT_EQ(run::readRunJson(kept), expected);

    for (const char* key : {"status", "records", "settings", "start"})
        EXPECT_THROW(run::setRunText(kept, key, "x"), run::ArchiveError) << key;
    // Compared again after the refused calls: none of them may have changed the file before it
    // threw.
    EXPECT_EQ(run::readRunJson(kept), expected);
    // Only run.json in the folder besides the run files: no temporary left over.
    EXPECT_EQ(visibleNames(kept), (std::vector<std::string>{"Temp.dat", "run.json", "save.csv"}));
}

TEST(RunArchiveFailure, KeepingFailsWithTheReasonAndLeavesNoHalfRun) {
    TimeZone zone("UTC0");
    const struct {
        const char* name;
        const char* missing; // a run file taken away, or nullptr
        bool archiveIsAFile;
        const char* reason;
    } cases[] = {
        {"the run archive is a file", nullptr, true, "runs"},
        {"no run log", "Temp.dat", false, "Temp.dat"},
        {"the report is gone", "save.csv", false, "save.csv"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        const fs::path runs = folder.path() / "runs";
        writeFile(folder.path() / "Temp.dat", kLog);
        writeFile(folder.path() / "save.csv", kReport);
        if (c.missing)
            fs::remove(folder.path() / c.missing);
        // A plain file under the name of the archive's folder makes it impossible to create any
        // run in it.
        if (c.archiveIsAFile)
            writeFile(runs, "x");
        run::RunArchive archive(folder.path(), "1.2.3");
        try {
            archive.keep(endedRun());
            ADD_FAILURE() << c.name << ": kept";
        } catch (const run::ArchiveError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos)
                << c.name << ": " << e.what();
        }
        // In the first case `runs` is a file, which a directory iterator would refuse with an
        // exception. In the others the note may stay, because a later recovery needs it; a kept or
        // incoming folder may not.
        if (fs::is_directory(runs)) {
            for (const auto& e : fs::directory_iterator(runs))
                EXPECT_EQ(e.path().filename(), ".recording.json") << c.name;
        }
    }
}

// The note of a run in progress, as runStarted() leaves it, for a run log already in the folder.
class RecoveryTest : public RunArchiveTest {
protected:
    // No process dies here: to the archive, a killed run is a note with no keep() after it. Status
    // and settings are emptied because the note of a run just started does not have them yet.
    void startedAndKilled() {
        run::RunRecord started = endedRun();
        started.status.clear();
        started.settings = {};
        archive.runStarted(started);
    }
};

TEST_F(RecoveryTest, KeepsTheRunLogOfAKilledRunMarkedRecovered) {
    startedAndKilled();
    const std::optional<fs::path> kept = archive.recoverKilledRun();

    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->filename(), "2026-12-23_19-55-04");
    EXPECT_EQ(readFile(*kept / "Temp.dat"), kLog);
    // The fixture's save.csv lies in the folder, but nothing in the note says that this run began
    // a report.
    EXPECT_FALSE(fs::exists(*kept / "save.csv")) << "a killed run has no report of its own";
    const Json json = run::readRunJson(*kept);
    EXPECT_EQ(json.at("recovered"), true);
    EXPECT_EQ(json.at("records"), 2);
    // The note has no status, so recovery fills in the one a run shows while it is under way.
    EXPECT_EQ(json.at("status"), "Now Running");
    EXPECT_EQ(json.at("port"), 3);
    EXPECT_EQ(json.at("device"), "/dev/ttyUSB0");
    EXPECT_EQ(json.at("start"), "2026-12-23T19:55:04+00:00");
    struct stat info {};
    // The time is taken from the run log in the program's folder, not from the copy, whose own
    // time of writing could be later.
    ASSERT_EQ(::stat((folder.path() / "Temp.dat").c_str(), &info), 0);
    EXPECT_EQ(json.at("stop"), run::isoLocalTime(system_clock::from_time_t(info.st_mtime)))
        << "a killed run stopped when its run log was last written";
    EXPECT_FALSE(json.contains("ended"));
    // Once recovered, never again.
    EXPECT_FALSE(archive.recoverKilledRun());
    EXPECT_EQ(archive.list().size(), 1u);
}

TEST_F(RecoveryTest, ARunWhoseNoteLacksItsFormatIsKeptAsAReadableRun) {
    startedAndKilled();
    Json note = Json::parse(readFile(runs() / ".recording.json"));
    // The recovered run.json is made from the note. Without a format of its own it still has to
    // come out as one that list() reads with no problem.
    note.erase("format");
    writeFile(runs() / ".recording.json", note.dump());

    ASSERT_TRUE(archive.recoverKilledRun());
    const std::vector<run::KeptRun> kept = archive.list();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].problem, "");
    EXPECT_TRUE(kept[0].recovered);
    EXPECT_EQ(kept[0].records, 2u);
}

TEST_F(RecoveryTest, KeepsARunWhoseOwnKeepFailedWithWhatItsEndKnew) {
    startedAndKilled();
    run::RunRecord r = endedRun();
    r.status = "Error!";
    r.error = "device lost";
    // The record says that a report was written, so its absence makes keep() fail. By then the
    // status, the error, the stop time and the settings have gone into the note, and the recovery
    // below has them; after a kill during the run it would have to take the stop time from the run
    // log.
    fs::remove(folder.path() / "save.csv");
    EXPECT_THROW(archive.keep(r), run::ArchiveError);
    EXPECT_TRUE(archive.list().empty());

    const std::optional<fs::path> kept = archive.recoverKilledRun();
    ASSERT_TRUE(kept);
    const Json json = run::readRunJson(*kept);
    EXPECT_EQ(json.at("recovered"), true);
    EXPECT_EQ(json.at("status"), "Error!");
    EXPECT_EQ(json.at("error"), "device lost");
    EXPECT_EQ(json.at("stop"), "2026-12-23T19:56:05+00:00");
    EXPECT_EQ(json.at("settings").at("radius"), "50");
    EXPECT_EQ(readFile(*kept / "Temp.dat"), kLog);
}

TEST_F(RecoveryTest, NothingToRecover) {
    const struct {
        const char* name;
        std::function<void()> arrange;
    } cases[] = {
        {"no note: a run made with archiving off, or one kept and then deleted", [] {}},
        {"an empty run log",
         [&] {
             startedAndKilled();
             writeFile(folder.path() / "Temp.dat", "");
         }},
        {"no run log",
         [&] {
             startedAndKilled();
             fs::remove(folder.path() / "Temp.dat");
         }},
        {"killed after the run was kept, before the note went",
         [&] {
             startedAndKilled();
             const std::string note = readFile(runs() / ".recording.json");
             // keep() removes the note when it is done. Writing it back gives the state of a kill
             // between the two steps: the run is in the archive and the note still asks for it,
             // and recovery must not keep it a second time.
             archive.keep(endedRun());
             writeFile(runs() / ".recording.json", note);
         }},
    };
    for (const auto& c : cases) {
        fs::remove_all(runs());
        writeFile(folder.path() / "Temp.dat", kLog);
        c.arrange();
        // Counted after the arranging, since the last case has one run in the archive already and
        // the others have none.
        const std::size_t before = archive.list().size();
        EXPECT_FALSE(archive.recoverKilledRun()) << c.name;
        EXPECT_EQ(archive.list().size(), before) << c.name;
        // The note goes even when there was nothing to keep, so the next start does not come upon
        // it again.
        EXPECT_FALSE(fs::exists(runs() / ".recording.json")) << c.name;
    }
}

// A run killed after its Stop began the report and before the keep: save.csv is taken only when
// it is the whole report of this run log, written after its last record.
TEST_F(RecoveryTest, AStopKilledBeforeItsKeepTakesSaveCsvOnlyWhenItIsThisRunLogsWholeReport) {
    const std::string header = "\"Run Time (sec)\",\"Output Voltage (V)\",\"Output Current (A)\","
                               "\"RPM\",\"Torque (mNm)\",\"Horse Power (W)\",\"Input Power (W)\","
                               "\"Efficiency (%)\"\r\n";
    // The input power is 12.34 * 12.3 = 151.782. The torque is 0 although the speed rises from 0
    // to 12300, and the report is still taken: recovery compares the measured values with the log
    // and does not work out the torque anew.
    const std::string row1 = "0.02,12.34,12.3,12300,0,0,151.782,0\r\n";
    const std::string row2 = "0.04,12.35,12.2,12400,0,0,150.67,0\r\n";
    // Begins with the empty line that divides the rows from the footer.
    const std::string footer = "\r\n\"Flywheel Radius\",\"Flywheel Weight\",\"ESC Neutral "
                               "Timing\",\"ESC Full Throttle Timing\"\r\n50,500.5,\"1000\",\"2000\"\r\n";
    const std::string whole = header + row1 + row2 + footer;
    const struct {
        const char* name;
        std::optional<std::string> report; // nothing: no save.csv
        // 0 is the limit that is still taken, since file times may be too coarse to tell the two
        // writes apart; -5 is a report older than the log.
        int writtenAfterLogS;              // when save.csv was last written, from the log's
        bool taken;
    } cases[] = {
        {"the whole report of this run log", whole, 1, true},
        {"written in the same instant as the log", whole, 0, true},
        {"no save.csv", std::nullopt, 1, false},
        {"cut short before the footer (killed in the export)", header + row1 + row2, 1, false},
        {"cut inside the footer's last line", whole.substr(0, whole.size() - 2), 1, false},
        {"an earlier run's report of other records", header + row1 + footer, 1, false},
        {"a record's value differs", header + row1 + "0.04,12.35,12.2,12401,0,0,150.67,0\r\n" + footer,
         1, false},
        {"a row more than the log has records", header + row1 + row2 + row2 + footer, 1, false},
        {"a row of other items", header + row1 + "0.04,12.35,12.2,12400\r\n" + footer, 1, false},
        {"no header", row1 + row2 + footer, 1, false},
        {"the same records, written before the log's last record (an earlier run's)", whole, -5,
         false},
    };
    const fs::path log = folder.path() / "Temp.dat";
    const fs::path report = folder.path() / "save.csv";
    for (const auto& c : cases) {
        fs::remove_all(runs());
        // The fixture or the case before has left a save.csv, which would spoil the case without a
        // report.
        fs::remove(report);
        startedAndKilled();
        // Adds the settings and the time of the Stop to the note. 30 s after 19:55:04 is the
        // 19:55:34 expected as the stop time, and the weight of 500.5 can come from nowhere else,
        // as the note was begun with empty settings.
        archive.noteReportStarting({"50", "500.5", "1000", "2000", "20"}, kStart + seconds(30));
        if (c.report) {
            writeFile(report, *c.report);
            // The file time is set outright, because two files written one after the other in a
            // test have no fixed distance in time.
            fs::last_write_time(report, fs::last_write_time(log) + seconds(c.writtenAfterLogS));
        }

        const std::optional<fs::path> kept = archive.recoverKilledRun();
        ASSERT_TRUE(kept) << c.name;
        const Json json = run::readRunJson(*kept);
        EXPECT_EQ(readFile(*kept / "Temp.dat"), kLog) << c.name;
        EXPECT_EQ(fs::exists(*kept / "save.csv"), c.taken) << c.name;
        if (c.taken) {
            EXPECT_EQ(readFile(*kept / "save.csv"), *c.report) << c.name;
        }
        // A whole report proves that the Stop had finished its export, so the run gets the status
        // of a finished one; otherwise it stays at that of a run under way.
        EXPECT_EQ(json.at("status"), c.taken ? "Now Ready" : "Now Running") << c.name;
        EXPECT_EQ(json.at("stop"), "2026-12-23T19:55:34+00:00") << c.name << ": the Stop's time";
        EXPECT_EQ(json.at("settings").at("weight"), "500.5") << c.name;
        EXPECT_EQ(json.at("recovered"), true) << c.name;
        EXPECT_FALSE(json.contains("report_started")) << c.name;
    }
}

// A keep killed at each of its steps: the archive holds the whole run or nothing of it, and the
// next Start recovers a run that was not kept, with what its end knew.
TEST_F(RecoveryTest, KilledWhileKeepingLeavesNoHalfRunAndTheNextStartKeepsIt) {
    // The names are those keep() passes to the step hook. "renamed" comes once the incoming folder
    // has its final name, which is why a kill there leaves a complete run and a kill at the other
    // three leaves none in the list.
    for (const char* at : {"Temp.dat", "save.csv", "run.json", "renamed"}) {
        fs::remove_all(runs());
        startedAndKilled();
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The hook is set in the child's copy of the archive, so the parent can recover later
        // without being killed. _exit() ends the child without running destructors; a normal exit
        // from the test would remove the folder the parent still uses.
        if (child == 0) {
            archive.setStepHook([at](const std::string& step) {
                if (step == at)
                    ::kill(::getpid(), SIGKILL);
            });
            try {
                archive.keep(endedRun());
            } catch (...) {
            }
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        // Also proves that the step was reached: if keep() did not report a step of this name, the
        // child would end by _exit(0) and not by a signal.
        ASSERT_TRUE(WIFSIGNALED(status)) << at;

        const std::vector<run::KeptRun> afterKill = archive.list();
        const bool complete = std::string(at) == "renamed";
        ASSERT_EQ(afterKill.size(), complete ? 1u : 0u) << at;
        if (complete) {
            EXPECT_EQ(readFile(afterKill[0].dir / "Temp.dat"), kLog);
            EXPECT_EQ(readFile(afterKill[0].dir / "save.csv"), kReport);
        }

        const std::optional<fs::path> recovered = archive.recoverKilledRun();
        // After a kill at "renamed" the note is still there, but its run is already in the
        // archive, so there is nothing to recover.
        EXPECT_EQ(recovered.has_value(), !complete) << at;
        const std::vector<run::KeptRun> list = archive.list();
        ASSERT_EQ(list.size(), 1u) << at;
        EXPECT_EQ(list[0].recovered, !complete) << at;
        EXPECT_EQ(list[0].status, "Now Ready") << at;
        EXPECT_EQ(list[0].settings.weight, "500,5") << at;
        EXPECT_EQ(readFile(list[0].dir / "Temp.dat"), kLog) << at;
        // kReport would not pass for a whole report of this log. It is taken because keep() had
        // begun with a record that says the report was written, unlike a Stop killed before its
        // keep.
        EXPECT_TRUE(list[0].hasReport) << at << ": the report its Stop wrote";
        EXPECT_EQ(readFile(list[0].dir / "save.csv"), kReport) << at;
        // The killed keep's incoming folder is gone once a later keep ran.
        for (const auto& e : fs::directory_iterator(runs())) {
            EXPECT_EQ(e.path().filename().string().rfind(".incoming-", 0), std::string::npos)
                << at << ": " << e.path();
        }
    }
}

} // namespace

namespace {

// A writer killed while it replaced a file leaves `.NAME.tmp-PID`; the next writer of the same
// name removes those of a process that is gone or that are older than the bound, and leaves
// every other file as it is.
TEST_F(RunArchiveTest, TheNextWriterRemovesTheTemporaryFilesAKilledWriterLeft) {
    const fs::path kept = archive.keep(endedRun());
    // A child that has ended and been waited for yields a pid that no longer belongs to a process.
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    const std::string dead = std::to_string(gone);
    // The parent of the test is a process that is still running. The test's own pid would not do:
    // setRunText() writes its temporary file under that very name.
    const std::string alive = std::to_string(::getppid());
    // What decides is the exact name and the age. A pid followed by "x" is not a pid, a name
    // without the leading dot is not a temporary file of this kind, and .Temp.dat belongs to the
    // writer of another file. Two hours are past the bound, so an old file goes even though its
    // process is alive.
    const struct {
        std::string name;
        bool old;
        bool removed;
    } files[] = {
        {".run.json.tmp-" + dead, false, true},
        {".run.json.tmp-" + alive, false, false},
        {".run.json.tmp-" + alive + "x", false, false},
        {".run.json.tmp-" + alive, true, true},
        {".Temp.dat.tmp-" + dead, false, false},
        {"run.json.tmp-" + dead, false, false},
    };
    for (const auto& f : files) {
        fs::remove_all(kept / ".keep");
        const fs::path path = kept / f.name;
        writeFile(path, std::string(1000, 'x'));
        if (f.old)
            fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(2));
        // Any rewrite of run.json will do; this one sets off the clearing of files left by earlier
        // writers of the same name.
        run::setRunText(kept, "label", f.name);
        EXPECT_EQ(fs::exists(path), !f.removed) << f.name << (f.old ? " (old)" : "");
        // Two cases use the same name with a different age, so a file that was rightly left must
        // not reach the next case.
        fs::remove(path);
    }
    // The last label is there, so the leftover files did not hinder the writes.
    EXPECT_EQ(run::readKeptRun(kept).label, files[std::size(files) - 1].name);
}

} // namespace

namespace {

// A program killed while it rewrote the note of its run leaves the note's temporary file; the
// next Start's recovery removes it, whether or not a run was left to keep.
TEST_F(RecoveryTest, TheNextStartRemovesTheNotesTemporaryFileAKilledRewriteLeft) {
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ::waitpid(gone, nullptr, 0);
    for (const bool withNote : {true, false}) {
        fs::remove_all(runs());
        if (withNote)
            startedAndKilled();
        // Without a note nothing has created the folder again after remove_all().
        fs::create_directories(runs());
        // There are two dots at the start because the note's own name begins with one: "." +
        // ".recording.json" + ".tmp-" + pid.
        const fs::path left = runs() / ("..recording.json.tmp-" + std::to_string(gone));
        writeFile(left, "{\"start\":");
        // The temporary file alone is not taken for a note: a run is recovered just in the round
        // where the note itself exists.
        EXPECT_EQ(archive.recoverKilledRun().has_value(), withNote);
        EXPECT_FALSE(fs::exists(left)) << (withNote ? "with" : "without") << " a note";
    }
}

} // namespace
