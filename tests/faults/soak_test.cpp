// One million measurement frames through a pseudo-terminal, far faster than 115200 baud would
// carry them: every frame that passes the measurement test must be in the run log, and the
// program's memory must stay flat.
#include "fault_files.h"
#include "harness_process.h"
#include "tests/support/frames.h"
#include "tests/support/pty.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

long countLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    long lines = 0;
    char buffer[1 << 16];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            lines += buffer[i] == '\n';
    return lines;
}

TEST(Soak, MillionFramesAllReachTheRunLogWithFlatMemory) {
    constexpr int kFrames = 1'000'000;
    const fs::path folder = faulttest::freshFolder("soak");

    tx9test::Pty pty;
    faulttest::HarnessProcess harness(pty.slavePath(), folder.string());
    ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l == "running"; }));

    // Interval 10 ms, so every run time counts; every 1000th frame has a wrong end byte and
    // must be dropped; kinds 64 and 96 alternate.
    long expected = 0;
    std::thread controller([&] {
        pty.write(tx9test::settingsFrame(500, 1000, 30, 1, 40));
        tx9test::Bytes batch;
        for (int n = 1; n <= kFrames; ++n) {
            const bool bad = n % 1000 == 0;
            expected += bad ? 0 : 1;
            const tx9test::Bytes f =
                tx9test::measurementFrame(n, 1200 + n % 100, 100 + n % 50, 100 + (n / 50) % 300,
                                          n % 2 ? 64 : 96, bad ? 251 : 250);
            batch.insert(batch.end(), f.begin(), f.end());
            if (batch.size() >= 13 * 4096) {
                pty.write(batch);
                batch.clear();
            }
        }
        pty.write(batch);
    });

    long startKiB = -1;
    ASSERT_TRUE(harness.waitFor(
        [&](const std::string& l) {
            if (l.rfind("taken ", 0) == 0 && startKiB < 0 && std::atol(l.c_str() + 6) >= 20'000)
                startKiB = harness.residentKiB();
            return l == "taken " + std::to_string(kFrames - kFrames / 1000);
        },
        std::chrono::seconds(600)))
        << "records taken: " << harness.taken();
    controller.join();
    const long endKiB = harness.residentKiB();
    std::printf("resident size: %ld KiB after 20,000 records, %ld KiB after %ld records\n",
                startKiB, endKiB, harness.taken());
    EXPECT_EQ(harness.taken(), expected);
    EXPECT_LT(endKiB - startKiB, 4 * 1024)
        << "resident size grew from " << startKiB << " KiB to " << endKiB << " KiB";

    harness.say("stop");
    ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l == "status Now Ready"; },
                                std::chrono::seconds(300)));
    harness.waitExit();
    EXPECT_EQ(countLines(folder / "Temp.dat"), expected);
    EXPECT_EQ(countLines(folder / "save.csv"), expected + 4);
    fs::remove_all(folder);
}

} // namespace
