/*
 * Builds groups of made-up runs with known figures and checks the statistics, verdicts and
 * sentences the group analysis draws from them. Each test writes figures, hands them to a Group,
 * which turns them into analyses and keeps pointers to those, and passes the group's runs to
 * groupStats for one group or compareGroups for two. Figures must be altered before the Group is
 * built, because its constructor works the analyses out once. The last test draws its figures at
 * random and checks how often two like groups are told apart.
 */
#include "analysis/run_groups.h"
#include "analysis/run_group_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using analysis::Figure;
using analysis::PeakBasis;
using analysis::Verdict;
using groupstest::fiveRuns;
using groupstest::Group;
using groupstest::RunFigures;

TEST(RunGroups, RunsWithoutAFigureAreCountedOutWithTheReason) {
    std::vector<RunFigures> figures = fiveRuns();
    // Run 2 loses its main pull but keeps its Kv, and run 4 the reverse, so each figure must drop
    // a different run and still count four.
    figures[1].pull = false;
    figures[3].kvIdentifiable = false;
    const Group group(figures);
    const analysis::GroupStats g = analysis::groupStats(group.runs);
    EXPECT_EQ(g.runs, 5u);
    EXPECT_EQ(g.withPull, 4u);
    for (const Figure figure : {Figure::PeakPower, Figure::PeakTorque}) {
        EXPECT_EQ(g[figure].summary.n, 4u) << analysis::figureName(figure);
        // Asserted, not expected, because the next lines index the first entry and must not run on
        // an empty list.
        ASSERT_EQ(g[figure].countedOut.size(), 1u);
        EXPECT_EQ(g[figure].countedOut[0].run, "run2");
        EXPECT_EQ(g[figure].countedOut[0].reason,
                  "no full-throttle pull: no pull at full throttle: the speed stays below what the "
                  "voltage allows");
    }
    EXPECT_EQ(g[Figure::Kv].summary.n, 4u);
    ASSERT_EQ(g[Figure::Kv].countedOut.size(), 1u);
    EXPECT_EQ(g[Figure::Kv].countedOut[0].run, "run4");
    EXPECT_EQ(g[Figure::Kv].countedOut[0].reason, "Kv not identifiable: too few full-throttle samples");
    // The mean is over the runs that give the figure alone.
    EXPECT_NEAR(g[Figure::PeakPower].summary.mean, 500 * (1.0 + 0.99 + 1.005 + 0.995) / 4, 1e-9);
}

TEST(RunGroups, AGroupMixingCorrectedAndUncorrectedRunsIsNeverAveragedAsItStands) {
    std::vector<RunFigures> figures = fiveRuns();
    // The flags fall on the runs scaled 1.0 and 0.99. The fixture gives an uncorrected run the
    // same peak in both places, and a corrected one a flywheel peak of 0.9 times its own.
    figures[0].corrected = figures[2].corrected = false;
    const Group group(figures);
    const analysis::GroupStats g = analysis::groupStats(group.runs);
    EXPECT_TRUE(g.mixed());
    EXPECT_EQ(g.corrected, 3u);
    // The uncorrected peak is the one figure that corrected and uncorrected runs both have, so a
    // mixed group falls back to it.
    EXPECT_EQ(g.basis, PeakBasis::Flywheel);
    // Every run's flywheel figure: the two uncorrected as they are, the three corrected a tenth
    // lower (their uncorrected peaks).
    const double expected = 500 * (1.0 + 0.9 * 1.01 + 0.99 + 0.9 * 1.005 + 0.9 * 0.995) / 5;
    // This comes to 469.9 W. Averaging the peaks as they stand would give 500 W, so the check
    // fails if the two kinds are mixed.
    EXPECT_NEAR(g[Figure::PeakPower].summary.mean, expected, 1e-9);
    EXPECT_EQ(analysis::correctionText(g), "mixed: 3 runs corrected, 2 not; peak power and torque at "
                                           "the flywheel (uncorrected) for every run");

    const Group all(fiveRuns());
    EXPECT_FALSE(analysis::groupStats(all.runs).mixed());
    EXPECT_EQ(analysis::correctionText(analysis::groupStats(all.runs)), "5 runs corrected");
}

TEST(RunGroups, BothGroupsAreMeasuredAlikeWhenOneIsNotCorrected) {
    const Group a(fiveRuns());
    std::vector<RunFigures> figures = fiveRuns();
    for (RunFigures& f : figures)
        f.corrected = false;
    const Group b(figures);
    const analysis::Comparison c = analysis::compareGroups(a.runs, b.runs);
    // One group without correction moves both to the flywheel, although A alone could have used
    // its corrected peaks.
    EXPECT_EQ(c.basis, PeakBasis::Flywheel);
    // A's runs average 500 W corrected, hence 450 W at the flywheel. B's 500 W is already a
    // flywheel figure and stays.
    EXPECT_NEAR(c.a[Figure::PeakPower].summary.mean, 0.9 * 500, 1e-9);
    EXPECT_NEAR(c.b[Figure::PeakPower].summary.mean, 500, 1e-9);
    EXPECT_EQ(analysis::correctionText(c.a), "5 runs corrected; peak power and torque at the flywheel "
                                             "(uncorrected) as the other group's allow");
    EXPECT_EQ(analysis::correctionText(c.b),
              "5 runs not corrected: peak power and torque at the flywheel (uncorrected)");
}

TEST(RunGroups, VerdictsSayWhichIsStrongerByHowMuchOrHowManyRunsWouldTell) {
    const Group a(fiveRuns());
    // B: 5 % more power, torque the same, Kv 3 % lower.
    const Group b(fiveRuns(1.05, 1.0, 0.97), "b");
    const analysis::Comparison c = analysis::compareGroups(a.runs, b.runs);
    EXPECT_EQ(c.basis, PeakBasis::Corrected);

    const analysis::FigureComparison& power = c[Figure::PeakPower];
    // The interval, 3.4 % to 6.6 %, lies wholly above zero, so a side is named.
    EXPECT_EQ(power.verdict, Verdict::BHigher);
    EXPECT_NEAR(power.difference.pct, 5.0, 1e-9);
    EXPECT_EQ(power.text, "B is 5.0 % \u00b1 1.6 % stronger in peak power (5 and 5 runs)");

    const analysis::FigureComparison& kv = c[Figure::Kv];
    EXPECT_EQ(kv.verdict, Verdict::AHigher);
    EXPECT_EQ(kv.text, "B is 3.0 % \u00b1 1.5 % lower in Kv (5 and 5 runs)");

    const analysis::FigureComparison& torque = c[Figure::PeakTorque];
    // Fixture torque scatters as 2 - s, but alike in both groups: the means are equal and the
    // interval of ±1.5 % spans zero.
    EXPECT_EQ(torque.verdict, Verdict::NoDifference);
    EXPECT_NEAR(torque.difference.pct, 0.0, 1e-9);
    EXPECT_EQ(torque.runsToTell,
              analysis::runsToTell(c.a[Figure::PeakTorque].summary, c.b[Figure::PeakTorque].summary,
                                   1.0, analysis::kFigureConfidence));
    EXPECT_EQ(torque.text, "no difference can be told in peak torque: the spread allows \u00b11.5 %; "
                           "about " + std::to_string(torque.runsToTell) +
                               " runs a side would tell 1 %");
    // Five runs a side leave ±1.5 %, which is too wide to tell 1 %, so the number advised must be
    // larger.
    EXPECT_GT(torque.runsToTell, 5u);

    // The other way round: A stronger.
    const analysis::Comparison back = analysis::compareGroups(b.runs, a.runs);
    // The difference is a percentage of A's mean. With the groups swapped, 500 W against 525 W is
    // 4.8 % less, not 5 %. Only the start of the text is matched, which leaves the width of the
    // interval open.
    EXPECT_EQ(back[Figure::PeakPower].verdict, Verdict::AHigher);
    EXPECT_EQ(back[Figure::PeakPower].text.rfind("B is 4.8 % \u00b1", 0), 0u)
        << back[Figure::PeakPower].text;
    EXPECT_NE(back[Figure::PeakPower].text.find("weaker in peak power"), std::string::npos);
}

TEST(RunGroups, AGroupOfOneRunTellsNothing) {
    std::vector<RunFigures> one = {fiveRuns()[0]};
    // B has peaks in all five runs but no Kv, so the power text blames A alone while the Kv text
    // blames both sides.
    std::vector<RunFigures> none = fiveRuns();
    for (RunFigures& f : none)
        f.kvIdentifiable = false;
    const Group a(one);
    const Group b(none);
    const analysis::Comparison c = analysis::compareGroups(a.runs, b.runs);
    EXPECT_FALSE(c[Figure::PeakPower].difference.known);
    EXPECT_EQ(c[Figure::PeakPower].verdict, Verdict::NoDifference);
    // Zero stands for no estimate: with a single run in A there is no spread to work one out from.
    EXPECT_EQ(c[Figure::PeakPower].runsToTell, 0u);
    EXPECT_EQ(c[Figure::PeakPower].text, "no difference can be told in peak power: A has 1 run that "
                                         "gives it; a spread needs 2 runs or more a side");
    EXPECT_EQ(c[Figure::Kv].text, "no difference can be told in Kv: A has 1 run that gives it and B "
                                  "has no run that gives it; a spread needs 2 runs or more a side");
}

TEST(RunGroups, RunsEnoughToTellOnePercentSayTheyWould) {
    // Both groups scatter by a hundredth of a percent: a 0.001 % difference is not told, and these
    // runs already tell 1 % (t(0.9915, 4) x 0.01 % x sqrt(2/3) = 0.032 %:
    // the three figures' intervals hold together 95 % of the time).
    std::vector<RunFigures> a;
    std::vector<RunFigures> b;
    for (const double s : {1.0, 1.0001, 0.9999}) {
        a.push_back({500 * s, 300 * s, 1000 * s});
        b.push_back({500 * s * 1.00001, 300 * s, 1000 * s});
    }
    const Group ga(a);
    const Group gb(b);
    const analysis::Comparison c = analysis::compareGroups(ga.runs, gb.runs);
    // B's mean is 0.001 % higher, well inside the ±0.03 % the spread allows. That width is below 1
    // %, so the text says these runs sufficed instead of asking for more.
    EXPECT_EQ(c[Figure::PeakPower].verdict, Verdict::NoDifference);
    EXPECT_EQ(c[Figure::PeakPower].text, "no difference can be told in peak power: the spread allows "
                                         "\u00b10.03 %; these runs would have told 1 %");
}

} // namespace

namespace {

TEST(RunGroups, IdenticalSetUpsAreCalledDifferentInSomeFigureOneComparisonInTwenty) {
    // Three independent figures all hold together with the product of their confidences, so each
    // needs about 0.983 for the comparison as a whole to reach 0.95.
    EXPECT_NEAR(std::pow(analysis::kFigureConfidence, 3.0), analysis::kComparisonConfidence, 1e-7);
    // Two groups of five of one set-up, the three figures scattering independently by 1 %, 2 %
    // and 0.5 %.
    constexpr std::uint64_t kSeed = 4242;
    constexpr int kTrials = 3000;
    std::mt19937_64 rng(kSeed);
    std::normal_distribution<double> unit(0.0, 1.0);
    // The generator is captured by reference, so each call carries the stream on and the two
    // groups of a trial get different draws. A copy would repeat the same runs.
    const auto draw = [&] {
        std::vector<RunFigures> runs(5);
        for (RunFigures& f : runs) {
            f.powerW = 500 * (1 + 0.01 * unit(rng));
            f.torqueMNm = 300 * (1 + 0.02 * unit(rng));
            f.kv = 1000 * (1 + 0.005 * unit(rng));
        }
        return runs;
    };
    int allSame = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        const Group a(draw());
        const Group b(draw());
        const analysis::Comparison c = analysis::compareGroups(a.runs, b.runs);
        // A trial counts only if no figure is called different. One false verdict among the three
        // spoils it, which is the rate under test.
        bool same = true;
        for (const analysis::FigureComparison& f : c.figures)
            same = same && f.verdict == Verdict::NoDifference;
        allSame += same ? 1 : 0;
    }
    // 3000 trials: the share's own spread is 0.004.
    EXPECT_NEAR(static_cast<double>(allSame) / kTrials, 0.95, 0.015) << "seed " << kSeed;
}

} // namespace
