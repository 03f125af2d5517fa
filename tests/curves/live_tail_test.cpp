// The live run log reader on a Temp.dat written piece by piece as the receive handler writes it:
// only complete records come out, whatever the pieces; a new Start's empty or replaced file
// starts it over; a line that is no record is named and skipped.

#include "curves/live_tail.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using curves::LiveTail;
using tx9test::TempFolder;

void append(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

std::string logOf(int records) {
    std::string text;
    for (int i = 1; i <= records; ++i)
        text += std::to_string(i * 2) + "." + std::to_string(i % 10) + ",12.3" +
                std::to_string(i % 7) + "," + std::to_string(i % 50) + ".5," +
                std::to_string(i * 100) + "\r\n";
    return text;
}

struct Pieces {
    const char* name;
    std::vector<std::size_t> sizes; // cycled over the whole log
};

class LiveTailPieces : public ::testing::TestWithParam<Pieces> {};

TEST_P(LiveTailPieces, GivesEveryCompleteRecordOnceAndNeverAPartOne) {
    TempFolder folder;
    const std::string path = folder.file("Temp.dat");
    const std::string log = logOf(300);
    LiveTail tail(path);
    std::vector<analysis::Sample> got;
    std::size_t at = 0;
    for (std::size_t k = 0; at < log.size(); ++k) {
        const std::size_t n =
            std::min(GetParam().sizes[k % GetParam().sizes.size()], log.size() - at);
        append(path, log.substr(at, n));
        at += n;
        const LiveTail::Update u = tail.poll();
        EXPECT_FALSE(u.restarted);
        EXPECT_TRUE(u.problems.empty());
        got.insert(got.end(), u.added.begin(), u.added.end());
        const std::string written = log.substr(0, at);
        const auto complete =
            static_cast<std::size_t>(std::count(written.begin(), written.end(), '\n'));
        ASSERT_EQ(got.size(), complete) << "after " << at << " bytes";
    }
    ASSERT_EQ(got.size(), 300u);
    for (int i = 1; i <= 300; ++i) {
        const analysis::Sample& s = got[static_cast<std::size_t>(i - 1)];
        EXPECT_DOUBLE_EQ(s.timeS, std::stod(std::to_string(i * 2) + "." + std::to_string(i % 10)));
        EXPECT_DOUBLE_EQ(s.volts, std::stod("12.3" + std::to_string(i % 7)));
        EXPECT_DOUBLE_EQ(s.amps, i % 50 + 0.5);
        EXPECT_DOUBLE_EQ(s.rpm, i * 100.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, LiveTailPieces,
                         ::testing::Values(Pieces{"ByteByByte", {1}},
                                           Pieces{"SplitInsideCrLf", {23, 1, 40}},
                                           Pieces{"ReceiveEvents", {7, 61, 130, 3, 250}},
                                           Pieces{"WholeLines", {24}},
                                           Pieces{"AllAtOnce", {100000}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LiveTail, StartsOverWhenANewStartEmptiesOrReplacesTheFile) {
    TempFolder folder;
    const std::string path = folder.file("Temp.dat");
    LiveTail tail(path);
    EXPECT_TRUE(tail.poll().added.empty()); // not there yet
    append(path, "1,12,3,100\r\n2,12,3,200\r\n3,12");
    EXPECT_EQ(tail.poll().added.size(), 2u);

    // Emptied by Start, then the new run's first record and a half.
    { std::ofstream(path, std::ios::trunc); }
    append(path, "0.02,11.5,1,0\r\n0.04,11");
    LiveTail::Update u = tail.poll();
    EXPECT_TRUE(u.restarted);
    ASSERT_EQ(u.added.size(), 1u);
    EXPECT_DOUBLE_EQ(u.added[0].volts, 11.5);
    EXPECT_EQ(tail.records(), 1u);

    // Replaced by another file of the same name that is longer than what was read.
    const std::string other = folder.file("other.dat");
    append(other, "5,10,2,500\r\n6,10,2,600\r\n7,10,2,700\r\n");
    std::filesystem::rename(other, path);
    u = tail.poll();
    EXPECT_TRUE(u.restarted);
    ASSERT_EQ(u.added.size(), 3u);
    EXPECT_DOUBLE_EQ(u.added[0].rpm, 500);
}

TEST(LiveTail, NamesALineThatIsNoRecordAndGoesOn) {
    TempFolder folder;
    const std::string path = folder.file("Temp.dat");
    append(path, "1,12,3,100\r\n1x,12,3,100\r\n2,12,3\r\n3,12,3,300,9\r\n4,12,3,400\r\n");
    LiveTail tail(path);
    const LiveTail::Update u = tail.poll();
    ASSERT_EQ(u.added.size(), 2u);
    EXPECT_DOUBLE_EQ(u.added[1].rpm, 400);
    ASSERT_EQ(u.problems.size(), 3u);
    EXPECT_NE(u.problems[0].find("Temp.dat, line 2"), std::string::npos) << u.problems[0];
    EXPECT_NE(u.problems[2].find("line 4"), std::string::npos) << u.problems[2];
}

// The live view and a kept run's view read a log alike: a line the run's own reading takes gives
// the same records here, one it refuses is named here, and the records after it still come.
TEST(LiveTail, TakesAndRefusesTheLinesTheRunReadingDoes) {
    const std::vector<std::string> lines = {
        "0.02,12.5,3,1200",
        " +.5 , 12.5,3 ,1200",
        "",
        "  \t",
        "0.02,12.5,3",
        "0.02,\"12.5\",3,1200",
        "2e1,12.5,3,1200",
        "inf,12.5,3,1200",
        "1,2,3,4\r9,9,9,9",
        "1,2,3,4\rjunk",
        "\"open text",
        "0.02,12.5,3,1200,",
    };
    TempFolder folder;
    const std::string path = folder.file("Temp.dat");
    for (const std::string& line : lines) {
        std::filesystem::remove(path);
        append(path, "1,1,1,1\r\n" + line + "\r\n2,2,2,2\r\n");
        LiveTail tail(path);
        const LiveTail::Update u = tail.poll();
        ASSERT_FALSE(u.added.empty()) << line;
        EXPECT_DOUBLE_EQ(u.added.back().rpm, 2) << line;
        try {
            const analysis::RunData run = analysis::readRunLog(path, {50, 500});
            EXPECT_TRUE(u.problems.empty()) << line << ": " << u.problems.front();
            ASSERT_EQ(u.added.size(), run.samples.size()) << line;
            for (std::size_t i = 0; i < run.samples.size(); ++i) {
                EXPECT_EQ(u.added[i].timeS, run.samples[i].timeS) << line;
                EXPECT_EQ(u.added[i].volts, run.samples[i].volts) << line;
                EXPECT_EQ(u.added[i].amps, run.samples[i].amps) << line;
                EXPECT_EQ(u.added[i].rpm, run.samples[i].rpm) << line;
            }
        } catch (const analysis::AnalysisError& e) {
            ASSERT_EQ(u.problems.size(), 1u) << line << " (" << e.what() << ")";
            EXPECT_NE(u.problems[0].find("Temp.dat, line 2: "), std::string::npos) << u.problems[0];
        }
    }
}

} // namespace
