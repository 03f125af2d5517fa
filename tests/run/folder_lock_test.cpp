/*
 * Checks that a folder's lock admits one recorder at a time, both across processes and between two
 * lock objects of one process. A forked helper process holds the lock while the test's own process
 * tries for it, and the helper's constructor waits for the child's report, so the tests need no
 * sleeps. The lock file's text and the refusal message are compared with the holder's pid.
 */
#include "run/folder_lock.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using run::FolderLock;
using tx9test::readFile;
using tx9test::TempFolder;

// Another process that takes the folder's lock and holds it until it is killed.
class OtherRecorder {
public:
    explicit OtherRecorder(const std::string& dir) {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            FolderLock lock(dir);
            const char outcome = lock.acquire() == FolderLock::Outcome::Taken ? 'T' : 'F';
            (void)!::write(ready[1], &outcome, 1);
            // The child must not return from the constructor, or it would run the rest of the test
            // a second time. pause() returns after a handled signal, hence the loop.
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        // Stays 0 when the child ends without writing: the parent has closed its own write end, so
        // read() returns at end of file and m_took becomes false.
        char outcome = 0;
        (void)!::read(ready[0], &outcome, 1);
        ::close(ready[0]);
        m_took = outcome == 'T';
    }
    ~OtherRecorder() { kill(); }
    void kill() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            // Makes a second call do nothing, such as the destructor's after an explicit kill(). A
            // pid of -1 given to ::kill would signal every process the user may signal.
            m_pid = -1;
        }
    }
    pid_t pid() const { return m_pid; }
    bool took() const { return m_took; }

private:
    pid_t m_pid = -1;
    bool m_took = false;
};

TEST(FolderLock, ASecondProcessIsRefusedWithTheHoldersPidUntilTheHolderDies) {
    TempFolder folder;
    OtherRecorder other(folder.str());
    ASSERT_TRUE(other.took());
    EXPECT_EQ(readFile(folder.file("kavra-tx9-data.lock")), std::to_string(other.pid()) + "\n");

    FolderLock lock(folder.str());
    EXPECT_EQ(lock.acquire(), FolderLock::Outcome::Busy);
    EXPECT_FALSE(lock.held());
    EXPECT_EQ(lock.reason(), "another program is recording in " + folder.str() + " (process " +
                                 std::to_string(other.pid()) + ")");

    // Killed without a chance to release: the operating system drops the lock.
    other.kill();
    EXPECT_EQ(lock.acquire(), FolderLock::Outcome::Taken);
    EXPECT_EQ(readFile(folder.file("kavra-tx9-data.lock")), std::to_string(::getpid()) + "\n");
}

TEST(FolderLock, ReleasedAtTheEndOfARunSoTheNextProgramCanRecord) {
    TempFolder folder;
    {
        FolderLock first(folder.str());
        ASSERT_EQ(first.acquire(), FolderLock::Outcome::Taken);
        EXPECT_EQ(first.acquire(), FolderLock::Outcome::Taken) << "taking it twice is harmless";
        first.release();
        EXPECT_FALSE(first.held());
        // Its destructor kills the child at the end of the block, which frees the folder for the
        // locks below.
        OtherRecorder other(folder.str());
        EXPECT_TRUE(other.took());
        EXPECT_EQ(first.acquire(), FolderLock::Outcome::Busy);
    }
    // Each open of the lock file is a recorder of its own, even in one process.
    FolderLock a(folder.str());
    FolderLock b(folder.str());
    ASSERT_EQ(a.acquire(), FolderLock::Outcome::Taken);
    EXPECT_EQ(b.acquire(), FolderLock::Outcome::Busy);
    EXPECT_EQ(b.reason(), "another program is recording in " + folder.str() + " (process " +
                              std::to_string(::getpid()) + ")");
    a.release();
    EXPECT_EQ(readFile(folder.file("kavra-tx9-data.lock")), "") << "no pid of a holder gone";
    EXPECT_EQ(b.acquire(), FolderLock::Outcome::Taken);
}

TEST(FolderLock, NoLockFileIsUnavailableWithTheReason) {
    TempFolder folder;
    // The folder itself is missing, so no lock file can be made in it; that is reported apart from
    // Busy, with the system's own reason.
    FolderLock lock(folder.file("no such folder"));
    EXPECT_EQ(lock.acquire(), FolderLock::Outcome::Unavailable);
    EXPECT_NE(lock.reason().find("kavra-tx9-data.lock"), std::string::npos) << lock.reason();
    EXPECT_NE(lock.reason().find("No such file"), std::string::npos) << lock.reason();
}

} // namespace
