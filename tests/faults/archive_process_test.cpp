// The run archive and the folder's lock between real processes: a recorder killed in its run
// and the next program's Start that keeps its run log; two programs on one folder.
#include "fault_files.h"
#include "harness_process.h"
#include "run/run_archive.h"
#include "tests/support/frames.h"
#include "tests/support/pty.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using faulttest::freshFolder;
using faulttest::readFileOrEmpty;

// The outcome of one finished replay. A status of -1 means the shell did not exit normally, so it
// cannot be mistaken for a real exit code, which is 0 to 255.
struct Replayed {
    int status = -1;
    std::string out;
    std::string err;
};

// `tx9 replay` of a reference run into `dir`: another program on the same folder.
Replayed replayInto(const fs::path& dir) {
    const std::string capture = std::string(TX9_TEST_DATA) + "/back_to_back_small/capture.bin";
    // Both output files stand beside the run folder, not in it, so the capture adds nothing to the
    // folder under test: a folder "x" gives "x.out" and "x.err" in its parent.
    const fs::path out = dir.parent_path() / (dir.filename().string() + ".out");
    const fs::path err = dir.parent_path() / (dir.filename().string() + ".err");
    const std::string command = std::string("'") + TX9_PROGRAM + "' replay '" + capture +
                                "' --app-dir '" + dir.string() + "' >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    // This blocks until the replay has ended, so both files are complete when they are read below.
    const int raw = std::system(command.c_str());
    Replayed r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readFileOrEmpty(out), readFileOrEmpty(err)};
    fs::remove(out);
    fs::remove(err);
    return r;
}

// Writes one settings frame, then count measurement frames numbered on from `from`. With from 101
// and count 100, i runs from 101 to 200 and the frames carry 202 to 400, so a second call can
// carry on where the first ended.
void sendFrames(tx9test::Pty& pty, int from, int count) {
    tx9test::Bytes bytes = tx9test::settingsFrame();
    for (int i = from; i < from + count; ++i) {
        const tx9test::Bytes f = tx9test::measurementFrame(2 * i);
        bytes.insert(bytes.end(), f.begin(), f.end());
    }
    pty.write(bytes);
}

TEST(ArchiveProcesses, ARecorderKilledInItsRunIsKeptAtTheNextStart) {
    const fs::path folder = freshFolder("archive-killed");
    tx9test::Pty pty;
    faulttest::HarnessProcess harness(pty.slavePath(), folder.string());
    ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l == "running"; }));
    sendFrames(pty, 1, 300);
    // The kill must wait for this line, or the count of 300 recovered records below would depend
    // on timing.
    ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l == "taken 300"; }));
    // SIGKILL cannot be caught, so the harness gets no chance to close its run. The call also
    // reaps the child, so the process is fully gone before the replay starts.
    harness.killNow();
    // Read now, because the replay writes its own Temp.dat over this one.
    const std::string killedLog = readFileOrEmpty(folder / "Temp.dat");
    run::RunArchive archive(folder, "");
    EXPECT_TRUE(archive.list().empty()) << "a killed program kept nothing itself";

    const Replayed next = replayInto(folder);
    EXPECT_EQ(next.out, "Now Ready\n") << next.err;
    EXPECT_EQ(next.status, 0);
    EXPECT_EQ(next.err, "");
    const std::vector<run::KeptRun> runs = archive.list();
    // The list is newest first: the replay's own run is at 0 and the recovered one at 1. The size
    // is asserted because both are indexed below.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_FALSE(runs[0].recovered);
    EXPECT_EQ(readFileOrEmpty(runs[0].dir / "Temp.dat"), readFileOrEmpty(folder / "Temp.dat"));
    EXPECT_TRUE(runs[1].recovered);
    EXPECT_EQ(runs[1].records, 300u);
    EXPECT_EQ(readFileOrEmpty(runs[1].dir / "Temp.dat"), killedLog);
    fs::remove_all(folder);
}

// The second program's Start is refused with the first one's pid and touches no file; the first
// run goes on to its end and is kept whole; then the folder is free again.
TEST(ArchiveProcesses, TwoProgramsOnOneFolderCannotRecordAtOnce) {
    const fs::path folder = freshFolder("archive-two");
    tx9test::Pty pty;
    faulttest::HarnessProcess first(pty.slavePath(), folder.string());
    ASSERT_TRUE(first.waitFor([](const std::string& l) { return l == "running"; }));
    sendFrames(pty, 1, 100);
    ASSERT_TRUE(first.waitFor([](const std::string& l) { return l == "taken 100"; }));
    // No frames are sent between this read and the one after the replay, so a difference could
    // come only from the second program.
    const std::string logBefore = readFileOrEmpty(folder / "Temp.dat");

    const Replayed second = replayInto(folder);
    EXPECT_EQ(second.out, "Error!\n");
    EXPECT_EQ(second.status, 1);
    // The pid is taken while the first program still runs; after waitExit() it would be -1.
    EXPECT_NE(second.err.find("another program is recording in " + folder.string() + " (process " +
                              std::to_string(first.pid()) + ")"),
              std::string::npos)
        << second.err;
    EXPECT_EQ(readFileOrEmpty(folder / "Temp.dat"), logBefore);
    // The first run has not stopped yet, so a report here would be the second program's.
    EXPECT_FALSE(fs::exists(folder / "save.csv"));

    sendFrames(pty, 101, 100);
    ASSERT_TRUE(first.waitFor([](const std::string& l) { return l == "taken 200"; }));
    first.say("stop");
    ASSERT_TRUE(first.waitFor([](const std::string& l) { return l == "status Now Ready"; }));
    first.waitExit();
    run::RunArchive archive(folder, "");
    std::vector<run::KeptRun> runs = archive.list();
    // One run only: the refused replay left none behind.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].records, 200u);
    EXPECT_EQ(readFileOrEmpty(runs[0].dir / "Temp.dat"), readFileOrEmpty(folder / "Temp.dat"));
    EXPECT_EQ(readFileOrEmpty(runs[0].dir / "save.csv"), readFileOrEmpty(folder / "save.csv"));

    const Replayed later = replayInto(folder);
    EXPECT_EQ(later.out, "Now Ready\n") << later.err;
    // The first program's run and this replay's.
    EXPECT_EQ(archive.list().size(), 2u);
    fs::remove_all(folder);
}

} // namespace
