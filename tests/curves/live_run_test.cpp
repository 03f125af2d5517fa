// The series a live run is kept in and drawn from: bounded whatever the run's length, keeping
// the envelope of what came in; the axis ranges; the live torque estimate made piece by piece,
// against the analysis core on the whole run; and the live picture and peak in the units chosen.

#include "curves/live_run.h"
#include "plot/axis_scale.h"
#include "support/simulated_run.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using plot::Decimated;
using plot::Extent;
using plot::Point;
using plot::Range;

TEST(AxisScale, RangesHoldTheDataWithRoomAndZeroWhereAQuantityStartsFromRest) {
    struct Case {
        std::vector<double> values;
        bool withZero;
        Range expected;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {{}, true, {0, 1}},
        {{nan}, false, {0, 1}},
        {{10, 60}, true, {0, 62.4}},     // zero kept, room above only
        {{10, 60}, false, {8, 62}},      // 4 % of 50 each side
        {{-20, 30}, true, {-22, 32}},    // below zero: room there too
        {{5, 5}, false, {4, 6}},         // a single value: at least 1 each side
        {{200, 200}, false, {190, 210}}, // or 5 % of it
        {{0, 0}, true, {0, 1}},          // nothing but zero
    };
    for (const Case& c : cases) {
        Extent e;
        for (double v : c.values)
            e.add(v);
        const Range r = plot::rangeOf(e, c.withZero);
        EXPECT_NEAR(r.lower, c.expected.lower, 1e-9) << c.values.size() << " " << c.withZero;
        EXPECT_NEAR(r.upper, c.expected.upper, 1e-9) << c.values.size() << " " << c.withZero;
    }
}

bool same(const std::vector<Point>& a, const std::vector<Point>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const Point& l, const Point& r) {
        return l.x == r.x && (l.y == r.y || (std::isnan(l.y) && std::isnan(r.y)));
    });
}

// Exact until full; then bounded, every kept point one of the input's in the input's order,
// the input's lowest and highest values among them.
TEST(AxisScale, ADecimatedSeriesStaysBoundedAndKeepsTheEnvelope) {
    for (const unsigned seed : {1u, 7u, 42u}) {
        std::mt19937 random(seed);
        std::normal_distribution<double> step(0, 1);
        const std::size_t capacity = 512;
        const std::size_t n = 100'000 + seed * 37;
        Decimated d(capacity);
        std::vector<Point> input;
        double y = 0;
        for (std::size_t i = 0; i < n; ++i) {
            y += step(random);
            // A gap now and then, as a run log's missing values.
            const double v = i % 977 == 5 ? std::numeric_limits<double>::quiet_NaN() : y;
            input.push_back({static_cast<double>(i), v});
            d.add(input.back().x, v);
            if (i + 1 == capacity) {
                ASSERT_TRUE(same(d.points(), input)) << "seed " << seed << ": exact until full";
            }
        }
        const std::vector<Point> kept = d.points();
        EXPECT_LE(kept.size(), capacity + 2) << "seed " << seed;
        EXPECT_GE(kept.size(), capacity / 2) << "seed " << seed;
        EXPECT_EQ(d.added(), n);
        for (std::size_t i = 1; i < kept.size(); ++i)
            ASSERT_LE(kept[i - 1].x, kept[i].x) << "seed " << seed << " point " << i;
        for (const Point& p : kept) {
            const auto& in = input[static_cast<std::size_t>(p.x)];
            ASSERT_TRUE(in.y == p.y || (std::isnan(in.y) && std::isnan(p.y)))
                << "seed " << seed << " at " << p.x;
        }
        // The extremes of the whole input, and of the last stretch still filling, are kept.
        double lo = INFINITY, hi = -INFINITY;
        for (const Point& p : input)
            if (std::isfinite(p.y)) {
                lo = std::min(lo, p.y);
                hi = std::max(hi, p.y);
            }
        double keptLo = INFINITY, keptHi = -INFINITY;
        for (const Point& p : kept)
            if (std::isfinite(p.y)) {
                keptLo = std::min(keptLo, p.y);
                keptHi = std::max(keptHi, p.y);
            }
        EXPECT_EQ(keptLo, lo) << "seed " << seed;
        EXPECT_EQ(keptHi, hi) << "seed " << seed;
    }
}

TEST(AxisScale, EvenDecimationKeepsEndsAndEachBucketsExtremes) {
    std::vector<double> v;
    for (int i = 0; i < 1000; ++i)
        v.push_back(std::sin(i * 0.05) * (i == 500 ? 10 : 1));
    const auto value = [&](std::size_t i) { return v[i]; };
    EXPECT_EQ(plot::decimateEvenly(10, 100, value).size(), 10u) << "short: every point";
    const std::vector<std::size_t> kept = plot::decimateEvenly(v.size(), 100, value);
    EXPECT_LE(kept.size(), 102u);
    EXPECT_EQ(kept.front(), 0u);
    EXPECT_EQ(kept.back(), v.size() - 1);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_NE(std::find(kept.begin(), kept.end(), 500u), kept.end()) << "the spike is kept";
}

void append(const fs::path& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// The estimate, made on each new piece with a window's worth before it, is the whole run's
// acceleration torque and power sample for sample, but for the run's last half window.
TEST(LiveRun, TheEstimateMadePieceByPieceIsTheWholeRunsAnalysis) {
    tx9test::TempFolder source;
    tx9test::recordSimulatedRun(sim::SimulatorParams{}, source.path());
    const std::string log = tx9test::readFile(source.file("Temp.dat"));
    const analysis::Flywheel flywheel{50, 500};
    analysis::Options options;
    options.windowMs = 200;
    analysis::RunData run = analysis::readRunLog(source.file("Temp.dat"), flywheel);
    // Followed piece by piece the estimate is the local smoothing alone.
    analysis::Options wholeOptions = options;
    wholeOptions.localOnly = true;
    const analysis::Analysis whole = analysis::analyse(run, wholeOptions);

    for (const std::size_t piece : {std::size_t{700}, std::size_t{4096}, std::size_t{25000}}) {
        tx9test::TempFolder app;
        curves::LiveRun live(app.path() / "Temp.dat", 1u << 20);
        for (std::size_t at = 0; at < log.size(); at += piece) {
            append(app.path() / "Temp.dat", log.substr(at, piece));
            live.poll(flywheel, options);
        }
        ASSERT_EQ(live.records(), run.samples.size());
        EXPECT_TRUE(live.estimateProblem().empty()) << live.estimateProblem();
        const std::vector<Point> torque = live.torqueMNm().points();
        const std::vector<Point> power = live.powerW().points();
        ASSERT_GT(torque.size(), run.samples.size() * 9 / 10) << "piece " << piece;
        ASSERT_EQ(torque.size(), power.size());
        const std::size_t half = static_cast<std::size_t>(whole.windowPoints / 2);
        // Beyond the first window (where each piece's start is less certain) the same values.
        for (std::size_t i = 2 * half + 2; i < torque.size(); ++i) {
            ASSERT_EQ(torque[i].x, whole.curves.timeS[i]) << "piece " << piece << " sample " << i;
            const double t = whole.curves.accelTorqueMNm[i];
            ASSERT_NEAR(torque[i].y, t, 1e-6 * std::max(1.0, std::abs(t)))
                << "piece " << piece << " sample " << i;
            const double p = whole.curves.uncorrectedPowerW[i];
            ASSERT_NEAR(power[i].y, p, 1e-6 * std::max(1.0, std::abs(p)))
                << "piece " << piece << " sample " << i;
        }
    }
}

// The live picture and peak read in the chosen units: torque and power divided by the size of
// their unit (written out here, apart from the units' table), speed, voltage, current and time
// as recorded, the captions and the peak's unit naming what is shown, the axes' least tops 1 mNm
// and 1 W.
TEST(LiveRun, ThePictureAndThePeakAreInTheUnitsChosen) {
    tx9test::TempFolder source;
    tx9test::recordSimulatedRun(sim::SimulatorParams{}, source.path());
    tx9test::TempFolder app;
    curves::LiveRun live(app.path() / "Temp.dat");
    const std::string log = tx9test::readFile(source.file("Temp.dat"));
    const std::size_t half = log.find("\r\n", log.size() / 2) + 2;
    append(app.path() / "Temp.dat", log.substr(0, half));
    live.poll(std::nullopt, {});
    EXPECT_FALSE(curves::livePeak(live, {})) << "no peak before the flywheel is known";
    append(app.path() / "Temp.dat", log.substr(half));
    live.poll(analysis::Flywheel{50, 500}, {});
    ASSERT_TRUE(live.estimating()) << live.estimateProblem();

    using P = output::PowerUnit;
    using T = output::TorqueUnit;
    constexpr double kWattsPerHp = 745.69987158227;
    struct Case {
        output::Units units;
        double mNmPerUnit, wattsPerUnit;
        std::string torqueText, powerText; // as the captions name them
        int powerDecimals;
    };
    const Case cases[] = {
        {{T::MilliNewtonMetre, P::Watt}, 1, 1, "mNm", "W", 1},
        {{T::NewtonMetre, P::Horsepower}, 1000, kWattsPerHp, "N\u00b7m", "hp", 3},
        {{T::OunceInch, P::Watt}, 7.0615518142260, 1, "oz\u00b7in", "W", 1},
        {{T::KilogramForceCentimetre, P::Horsepower}, 98.0665, kWattsPerHp, "kgf\u00b7cm", "hp", 3},
    };
    const std::vector<Point> torque = live.torqueMNm().points();
    const std::vector<Point> power = live.powerW().points();
    ASSERT_FALSE(torque.empty());
    const auto near = [](double shown, double expected) {
        return (std::isnan(shown) && std::isnan(expected)) ||
               std::abs(shown - expected) <= 1e-9 * std::max(1.0, std::abs(expected));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.torqueText + ", " + c.powerText);
        const curves::LivePicture picture = curves::livePicture(live, c.units);
        EXPECT_EQ(picture.torqueCaption, "Torque estimate (" + c.torqueText + ")");
        EXPECT_EQ(picture.powerCaption, "Output power estimate (" + c.powerText + ")");
        EXPECT_EQ(picture.rpm, live.rpm().points());
        EXPECT_EQ(picture.volts, live.volts().points());
        EXPECT_EQ(picture.amps, live.amps().points());
        EXPECT_EQ(picture.timeSpan, live.timeSpan());
        EXPECT_TRUE(near(picture.torqueAxisTop, 1 / c.mNmPerUnit)) << picture.torqueAxisTop;
        EXPECT_TRUE(near(picture.powerAxisTop, 1 / c.wattsPerUnit)) << picture.powerAxisTop;
        ASSERT_EQ(picture.torque.size(), torque.size());
        ASSERT_EQ(picture.power.size(), power.size());
        for (std::size_t i = 0; i < torque.size(); ++i) {
            ASSERT_EQ(picture.torque[i].x, torque[i].x) << i;
            ASSERT_TRUE(near(picture.torque[i].y, torque[i].y / c.mNmPerUnit))
                << i << ": " << picture.torque[i].y << " for " << torque[i].y << " mNm";
            ASSERT_EQ(picture.power[i].x, power[i].x) << i;
            ASSERT_TRUE(near(picture.power[i].y, power[i].y / c.wattsPerUnit))
                << i << ": " << picture.power[i].y << " for " << power[i].y << " W";
        }
        const std::optional<curves::LivePeak> peak = curves::livePeak(live, c.units);
        ASSERT_TRUE(peak);
        EXPECT_TRUE(near(peak->power, live.peakPowerW() / c.wattsPerUnit)) << peak->power;
        EXPECT_EQ(peak->unit, c.powerText);
        EXPECT_EQ(peak->decimals, c.powerDecimals);
        EXPECT_EQ(peak->rpm, live.peakPowerRpm());
    }
}

TEST(LiveRun, AVeryLongRunIsHeldInBoundedSeries) {
    tx9test::TempFolder app;
    curves::LiveRun live(app.path() / "Temp.dat", 2048);
    const analysis::Flywheel flywheel{50, 500};
    std::ostringstream text;
    std::size_t records = 0;
    for (int second = 0; second < 600; ++second) {
        text.str("");
        for (int k = 0; k < 886; ++k, ++records)
            text << static_cast<double>(records) / 886.0 << ",12.1," << (records % 600) / 10.0
                 << "," << (records * 7) % 30000 << "\r\n";
        append(app.path() / "Temp.dat", text.str());
        live.poll(flywheel, {});
    }
    EXPECT_EQ(live.records(), records);
    for (const plot::Decimated* s :
         {&live.rpm(), &live.volts(), &live.amps(), &live.torqueMNm(), &live.powerW()})
        EXPECT_LE(s->points().size(), 2050u);
}

} // namespace
