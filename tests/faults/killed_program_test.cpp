// A program killed in the middle of a run (SIGKILL: no handler, no close, no flush of our own)
// must leave a run log that holds every record it had accepted.
#include "fault_files.h"
#include "harness_process.h"
#include "tests/support/frames.h"
#include "tests/support/pty.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using faulttest::freshFolder;

std::vector<std::string> lines(const fs::path& file) {
    const std::string text = faulttest::readFileOrEmpty(file);
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2)
        out.push_back(text.substr(at, end - at));
    if (at != text.size())
        out.push_back("<partial> " + text.substr(at));
    return out;
}

// The record text of frame n of the stream below: T = 2n (even, so taken at interval 20),
// 12.34 V, 12.3 A, 12,300 RPM.
std::string recordText(int n) {
    std::ostringstream t;
    const int ticks = 2 * n;
    t << ticks / 100;
    if (ticks % 100 != 0) {
        const int hundredths = ticks % 100;
        t << '.' << hundredths / 10;
        if (hundredths % 10 != 0)
            t << hundredths % 10;
    }
    return t.str() + ",12.34,12.3,12300";
}

TEST(KilledProgram, RunLogHoldsEveryRecordAcceptedBeforeTheKill) {
    const fs::path folder = freshFolder("killed");
    tx9test::Pty pty;
    faulttest::HarnessProcess harness(pty.slavePath(), folder.string());
    ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l == "running"; }))
        << "the harness did not start its run";

    int sent = 0;
    auto send = [&](int count) {
        tx9test::Bytes bytes;
        for (int i = 0; i < count; ++i) {
            const tx9test::Bytes f = tx9test::measurementFrame(2 * (++sent));
            bytes.insert(bytes.end(), f.begin(), f.end());
        }
        pty.write(bytes);
    };
    send(500);
    ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l == "taken 500"; }));
    // More frames on their way while the kill lands.
    send(2000);
    harness.waitFor([](const std::string& l) { return l.rfind("taken ", 0) == 0; });
    harness.drain();
    const long acceptedBeforeKill = harness.taken();
    harness.killNow();

    std::vector<std::string> log = lines(folder / "Temp.dat");
    ASSERT_GE(static_cast<long>(log.size()), acceptedBeforeKill);
    // The kernel may end a write of many pages at a page when SIGKILL arrives: the event being
    // written then leaves a part of a record after the accepted ones (the reader leaves such an
    // unfinished last line out). Never inside them.
    const std::string partial = "<partial> ";
    if (!log.empty() && log.back().rfind(partial, 0) == 0) {
        const std::size_t at = log.size() - 1;
        ASSERT_GE(static_cast<long>(at), acceptedBeforeKill) << "an accepted record is cut";
        const std::string part = log.back().substr(partial.size());
        EXPECT_EQ(recordText(static_cast<int>(at) + 1).rfind(part, 0), 0u) << part;
        log.pop_back();
    }
    for (std::size_t i = 0; i < log.size(); ++i)
        ASSERT_EQ(log[i], recordText(static_cast<int>(i) + 1)) << "record " << i + 1;
    fs::remove_all(folder);
}

} // namespace
