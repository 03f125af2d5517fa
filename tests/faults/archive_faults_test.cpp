// Keeping a run on a disk that cannot take it: the keep fails with the operating system's reason,
// the archive holds no part of the run, and the run files are as they were.
#include "run/run_archive.h"
#include "run/run_keeper.h"
#include "run/run_station.h"
#include "scratch_mount.h"
#include "vocabulary/headless_window.h"
#include "tests/support/ended_run.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using tx9test::readFileOrEmpty;
using tx9test::writeFile;

// Keeps one run in `dir` and says what went wrong: the keep must fail naming `reason`, leave
// nothing in the archive but hidden names, and leave the run files as they were.
std::string keepMustFail(const std::string& dir, const std::string& reason) {
    const std::string log(40 * 1024, 'l');
    const std::string report(40 * 1024, 'r');
    const fs::path folder(dir);
    if (readFileOrEmpty(folder / "Temp.dat") != log ||
        readFileOrEmpty(folder / "save.csv") != report)
        return "the run files were not in place";
    run::RunArchive archive(folder, "1.0");
    std::string problems;
    try {
        archive.keep(tx9test::endedRun(std::chrono::system_clock::now(), {}));
        problems += "the run was kept; ";
    } catch (const run::ArchiveError& e) {
        if (std::string(e.what()).find(reason) == std::string::npos)
            problems += "the reason is \"" + std::string(e.what()) + "\"; ";
    }
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / "runs", ec))
        if (e.path().filename().string()[0] != '.' ||
            e.path().filename().string().rfind(".incoming-", 0) == 0)
            problems += "left in the archive: " + e.path().string() + "; ";
    if (!archive.list().empty())
        problems += "a run is listed; ";
    if (readFileOrEmpty(folder / "Temp.dat") != log ||
        readFileOrEmpty(folder / "save.csv") != report)
        problems += "the run files changed; ";
    return problems;
}

void writeRunFiles(const std::string& dir) {
    writeFile(fs::path(dir) / "Temp.dat", std::string(40 * 1024, 'l'));
    writeFile(fs::path(dir) / "save.csv", std::string(40 * 1024, 'r'));
}

TEST(ArchiveFaults, FullDiskFailsTheKeepWithItsReason) {
    const auto result =
        faulttest::onScratchFileSystem(100 * 1024, false, [](const std::string& dir) {
            writeRunFiles(dir);
            return keepMustFail(dir, "No space left on device");
        });
    if (!result.mounted)
        GTEST_SKIP() << result.failure;
    EXPECT_EQ(result.failure, "");
}

TEST(ArchiveFaults, ReadOnlyArchiveFailsTheKeepWithItsReason) {
    const auto result = faulttest::onScratchFileSystem(1 << 20, false, [](const std::string& dir) {
        writeRunFiles(dir);
        const std::string runs = dir + "/runs";
        fs::create_directories(runs);
        if (::mount("tx9runs", runs.c_str(), "tmpfs", MS_RDONLY, "size=65536") != 0)
            return std::string("cannot mount a read-only archive");
        return keepMustFail(dir, "Read-only file system");
    });
    if (!result.mounted)
        GTEST_SKIP() << result.failure;
    EXPECT_EQ(result.failure, "");
}

// A killed run whose log the next Start cannot keep (the disk still full): that Start ends in
// "Error!" with the reason and leaves Temp.dat and the note as they are, so the Start after
// space was freed keeps the run.
TEST(ArchiveFaults, AStartThatCannotKeepTheKilledRunLeavesItsRunLog) {
    const auto result =
        faulttest::onScratchFileSystem(100 * 1024, false, [](const std::string& dir) {
            const fs::path folder(dir);
            const std::string log(40 * 1024, 'l');
            writeFile(folder / "Temp.dat", log);
            writeFile(folder / "filler", std::string(40 * 1024, 'f'));
            run::RunRecord killed;
            killed.start = std::chrono::system_clock::now();
            run::RunArchive(folder, "1.0").runStarted(killed);
            const std::string note = readFileOrEmpty(folder / "runs" / ".recording.json");

            window::HeadlessWindow window;
            std::ostringstream errors;
            run::RunStation station(window, dir, errors);
            run::RunKeeper keeper(dir, true, "1.0", errors);
            station.addObserver(keeper);
            station.fillAndApply();
            station.Command1_Click();
            std::string problems;
            if (window.label2Caption() != "Error!")
                problems += "the Start went on (" + window.label2Caption() + "); ";
            if (errors.str().find("Temp.dat is left as it is") == std::string::npos ||
                errors.str().find("No space left on device") == std::string::npos)
                problems += "the reason is \"" + errors.str() + "\"; ";
            if (readFileOrEmpty(folder / "Temp.dat") != log)
                problems += "Temp.dat changed; ";
            if (readFileOrEmpty(folder / "runs" / ".recording.json") != note)
                problems += "the note changed; ";
            if (!keeper.archive()->list().empty())
                problems += "a run is listed; ";

            fs::remove(folder / "filler");
            station.Command1_Click();
            if (window.label2Caption() != "Now Running")
                problems += "the Start after space was freed: " + window.label2Caption() + " " +
                            errors.str() + "; ";
            const std::vector<run::KeptRun> runs = keeper.archive()->list();
            if (runs.size() != 1 || !runs[0].recovered ||
                readFileOrEmpty(runs[0].dir / "Temp.dat") != log)
                problems += "the killed run was not kept once space was freed; ";
            station.unload();
            return problems;
        });
    if (!result.mounted)
        GTEST_SKIP() << result.failure;
    EXPECT_EQ(result.failure, "");
}

// What tx9 replay did: its exit status, what it printed, the run files it left.
struct ReplayOutcome {
    int status = -1;
    std::string out;
    std::string err;
    std::string log;
    std::string report;
};

ReplayOutcome replayIn(const std::string& dir, const std::string& capture, bool archiving,
                       const fs::path& scratchOutput) {
    const fs::path out = scratchOutput / "out";
    const fs::path err = scratchOutput / "err";
    const pid_t child = ::fork();
    if (child == 0) {
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(o, STDOUT_FILENO);
        ::dup2(e, STDERR_FILENO);
        if (archiving)
            ::execl(TX9_PROGRAM, TX9_PROGRAM, "replay", capture.c_str(), "--app-dir", dir.c_str(),
                    static_cast<char*>(nullptr));
        else
            ::execl(TX9_PROGRAM, TX9_PROGRAM, "replay", capture.c_str(), "--app-dir", dir.c_str(),
                    "--no-archive", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int raw = 0;
    ::waitpid(child, &raw, 0);
    ReplayOutcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = readFileOrEmpty(out);
    o.err = readFileOrEmpty(err);
    o.log = readFileOrEmpty(fs::path(dir) / "Temp.dat");
    o.report = readFileOrEmpty(fs::path(dir) / "save.csv");
    return o;
}

// A disk that cannot take the kept run: the run ends with the same status and run files as with
// archiving off, the reason the run was not kept is on standard error, and tx9 replay's exit
// status says it (4) where the run itself went well.
TEST(ArchiveFaults, AKeepThatFailsChangesNothingOfTheRunAndIsSaidInTheExitStatus) {
    const std::string capture = std::string(TX9_TEST_DATA) + "/realistic_ramp_b/capture.bin";
    const struct {
        const char* name;
        std::size_t bytes;
        bool readOnlyFolder;
        bool readOnlyArchive;
        const char* status;
        const char* reason; // on standard error with archiving on; nullptr: none expected
    } cases[] = {
        // The run files fit (13 pages for 10 of run files and one of the note), the copies not.
        {"full disk", 13 * 4096, false, false, "Now Ready\n", "No space left on device"},
        {"read-only archive", 1 << 20, false, true, "Now Ready\n", "Read-only file system"},
        {"read-only application folder", 1 << 20, true, false, "Error!\n", nullptr},
    };
    for (const auto& c : cases) {
        ReplayOutcome outcomes[2];
        for (int archiving = 0; archiving < 2; ++archiving) {
            tx9test::TempFolder output;
            const auto result = faulttest::onScratchFileSystem(
                c.bytes, c.readOnlyFolder, [&](const std::string& dir) {
                    if (c.readOnlyArchive) {
                        const std::string runs = dir + "/runs";
                        fs::create_directories(runs);
                        if (::mount("tx9runs", runs.c_str(), "tmpfs", MS_RDONLY, "size=65536") != 0)
                            return std::string("cannot mount a read-only archive");
                    }
                    const ReplayOutcome o = replayIn(dir, capture, archiving == 1, output.path());
                    writeFile(output.path() / "status", std::to_string(o.status));
                    writeFile(output.path() / "log", o.log);
                    writeFile(output.path() / "report", o.report);
                    return std::string();
                });
            if (!result.mounted)
                GTEST_SKIP() << result.failure;
            ASSERT_EQ(result.failure, "") << c.name;
            ReplayOutcome& o = outcomes[archiving];
            o.status = std::stoi(readFileOrEmpty(output.path() / "status"));
            o.out = readFileOrEmpty(output.path() / "out");
            o.err = readFileOrEmpty(output.path() / "err");
            o.log = readFileOrEmpty(output.path() / "log");
            o.report = readFileOrEmpty(output.path() / "report");
        }
        const ReplayOutcome& off = outcomes[0];
        const ReplayOutcome& on = outcomes[1];
        EXPECT_EQ(on.out, c.status) << c.name << ": " << on.err;
        EXPECT_EQ(on.out, off.out) << c.name;
        // tx9 replay says with its status that the run it recorded was not kept.
        EXPECT_EQ(on.status, c.reason ? 4 : off.status) << c.name;
        EXPECT_EQ(on.log, off.log) << c.name;
        EXPECT_EQ(on.report, off.report) << c.name;
        if (c.reason) {
            EXPECT_NE(on.err.find(std::string("the run was not kept: ")), std::string::npos)
                << c.name << ": " << on.err;
            EXPECT_NE(on.err.find(c.reason), std::string::npos) << c.name << ": " << on.err;
        }
    }
}

} // namespace
