// The run archive and the one-recorder lock on the program's run stack: every run kept however
// it ends, with what the window showed; a second recorder on the folder refused before it
// touches a file; a killed run's log kept at the next Start.
#include "run/run_keeper.h"

#include "run/recording_note.h"

#include "run/run_station.h"
#include "support/frames.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;
using tx9test::Bytes;
using tx9test::concat;
using tx9test::measurementFrame;
using tx9test::readFile;
using tx9test::settingsFrame;
using tx9test::TempFolder;
using tx9test::writeFile;

std::string settingsText(const run::RunSettings& s) {
    return s.radius + " / " + s.weight + " / " + s.neutral + " / " + s.full + " / " + s.interval;
}

// Every name in a folder and under it, with each file's bytes.
std::map<std::string, std::string> folderContent(const fs::path& dir) {
    std::map<std::string, std::string> content;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        content[e.path().lexically_relative(dir).string()] =
            e.is_symlink() ? "-> " + fs::read_symlink(e.path()).string()
            : e.is_regular_file() ? readFile(e.path())
                                  : "<folder>";
    return content;
}

std::string referencePath(const std::string& run, const std::string& file) {
    return std::string(TX9_TEST_DATA) + "/" + run + "/" + file;
}

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::uint64_t lineCount(const std::string& text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// A recording program on one folder: the window without a screen, the run station and the
// keeper, added first as the program adds it.
struct Recorder {
    Recorder(const fs::path& dir, bool archiving = true, std::string separator = ".",
             run::RunKeeper::Clock clock = std::chrono::system_clock::now)
        : window(std::move(separator)), station(window, dir.string(), errors),
          keeper(dir.string(), archiving, "9.9.9", errors, std::move(clock)) {
        station.addObserver(keeper);
        station.fillAndApply();
    }
    void click() { station.Command1_Click(); }
    void send(const Bytes& bytes) { station.deliver(bytes, 64); }
    std::string status() const { return window.label2Caption(); }
    run::RunSettings shown() const {
        return {window.fieldText(4), window.fieldText(5), window.fieldText(6), window.fieldText(7),
                window.fieldText(8)};
    }

    window::HeadlessWindow window;
    std::ostringstream errors;
    run::RunStation station;
    run::RunKeeper keeper;
};

// Whether another recorder could take the folder's lock now.
bool folderFree(const fs::path& dir) {
    run::FolderLock probe(dir.string());
    return probe.acquire() == run::FolderLock::Outcome::Taken;
}

struct ReferenceCase {
    const char* run;
    const char* separator;
};

void PrintTo(const ReferenceCase& c, std::ostream* os) {
    *os << c.run << " separator " << c.separator;
}

class KeptReferenceRun : public ::testing::TestWithParam<ReferenceCase> {};

// A whole run as the operator makes it: Start, the controller's bytes, Stop. The kept run holds
// the run files byte for byte and the fields as they stood when Stop was pressed.
TEST_P(KeptReferenceRun, HoldsTheRunFilesByteForByteAndTheSettingsShown) {
    const ReferenceCase c = GetParam();
    TempFolder folder;
    Recorder r(folder.path(), true, c.separator);
    r.click();
    ASSERT_EQ(r.status(), "Now Running") << r.errors.str();
    EXPECT_FALSE(folderFree(folder.path())) << "the lock is held during the run";
    r.send(bytesOf(readFile(referencePath(c.run, "capture.bin"))));
    std::array<std::string, 5> shown;
    for (int i = 0; i < 5; ++i)
        shown[static_cast<std::size_t>(i)] = r.window.fieldText(4 + i);
    if (r.window.command1Caption() == "Stop")
        r.click();
    const std::string expectedStatus = readFile(referencePath(c.run, "expected/status.txt"));
    ASSERT_EQ(r.status() + "\n", expectedStatus);
    EXPECT_TRUE(folderFree(folder.path())) << "the lock is released when the run ended";

    const std::vector<run::KeptRun> runs = r.keeper.archive()->list();
    ASSERT_EQ(runs.size(), 1u) << r.errors.str();
    const fs::path kept = runs[0].dir;
    EXPECT_EQ(kept, r.keeper.lastKept());
    const std::string log = readFile(folder.path() / "Temp.dat");
    EXPECT_EQ(log, readFile(referencePath(c.run, "expected/Temp.dat")));
    EXPECT_EQ(readFile(kept / "Temp.dat"), log);
    const bool reported = r.status() == "Now Ready";
    EXPECT_EQ(fs::exists(kept / "save.csv"), reported);
    if (reported) {
        EXPECT_EQ(readFile(kept / "save.csv"), readFile(folder.path() / "save.csv"));
    }

    const Json json = run::readRunJson(kept);
    EXPECT_EQ(json.at("version"), "9.9.9");
    EXPECT_EQ(json.at("port"), 3);
    EXPECT_EQ(json.at("line_settings"), "115200,N,8,1");
    EXPECT_EQ(json.at("settings"), (Json{{"radius", shown[0]},
                                         {"weight", shown[1]},
                                         {"neutral", shown[2]},
                                         {"full", shown[3]},
                                         {"interval", shown[4]}}));
    EXPECT_EQ(json.at("records"), lineCount(log));
    EXPECT_EQ(json.at("status"), r.status());
    EXPECT_EQ(json.contains("error"), !reported);
    if (!reported) {
        EXPECT_NE(json.at("error").get<std::string>(), "") << "the reason of the failure is kept";
    }
    EXPECT_FALSE(json.contains("recovered"));
    EXPECT_EQ(r.errors.str().find("run archive"), std::string::npos) << r.errors.str();
}

INSTANTIATE_TEST_SUITE_P(Runs, KeptReferenceRun,
                         ::testing::Values(ReferenceCase{"realistic_ramp_b", "."},
                                           ReferenceCase{"realistic_ramp_b", ","},
                                           ReferenceCase{"back_to_back_small", "."},
                                           ReferenceCase{"no_settings_frame", "."}),
                         [](const auto& info) {
                             return std::string(info.param.run) +
                                    (info.param.separator == std::string(",") ? "_comma" : "");
                         });

// Every way a run can end keeps it, with the status and the reasons it ended with, and lets the
// folder go; a Start that failed started no run and keeps nothing.
TEST(RunKeeper, KeepsARunHoweverItEndsAndReleasesTheLock) {
    const Bytes frames = concat({settingsFrame(), measurementFrame(2), measurementFrame(4)});
    const struct {
        const char* name;
        std::function<void(Recorder&)> end;
        const char* status;
        bool report;
        const char* reason; // in run.json's "error"; nullptr: no "error"
    } cases[] = {
        {"Stop", [](Recorder& r) { r.click(); }, "Now Ready", true, nullptr},
        {"device lost",
         [](Recorder& r) { r.station.memoryDevice()->loseDevice("the adaptor was unplugged"); },
         "Error!", false, "the adaptor was unplugged"},
        {"settings frame with interval 0",
         [](Recorder& r) {
             r.send(concat({settingsFrame(300, 1000, 30, 0), measurementFrame(6)}));
         },
         "Error!", false, ""},
        {"window closed during the run", [](Recorder& r) { r.station.unload(); }, "Now Running",
         false, nullptr},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        Recorder r(folder.path());
        r.click();
        r.send(frames);
        c.end(r);
        EXPECT_TRUE(folderFree(folder.path())) << c.name;
        const std::vector<run::KeptRun> runs = r.keeper.archive()->list();
        ASSERT_EQ(runs.size(), 1u) << c.name << ": " << r.errors.str();
        EXPECT_EQ(runs[0].status, c.status) << c.name;
        EXPECT_EQ(runs[0].records, 2u) << c.name;
        EXPECT_EQ(runs[0].hasReport, c.report) << c.name;
        EXPECT_EQ(readFile(runs[0].dir / "Temp.dat"), readFile(folder.path() / "Temp.dat"))
            << c.name;
        const Json json = run::readRunJson(runs[0].dir);
        EXPECT_EQ(json.contains("error"), c.reason != nullptr) << c.name;
        if (c.reason) {
            EXPECT_NE(json.at("error").get<std::string>().find(c.reason), std::string::npos)
                << c.name << ": " << json.at("error");
        }
    }

    TempFolder folder;
    Recorder r(folder.path());
    r.station.memoryDevice()->refuseNextOpen("no such device");
    r.click();
    EXPECT_EQ(r.status(), "Error!");
    EXPECT_TRUE(r.keeper.archive()->list().empty()) << "a Start that failed started no run";
    EXPECT_TRUE(folderFree(folder.path()));
}

// Two recorders on one folder: the second Start is refused before it touches a file, and the
// first run goes on and is kept whole. Once the first run ended, the second can record.
TEST(RunKeeper, ASecondRecorderOnTheFolderIsRefusedAndTouchesNoFile) {
    TempFolder folder;
    Recorder first(folder.path());
    first.click();
    first.send(concat({settingsFrame(), measurementFrame(2), measurementFrame(4)}));
    writeFile(folder.path() / "save.csv", "an earlier report");
    const std::string logBefore = readFile(folder.path() / "Temp.dat");
    const std::string noteBefore = readFile(folder.path() / "runs" / ".recording.json");

    Recorder second(folder.path());
    second.click();
    EXPECT_EQ(second.status(), "Error!");
    EXPECT_EQ(second.window.command1Caption(), "Start");
    EXPECT_NE(second.errors.str().find("another program is recording in " + folder.str() +
                                       " (process " + std::to_string(::getpid()) + ")"),
              std::string::npos)
        << second.errors.str();
    EXPECT_EQ(readFile(folder.path() / "Temp.dat"), logBefore);
    EXPECT_EQ(readFile(folder.path() / "save.csv"), "an earlier report");
    EXPECT_EQ(readFile(folder.path() / "runs" / ".recording.json"), noteBefore);

    first.send(measurementFrame(6));
    first.click();
    EXPECT_EQ(first.status(), "Now Ready");
    const std::vector<run::KeptRun> runs = first.keeper.archive()->list();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].records, 3u);

    second.click();
    EXPECT_EQ(second.status(), "Now Running") << second.errors.str();
}

// A program that died during its run never kept it; the next Start keeps that run log, marked
// recovered, before it empties Temp.dat.
TEST(RunKeeper, TheNextStartKeepsTheRunLogOfAKilledRunFirst) {
    TempFolder folder;
    // A program that dies with its run going: no Stop, no close, no destructor.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Recorder killed(folder.path());
        killed.click();
        killed.send(concat({settingsFrame(), measurementFrame(2), measurementFrame(4)}));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    const std::string killedLog = readFile(folder.path() / "Temp.dat");
    ASSERT_EQ(lineCount(killedLog), 2u);
    EXPECT_TRUE(run::RunArchive(folder.path(), "").list().empty());

    Recorder next(folder.path());
    // Told of every run kept, the recovered one too; a handler that fails (the catalogue busy)
    // leaves the run kept and says why.
    std::vector<fs::path> told;
    next.keeper.setKeptHandler([&told](const fs::path& dir) {
        told.push_back(dir);
        if (told.size() == 2)
            throw std::runtime_error("the run catalogue is busy");
    });
    next.click();
    ASSERT_EQ(next.status(), "Now Running");
    EXPECT_EQ(readFile(folder.path() / "Temp.dat"), "") << "the new run started afresh";
    const std::vector<run::KeptRun> runs = next.keeper.archive()->list();
    ASSERT_EQ(runs.size(), 1u) << next.errors.str();
    EXPECT_TRUE(runs[0].recovered);
    EXPECT_EQ(runs[0].records, 2u);
    EXPECT_EQ(readFile(runs[0].dir / "Temp.dat"), killedLog);
    EXPECT_EQ(told, std::vector<fs::path>{runs[0].dir});

    next.send(concat({settingsFrame(), measurementFrame(2)}));
    next.click();
    const std::vector<run::KeptRun> after = next.keeper.archive()->list();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_FALSE(after[0].recovered) << "the newest is the run just made";
    EXPECT_TRUE(after[1].recovered);
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1], after[0].dir);
    EXPECT_EQ(next.keeper.lastKept(), after[0].dir);
    EXPECT_NE(next.errors.str().find("is kept, but the run catalogue is busy"), std::string::npos)
        << next.errors.str();
}

// Two runs of the same length on the same controller have the same bytes: the second, killed
// after its last record, is a run of its own and is kept at the next Start, with the flywheel
// settings its window showed.
TEST(RunKeeper, AKilledRunWithTheBytesOfAKeptOneIsKeptToo) {
    TempFolder folder;
    const Bytes frames =
        concat({settingsFrame(500, 5000, 30, 2, 40), measurementFrame(2), measurementFrame(4)});
    Recorder first(folder.path());
    first.click();
    first.send(frames);
    first.click();
    ASSERT_EQ(first.status(), "Now Ready");
    const std::string firstLog = readFile(folder.path() / "Temp.dat");

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Recorder killed(folder.path());
        killed.click();
        killed.send(frames);
        writeFile(folder.path() / "shown", settingsText(killed.shown()));
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(readFile(folder.path() / "Temp.dat"), firstLog) << "the two runs have the same bytes";

    Recorder next(folder.path());
    next.click();
    ASSERT_EQ(next.status(), "Now Running") << next.errors.str();
    const std::vector<run::KeptRun> runs = next.keeper.archive()->list();
    ASSERT_EQ(runs.size(), 2u) << next.errors.str();
    const auto recovered =
        std::find_if(runs.begin(), runs.end(), [](const run::KeptRun& r) { return r.recovered; });
    ASSERT_NE(recovered, runs.end());
    EXPECT_EQ(readFile(recovered->dir / "Temp.dat"), firstLog);
    EXPECT_EQ(settingsText(recovered->settings), readFile(folder.path() / "shown"));
    EXPECT_NE(recovered->settings.radius, "");
}

// Kills its own process at one moment of a Stop: as the report is about to be written (told
// after the keeper, which notes that first), or once it is written and before the run is kept
// (told before the keeper).
class KillAt : public run::RunObserver {
public:
    enum class Moment { BeforeTheReport, BeforeTheKeep };
    explicit KillAt(Moment moment) : m_moment(moment) {}
    void reportStarting(const run::RunStation&) override {
        if (m_moment == Moment::BeforeTheReport)
            ::kill(::getpid(), SIGKILL);
    }
    void runEnded(const run::RunStation&, const run::RunEnd&) override {
        if (m_moment == Moment::BeforeTheKeep)
            ::kill(::getpid(), SIGKILL);
    }

private:
    Moment m_moment;
};

// A run killed between its Stop's report and its keeping is recovered with the report; one killed
// before its report was written is recovered without save.csv, whatever an earlier run left there.
TEST(RunKeeper, ARunKilledAfterItsStopKeepsTheReportItsStopWroteAndNoEarlierOne) {
    using Moment = KillAt::Moment;
    const Bytes frames =
        concat({settingsFrame(500, 5000, 30, 2, 40), measurementFrame(2), measurementFrame(4)});
    const struct {
        const char* name;
        Moment moment;
        Bytes earlierRun; // a run kept before the killed one, its save.csv left in the folder
        bool withReport;
    } cases[] = {
        {"killed before the keep", Moment::BeforeTheKeep, {}, true},
        {"killed before the keep, after a run of the same bytes", Moment::BeforeTheKeep, frames,
         true},
        {"killed before the report, after a run of other records", Moment::BeforeTheReport,
         concat({settingsFrame(500, 5000, 30, 2, 40), measurementFrame(2)}), false},
        {"killed before the report, after a run of the same bytes", Moment::BeforeTheReport,
         frames, false},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        if (!c.earlierRun.empty()) {
            Recorder earlier(folder.path());
            earlier.click();
            earlier.send(c.earlierRun);
            earlier.click();
            ASSERT_EQ(earlier.status(), "Now Ready") << c.name;
        }
        const std::string earlierReport =
            c.earlierRun.empty() ? "" : readFile(folder.path() / "save.csv");
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            window::HeadlessWindow window;
            std::ostringstream errors;
            run::RunStation station(window, folder.path().string(), errors);
            run::RunKeeper keeper(folder.path().string(), true, "9.9.9", errors);
            KillAt killer(c.moment);
            if (c.moment == Moment::BeforeTheKeep)
                station.addObserver(killer);
            station.addObserver(keeper);
            if (c.moment == Moment::BeforeTheReport)
                station.addObserver(killer);
            station.fillAndApply();
            station.Command1_Click();
            station.deliver(frames, 64);
            station.Command1_Click();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.name;
        const std::string killedLog = readFile(folder.path() / "Temp.dat");
        const std::string leftReport = readFile(folder.path() / "save.csv");
        if (c.moment == Moment::BeforeTheReport) {
            EXPECT_EQ(leftReport, earlierReport) << c.name << ": the export never ran";
        }

        Recorder next(folder.path());
        next.click();
        ASSERT_EQ(next.status(), "Now Running") << c.name << ": " << next.errors.str();
        const std::vector<run::KeptRun> runs = next.keeper.archive()->list();
        ASSERT_EQ(runs.size(), c.earlierRun.empty() ? 1u : 2u) << c.name;
        const auto recovered = std::find_if(runs.begin(), runs.end(),
                                            [](const run::KeptRun& r) { return r.recovered; });
        ASSERT_NE(recovered, runs.end()) << c.name;
        EXPECT_EQ(readFile(recovered->dir / "Temp.dat"), killedLog) << c.name;
        EXPECT_EQ(recovered->records, 2u) << c.name;
        EXPECT_EQ(recovered->settings.radius, "50") << c.name;
        EXPECT_EQ(recovered->hasReport, c.withReport) << c.name;
        EXPECT_EQ(recovered->status, c.withReport ? "Now Ready" : "Now Running") << c.name;
        if (c.withReport) {
            EXPECT_EQ(readFile(recovered->dir / "save.csv"), leftReport) << c.name;
        }
    }
}

// The note of the run in progress follows the settings fields as a settings frame changes them,
// rewritten at most once a second: a change within the second waits for a later receive event.
TEST(RunKeeper, TheNoteFollowsTheSettingsFieldsAtMostOnceASecond) {
    TempFolder folder;
    auto now = std::chrono::system_clock::now();
    Recorder r(folder.path(), true, ".", [&] { return now; });
    r.click();
    const fs::path note = folder.path() / "runs" / ".recording.json";
    auto noted = [&] {
        return settingsText(run::RecordingNote::read(folder.path() / "runs")->settings());
    };
    EXPECT_EQ(noted(), settingsText(r.shown())) << "the fields as they stood at Start";

    const struct {
        int afterMs;
        Bytes bytes;
        bool rewritten; // the note then holds the fields as shown
    } steps[] = {
        {0, concat({settingsFrame(500, 5000), measurementFrame(2)}), true},
        {200, concat({settingsFrame(600, 5000), measurementFrame(4)}), false},
        {300, concat({settingsFrame(700, 5000), measurementFrame(6)}), false},
        {600, measurementFrame(8), true},
        {100, measurementFrame(10), false},
        {2000, concat({settingsFrame(700, 5000), measurementFrame(12)}), false},
        {100, concat({settingsFrame(800, 4000), measurementFrame(14)}), true},
    };
    std::string last = noted();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        now += std::chrono::milliseconds(steps[i].afterMs);
        r.send(steps[i].bytes);
        const std::string shown = settingsText(r.shown());
        if (steps[i].rewritten) {
            EXPECT_EQ(noted(), shown) << "step " << i;
            EXPECT_NE(noted(), last) << "step " << i;
        } else {
            EXPECT_EQ(noted(), last) << "step " << i;
        }
        last = noted();
    }
    ASSERT_TRUE(fs::exists(note));
    r.click();
    EXPECT_FALSE(fs::exists(note));
    EXPECT_EQ(r.errors.str(), "");
}

// A lock file that is not a file this program may lock: no run is started ("Error!" with the
// reason), and nothing is touched, not even the run in progress of the program that holds the
// folder; the lock file's target neither.
TEST(RunKeeper, WithoutTheLockNoRunStartsAndNoFileIsTouched) {
    const struct {
        const char* name;
        std::function<void(const fs::path& dir, const fs::path& elsewhere)> arrange;
        const char* reason;
    } cases[] = {
        {"a symbolic link to a file elsewhere",
         [](const fs::path& dir, const fs::path& elsewhere) {
             writeFile(elsewhere / "lock", "4242\n");
             fs::create_symlink(elsewhere / "lock", dir / "kavra-tx9-data.lock");
         },
         "Too many levels of symbolic links"},
        {"a symbolic link to nowhere",
         [](const fs::path& dir, const fs::path& elsewhere) {
             fs::create_symlink(elsewhere / "missing", dir / "kavra-tx9-data.lock");
         },
         "Too many levels of symbolic links"},
        {"a symbolic link to the folder itself",
         [](const fs::path& dir, const fs::path&) {
             fs::create_directory_symlink(dir, dir / "kavra-tx9-data.lock");
         },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        TempFolder elsewhere;
        // Another program's run in progress, as it leaves the folder.
        writeFile(folder.path() / "Temp.dat", "0.02,12.34,12.3,12300\r\n");
        writeFile(folder.path() / "save.csv", "an earlier report");
        run::RunRecord live;
        live.start = std::chrono::system_clock::now();
        run::RunArchive(folder.path(), "").runStarted(live);
        c.arrange(folder.path(), elsewhere.path());
        const auto before = folderContent(folder.path());
        const auto elsewhereBefore = folderContent(elsewhere.path());

        Recorder r(folder.path());
        r.click();
        EXPECT_EQ(r.status(), "Error!") << c.name;
        EXPECT_EQ(r.window.command1Caption(), "Start") << c.name;
        EXPECT_NE(r.errors.str().find("cannot open the lock file " +
                                      (folder.path() / "kavra-tx9-data.lock").string() + ": " +
                                      c.reason + "; no run is started without the lock"),
                  std::string::npos)
            << c.name << ": " << r.errors.str();
        EXPECT_EQ(r.errors.str().find("recording without"), std::string::npos) << c.name;
        EXPECT_EQ(folderContent(folder.path()), before) << c.name;
        EXPECT_EQ(folderContent(elsewhere.path()), elsewhereBefore) << c.name;
    }
}

TEST(RunKeeper, WithArchivingOffNothingIsKeptAndTheLockStillHolds) {
    TempFolder folder;
    // A killed run's note is there: the run log it speaks of goes unkept with this Start, and a
    // later Start with the archive must not keep this run's log under it.
    run::RunRecord killed;
    killed.start = std::chrono::system_clock::now();
    run::RunArchive(folder.path(), "").runStarted(killed);
    Recorder r(folder.path(), false);
    r.click();
    EXPECT_FALSE(folderFree(folder.path()));
    r.send(concat({settingsFrame(), measurementFrame(2)}));
    r.click();
    EXPECT_EQ(r.status(), "Now Ready");
    EXPECT_FALSE(fs::exists(folder.path() / "runs" / ".recording.json"));
    EXPECT_TRUE(folderFree(folder.path()));
    Recorder later(folder.path());
    later.click();
    EXPECT_TRUE(later.keeper.archive()->list().empty())
        << "a run made without the archive was kept";
}

// A run that cannot be kept ends exactly as it would without an archive; the reason goes to
// the error stream.
TEST(RunKeeper, AFailedKeepChangesNothingOfTheRun) {
    TempFolder plain;
    Recorder without(plain.path(), false);
    TempFolder folder;
    writeFile(folder.path() / "runs", "a file where the archive would be");
    Recorder with(folder.path());
    for (Recorder* r : {&without, &with}) {
        r->click();
        r->send(bytesOf(readFile(referencePath("realistic_ramp_b", "capture.bin"))));
        r->click();
    }
    EXPECT_EQ(with.status(), without.status());
    EXPECT_EQ(readFile(folder.path() / "Temp.dat"), readFile(plain.path() / "Temp.dat"));
    EXPECT_EQ(readFile(folder.path() / "save.csv"), readFile(plain.path() / "save.csv"));
    EXPECT_NE(with.errors.str().find("run archive: the run was not kept: cannot keep the run in " +
                                     (folder.path() / "runs").string()),
              std::string::npos)
        << with.errors.str();
    EXPECT_TRUE(folderFree(folder.path()));
}

} // namespace
