// Random kills of the recording program during runs of the same content: every run is kept
// exactly once (at its own end or at the next Start), with its records, its flywheel settings,
// and its report when its Stop wrote one.
//
// Each run is the live harness (the run stack with the archive and the folder's lock over the
// real serial backend) on a pseudo-terminal, fed the same settings frame and measurement frames.
// The first run ends at Stop and is the reference. Every later one is killed by SIGKILL at a
// random moment: while its frames arrive, after its last record (its run log then holds the
// reference's bytes), or after Stop was asked for (while it is being kept). The next run's Start
// keeps what the killed one left.
//
// TX9_KILL_CAMPAIGN_KILLS sets the number of kills (12 here; scripts/kill-campaign.sh runs
// more), TX9_KILL_CAMPAIGN_SEED the seed (fixed unless given). A failure prints the plan of every
// kill.
#include "fault_files.h"
#include "harness_process.h"
#include "run/recording_note.h"
#include "run/run_archive.h"
#include "tests/support/frames.h"
#include "tests/support/pty.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using faulttest::freshFolder;
using faulttest::readFileOrEmpty;

constexpr int kFrames = 300;
constexpr int kPieces = 6;

long environmentNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::atol(text) : fallback;
}

// The same bytes for every run, in pieces as the adaptor might deliver them over time.
std::vector<tx9test::Bytes> runPieces() {
    std::vector<tx9test::Bytes> pieces(kPieces);
    pieces[0] = tx9test::settingsFrame(755, 12345, 30, 2, 40);
    for (int i = 1; i <= kFrames; ++i) {
        const tx9test::Bytes f = tx9test::measurementFrame(2 * i, 1200 + i % 50, 100 + i % 70, i);
        tx9test::Bytes& piece = pieces[static_cast<std::size_t>((i - 1) * kPieces / kFrames)];
        piece.insert(piece.end(), f.begin(), f.end());
    }
    return pieces;
}

bool isTaken(const std::string& line, long n) {
    return line == "taken " + std::to_string(n);
}

enum class Moment { WhileFramesArrive, AfterTheLastRecord, AfterStop };

const char* nameOf(Moment m) {
    switch (m) {
    case Moment::WhileFramesArrive:
        return "while frames arrive";
    case Moment::AfterTheLastRecord:
        return "after the last record";
    case Moment::AfterStop:
        return "after Stop";
    }
    return "";
}

// One killed run: when it was killed and what it had taken by then.
struct Kill {
    Moment moment = Moment::WhileFramesArrive;
    int pieces = 0;   // pieces of frames sent before the kill
    int delayUs = 0;  // the wait before the kill
    long taken = 0;   // records the harness said it had written
};

std::uint64_t lineCount(const std::string& text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(KillCampaign, EveryRunOfTheSameContentIsKeptExactlyOnce) {
    const long kills = environmentNumber("TX9_KILL_CAMPAIGN_KILLS", 12);
    const auto seed = static_cast<std::uint32_t>(environmentNumber("TX9_KILL_CAMPAIGN_SEED", 18));
    std::mt19937 random(seed);
    const fs::path folder = freshFolder("kill-campaign");
    const std::vector<tx9test::Bytes> pieces = runPieces();
    tx9test::Pty pty;
    std::ostringstream plan;
    plan << "seed " << seed << ", " << kills << " kills\n";

    // The reference: a whole run ended at Stop.
    {
        faulttest::HarnessProcess harness(pty.slavePath(), folder.string());
        ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l == "running"; }));
        for (const tx9test::Bytes& p : pieces)
            pty.write(p);
        ASSERT_TRUE(harness.waitFor([](const std::string& l) { return isTaken(l, kFrames); }));
        harness.say("stop");
        ASSERT_TRUE(
            harness.waitFor([](const std::string& l) { return l == "status Now Ready"; }));
        harness.waitExit();
    }
    const std::string referenceLog = readFileOrEmpty(folder / "Temp.dat");
    const std::string referenceReport = readFileOrEmpty(folder / "save.csv");
    ASSERT_EQ(lineCount(referenceLog), static_cast<std::uint64_t>(kFrames));

    std::vector<Kill> done;
    for (long k = 0; k < kills; ++k) {
        Kill kill;
        kill.moment = static_cast<Moment>(random() % 3);
        kill.pieces = kill.moment == Moment::WhileFramesArrive
                          ? 1 + static_cast<int>(random() % (kPieces - 1))
                          : kPieces;
        kill.delayUs = static_cast<int>(random() % 15000);
        faulttest::HarnessProcess harness(pty.slavePath(), folder.string());
        ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l == "running"; }))
            << plan.str() << "kill " << k << ": the Start after the last kill did not run";
        pty.write(pieces[0]);
        // At least one record written before the kill: a run log with no record is no run.
        ASSERT_TRUE(harness.waitFor([](const std::string& l) { return l.rfind("taken ", 0) == 0; }))
            << plan.str();
        for (int p = 1; p < kill.pieces; ++p)
            pty.write(pieces[static_cast<std::size_t>(p)]);
        if (kill.moment != Moment::WhileFramesArrive) {
            ASSERT_TRUE(harness.waitFor([](const std::string& l) { return isTaken(l, kFrames); }))
                << plan.str();
        }
        if (kill.moment == Moment::AfterStop)
            harness.say("stop");
        std::this_thread::sleep_for(std::chrono::microseconds(kill.delayUs));
        harness.drain();
        kill.taken = harness.taken();
        harness.killNow();
        plan << "kill " << k << ": " << nameOf(kill.moment) << ", " << kill.pieces
             << " pieces, after " << kill.delayUs << " us, " << kill.taken << " records taken\n";
        done.push_back(kill);
    }
    // The Start after the last kill.
    run::RunArchive archive(folder, "");
    archive.recoverKilledRun();

    std::vector<run::KeptRun> runs = archive.list();
    std::reverse(runs.begin(), runs.end());
    ASSERT_EQ(runs.size(), done.size() + 1) << plan.str() << "runs kept: " << runs.size();
    const run::RunSettings settings = runs[0].settings;
    EXPECT_NE(settings.radius, "");
    std::set<std::string> ids;
    int reports = 0;
    int keptByTheirStop = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const run::KeptRun& r = runs[i];
        const std::string what = i == 0 ? std::string("the reference run")
                                        : "the run of kill " + std::to_string(i - 1);
        const std::string log = readFileOrEmpty(r.dir / "Temp.dat");
        ids.insert(run::readRunJson(r.dir).value("id", std::string()));
        EXPECT_TRUE(r.problem.empty()) << what << ": " << r.problem;
        EXPECT_EQ(referenceLog.compare(0, log.size(), log), 0)
            << plan.str() << what << ": not the reference's records";
        EXPECT_TRUE(log.ends_with("\r\n")) << plan.str() << what;
        EXPECT_EQ(r.records, lineCount(log)) << plan.str() << what;
        EXPECT_EQ(r.settings, settings) << plan.str() << what << ": radius " << r.settings.radius;
        if (i == 0) {
            EXPECT_FALSE(r.recovered) << plan.str() << what;
        } else {
            const Kill& kill = done[i - 1];
            // A run killed after Stop may have been kept by its own Stop already.
            if (kill.moment != Moment::AfterStop) {
                EXPECT_TRUE(r.recovered) << plan.str() << what;
            }
            EXPECT_GE(static_cast<long>(r.records), kill.taken) << plan.str() << what;
            if (kill.moment != Moment::WhileFramesArrive) {
                EXPECT_EQ(log, referenceLog) << plan.str() << what;
            }
        }
        if (i > 0 && !r.recovered)
            ++keptByTheirStop;
        if (r.status == "Now Ready") {
            ++reports;
            EXPECT_TRUE(r.hasReport) << plan.str() << what << ": its Stop wrote save.csv";
            EXPECT_EQ(readFileOrEmpty(r.dir / "save.csv"), referenceReport) << plan.str() << what;
        } else {
            EXPECT_FALSE(r.hasReport) << plan.str() << what;
        }
    }
    EXPECT_EQ(ids.size(), runs.size()) << "every run has an identity of its own";
    EXPECT_FALSE(ids.contains(""));
    for (const auto& e : fs::directory_iterator(folder / "runs"))
        EXPECT_NE(e.path().filename().string()[0], '.') << "left in the archive: " << e.path();
    std::cout << "kill campaign: " << done.size() << " kills (seed " << seed << "), "
              << runs.size() << " runs kept once each (" << keptByTheirStop
              << " killed after their Stop had kept them), " << reports
              << " with their report\n";
    if (HasFailure())
        std::cout << plan.str();
    else
        fs::remove_all(folder);
}

} // namespace
