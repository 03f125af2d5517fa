// Keeping a run on a disk that cannot take it: the keep fails with the operating system's reason,
// the archive holds no part of the run, and the run files are as they were.
#include "run/run_archive.h"
#include "scratch_mount.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using tx9test::readFileOrEmpty;
using tx9test::writeFile;

run::RunRecord endedRun() {
    run::RunRecord r;
    r.start = std::chrono::system_clock::now();
    r.stop = r.start;
    r.port = 3;
    r.status = "Now Ready";
    r.reportWritten = true;
    return r;
}

// Keeps one run in `dir` and says what went wrong: the keep must fail naming `reason`, leave
// nothing in the archive but hidden names, and leave the run files as they were.
std::string keepMustFail(const std::string& dir, const std::string& reason) {
    const std::string log(40 * 1024, 'l');
    const std::string report(40 * 1024, 'r');
    const fs::path folder(dir);
    if (readFileOrEmpty(folder / "Temp.dat") != log || readFileOrEmpty(folder / "save.csv") != report)
        return "the run files were not in place";
    run::RunArchive archive(folder, "1.0");
    std::string problems;
    try {
        archive.keep(endedRun());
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
    if (readFileOrEmpty(folder / "Temp.dat") != log || readFileOrEmpty(folder / "save.csv") != report)
        problems += "the run files changed; ";
    return problems;
}

void writeRunFiles(const std::string& dir) {
    writeFile(fs::path(dir) / "Temp.dat", std::string(40 * 1024, 'l'));
    writeFile(fs::path(dir) / "save.csv", std::string(40 * 1024, 'r'));
}

TEST(ArchiveFaults, FullDiskFailsTheKeepWithItsReason) {
    const auto result = faulttest::onScratchFileSystem(100 * 1024, false, [](const std::string& dir) {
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

} // namespace
