// The curves window on the longest run (555,008 records), offscreen:
//   - open: the window made on a folder with the run kept, to its complete four-curve view
//     (torque, output power, efficiency, input power drawn); aim at most 0.4 s;
//   - pan and zoom with eight such runs overlaid: one redraw each while the curves move, the
//     median and the worst (and the picture at rest, drawn in full once they stop);
//     aim at most 50 ms;
//   - memory with the eight runs open (resident set, its peak while they are read, the heap);
//     aim under 200 MiB; the same against time, which reads the whole runs again;
//   - following a live run at the line limit: the program itself (kavra-tx9-curves) on a
//     folder whose Temp.dat grows by 886 records a second, written receive event by receive
//     event, for 20 s; its CPU time over that time in per cent of one core; aim at most 5 %.

#include "longest_run.h"

#include "curves/curves_plot_view.h"
#include "curves/curves_window.h"
#include "curves/window_driver.h"
#include "run/run_archive.h"
#include "support/ended_run.h"
#include "support/simulated_run.h"
#include "support/spin.h"
#include "support/temp_folder.h"

#include <nlohmann/json.hpp>
#include <qcustomplot.h>

#include <QApplication>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pan and zoom as a drag or the wheel does them: the window draws without antialiasing and raw
// points while the user moves the curves (setInteracting), and once in full when they rest.
// An application folder with the longest run kept `copies` times (hard links of one run's
// files, run.json of its own each).
class LongestRuns {
public:
    explicit LongestRuns(int copies) {
        benchrun::writeLongestRunLog(m_source.str());
        benchrun::writeLongestRunReport(m_source.str());
        for (int i = 0; i < copies; ++i) {
            const run::RunRecord r =
                tx9test::endedRun(std::chrono::system_clock::time_point(
                                      std::chrono::seconds(1'798'000'000 + 3600 * i)),
                                  std::chrono::seconds(11'100), benchrun::longestRunSettings());
            const fs::path dir =
                m_app.path() / "runs" / run::runFolderName(run::isoLocalTime(r.start));
            fs::create_directories(dir);
            fs::create_hard_link(m_source.file("Temp.dat"), dir / "Temp.dat");
            fs::create_hard_link(m_source.file("save.csv"), dir / "save.csv");
            writeRunJson(dir / "run.json", r);
            m_runs.push_back(dir);
        }
    }
    const fs::path& app() const { return m_app.path(); }
    const std::vector<fs::path>& runs() const { return m_runs; }

private:
    static void writeRunJson(const fs::path& file, const run::RunRecord& r) {
        std::ofstream(file) << run::runJsonOf(r, "2.0.0").dump(2) << '\n';
    }
    tx9test::TempFolder m_source;
    tx9test::TempFolder m_app;
    std::vector<fs::path> m_runs;
};

double threadCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A line of /proc/self/status in MiB: "VmRSS" resident now, "VmHWM" the most resident since
// the start or since resetPeakResident.
double statusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

double residentMiB() {
    return statusMiB("VmRSS");
}

void resetPeakResident() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Heap in use: what malloc has handed out and not got back.
double heapMiB() {
#if defined(__GLIBC__)
    const struct mallinfo2 m = ::mallinfo2();
    return static_cast<double>(m.uordblks + m.hblkhd) / (1024.0 * 1024.0);
#else
    return 0;
#endif
}

// Shows `window` as the benchmarks of many runs measure it (every curve, 1200 x 800), once all
// the runs are read, with every run checked.
void showAllSeries(const curvestest::WindowDriver& d) {
    d.widget<QCheckBox>("efficiency").setChecked(true);
    d.widget<QCheckBox>("input power").setChecked(true);
}

void showAllChecked(curves::CurvesWindow& window, const LongestRuns& runs) {
    const curvestest::WindowDriver d(window);
    showAllSeries(d);
    window.resize(1200, 800);
    window.show();
    tx9test::spinUntil([&] { return d.settled(); }, 120000);
    for (const fs::path& r : runs.runs())
        d.check(r);
    tx9test::spinUntil([&] { return d.legend().size() == static_cast<int>(runs.runs().size()); },
                       120000);
}

void BM_OpenLongestRunToFourCurves(benchmark::State& state) {
    const LongestRuns runs(1);
    for (auto _ : state) {
        const auto start = Clock::now();
        curves::CurvesWindow window(runs.app());
        const curvestest::WindowDriver d(window);
        showAllSeries(d);
        window.resize(1200, 800);
        window.show();
        tx9test::spinUntil([&] { return d.settled() && d.legend().size() == 1; }, 60000);
        d.curves().replot(QCustomPlot::rpImmediateRefresh);
        state.SetIterationTime(since(start));
        if (d.legend().size() != 1 || d.curves().graphCount() < 4)
            state.SkipWithError("the run was not drawn");
    }
}
BENCHMARK(BM_OpenLongestRunToFourCurves)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

void BM_PanZoomEightLongestRuns(benchmark::State& state) {
    const LongestRuns runs(8);
    curves::CurvesWindow window(runs.app());
    showAllChecked(window, runs);
    const curvestest::WindowDriver d(window);
    auto& plot = static_cast<curves::CurvesPlotView&>(d.curves());
    long points = 0;
    for (int i = 0; i < plot.graphCount(); ++i)
        points += plot.graph(i)->dataCount();
    state.counters["points"] = static_cast<double>(points);
    state.counters["graphs"] = plot.graphCount();
    // The picture at rest, in full (antialiased, raw points), as exported.
    std::vector<double> full;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        plot.replot(QCustomPlot::rpImmediateRefresh);
        full.push_back(since(start));
    }
    std::sort(full.begin(), full.end());
    state.counters["at_rest_median_ms"] = full[full.size() / 2] * 1000;
    plot.setInteracting(true);
    std::vector<double> times, cpuTimes;
    int step = 0;
    for (auto _ : state) {
        // Alternately drag the curves sideways and zoom in or out around the middle.
        const double width = plot.xAxis->range().size();
        switch (step++ % 4) {
        case 0:
            plot.xAxis->moveRange(width * 0.05);
            break;
        case 1:
            plot.xAxis->scaleRange(0.8, plot.xAxis->range().center());
            break;
        case 2:
            plot.xAxis->moveRange(-width * 0.05);
            break;
        default:
            plot.xAxis->scaleRange(1.25, plot.xAxis->range().center());
            break;
        }
        const auto start = Clock::now();
        const double cpu0 = threadCpuSeconds();
        plot.replot(QCustomPlot::rpImmediateRefresh);
        cpuTimes.push_back(threadCpuSeconds() - cpu0);
        times.push_back(since(start));
        state.SetIterationTime(times.back());
    }
    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    state.counters["cpu_median_ms"] = cpuTimes[cpuTimes.size() / 2] * 1000;
    state.counters["cpu_worst_ms"] = cpuTimes.back() * 1000;
    state.counters["runs"] = static_cast<double>(d.legend().size());
    state.counters["median_ms"] = times[times.size() / 2] * 1000;
    state.counters["worst_ms"] = times.back() * 1000;
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_PanZoomEightLongestRuns)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(60);

// Memory with the eight runs open: read, analysed and drawn against RPM, as the window opens
// them (resident now, the most resident while they were read, the heap in use); then against
// time, for which the window reads the whole runs again, and back against RPM.
void BM_MemoryEightLongestRuns(benchmark::State& state) {
    const LongestRuns runs(8);
    for (auto _ : state) {
        resetPeakResident();
        const double before = residentMiB();
        const auto opened = Clock::now();
        curves::CurvesWindow window(runs.app());
        const curvestest::WindowDriver d(window);
        showAllChecked(window, runs);
        d.curves().replot(QCustomPlot::rpImmediateRefresh);
        if (d.legend().size() != 8)
            state.SkipWithError("the eight runs were not drawn");
        state.counters["open_s"] = since(opened);
        state.counters["before_MiB"] = before;
        state.counters["rss_MiB"] = residentMiB();
        state.counters["peak_rss_MiB"] = statusMiB("VmHWM");
        state.counters["heap_MiB"] = heapMiB();

        resetPeakResident();
        const auto start = Clock::now();
        d.choose("x axis", 1);
        tx9test::spinUntil(
            [&] {
                return d.settled() && d.legend().size() == 8 &&
                       d.graph(0, "torque", "raw") == nullptr;
            },
            120000);
        d.curves().replot(QCustomPlot::rpImmediateRefresh);
        state.counters["time_axis_s"] = since(start);
        state.counters["time_axis_rss_MiB"] = residentMiB();
        state.counters["time_axis_peak_rss_MiB"] = statusMiB("VmHWM");
        d.choose("x axis", 0);
        tx9test::spinUntil([&] { return d.graph(0, "torque", "raw") != nullptr; }, 120000);
        d.curves().replot(QCustomPlot::rpImmediateRefresh);
        state.counters["back_to_rpm_rss_MiB"] = residentMiB();
    }
}
BENCHMARK(BM_MemoryEightLongestRuns)->Unit(benchmark::kSecond)->Iterations(1);

double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), {});
    const std::size_t close = text.rfind(')');
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    double utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14)
            utime = std::stod(field);
        if (i == 15)
            stime = std::stod(field);
    }
    return (utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A run in progress beside one kept run (so the window knows the flywheel): its note in runs/
// as a Start leaves it, its run log emptied and open for writing, and the curves window started
// offscreen on the folder. The run log's descriptor and the window's process.
std::pair<int, pid_t> followLiveRun(const fs::path& appDir) {
    run::RunArchive archive(appDir, "2.0.0");
    run::RunRecord note;
    note.start = std::chrono::system_clock::now();
    note.port = 3;
    archive.runStarted(note);
    const std::string log = (appDir / "Temp.dat").string();
    const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::execl(TX9_CURVES_PROGRAM, TX9_CURVES_PROGRAM, "--app-dir", appDir.c_str(), nullptr);
        ::_exit(127);
    }
    return {fd, child};
}

// The live run's records from `records` up to `due` as the recorder writes them into Temp.dat
// (time, volts, amps, RPM), appended to `bytes`; `records` ends at `due`.
void appendLiveRecords(std::string& bytes, long& records, long due, int recordsPerSecond) {
    for (; records < due; ++records) {
        char line[96];
        const int n = std::snprintf(line, sizeof line, "%.2f,%.2f,%.1f,%ld\r\n",
                                    static_cast<double>(records) / recordsPerSecond,
                                    12.1 - 0.001 * static_cast<double>(records % 1000),
                                    static_cast<double>(records % 600) / 10.0, (records * 7) % 30000);
        bytes.append(line, static_cast<std::size_t>(n));
    }
}

// The recording program at the line limit: 886 records a second, one write a receive event
// (the port delivers every few milliseconds), the run's note in runs/ as a Start leaves it.
void BM_FollowLiveRunAtLineLimit(benchmark::State& state) {
    constexpr double kSeconds = 20;
    constexpr int kRecordsPerSecond = 886;
    constexpr int kEventsPerSecond = 100;
    // A kept run first, so the window knows the flywheel and shows the torque estimate too.
    const LongestRuns kept(1);
    const auto [fd, child] = followLiveRun(kept.app());
    std::this_thread::sleep_for(std::chrono::seconds(2)); // start-up, not measured
    double cpu = 0;
    long records = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(child);
        const auto start = Clock::now();
        const auto period = std::chrono::microseconds(1'000'000 / kEventsPerSecond);
        auto next = start;
        while (since(start) < kSeconds) {
            std::string bytes;
            const long due = static_cast<long>(since(start) * kRecordsPerSecond);
            appendLiveRecords(bytes, records, due, kRecordsPerSecond);
            if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) < 0)
                state.SkipWithError("cannot write Temp.dat");
            next += period;
            std::this_thread::sleep_until(next);
        }
        const double elapsed = since(start);
        cpu = cpuSeconds(child) - before;
        state.SetIterationTime(elapsed);
        state.counters["cpu_pct_of_core"] = 100.0 * cpu / elapsed;
    }
    state.counters["records_per_s"] = kRecordsPerSecond;
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ::close(fd);
}
BENCHMARK(BM_FollowLiveRunAtLineLimit)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

double statusMiBOf(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key + ":", 0) == 0)
            return std::stod(line.substr(key.size() + 1)) / 1024.0;
    return 0;
}

// Twenty minutes of a live run at the line limit (1,063,200 records), written ten times as fast
// as the line carries them, followed by the program itself: its resident size after the first
// two minutes' worth and at the end, and its most resident.
void BM_FollowTwentyMinuteLiveRun(benchmark::State& state) {
    constexpr int kRecordsPerSecond = 886;
    constexpr int kRunSeconds = 20 * 60;
    constexpr int kSpeedUp = 10;
    constexpr int kEventsPerSecond = 100;
    const LongestRuns kept(1);
    const auto [fd, child] = followLiveRun(kept.app());
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto period = std::chrono::microseconds(1'000'000 / kEventsPerSecond);
        auto next = start;
        long records = 0;
        const long total = static_cast<long>(kRecordsPerSecond) * kRunSeconds;
        double early = 0;
        while (records < total) {
            std::string bytes;
            const long due =
                std::min(total, static_cast<long>(since(start) * kRecordsPerSecond * kSpeedUp));
            appendLiveRecords(bytes, records, due, kRecordsPerSecond);
            if (!bytes.empty() && ::write(fd, bytes.data(), bytes.size()) < 0)
                state.SkipWithError("cannot write Temp.dat");
            if (early == 0 && records >= 2L * 60 * kRecordsPerSecond)
                early = statusMiBOf(child, "VmRSS");
            next += period;
            std::this_thread::sleep_until(next);
        }
        std::this_thread::sleep_for(std::chrono::seconds(1)); // the last records taken
        state.SetIterationTime(since(start));
        state.counters["rss_after_2_min_MiB"] = early;
        state.counters["rss_at_20_min_MiB"] = statusMiBOf(child, "VmRSS");
        state.counters["peak_rss_MiB"] = statusMiBOf(child, "VmHWM");
    }
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ::close(fd);
}
BENCHMARK(BM_FollowTwentyMinuteLiveRun)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

// 32 kept runs of the simulated bench (2,000 records each) given on the command line, as a user
// opens a day's runs side by side: from the window made to the 32 runs drawn.
void BM_ThirtyTwoRunsShown(benchmark::State& state) {
    tx9test::TempFolder app;
    std::vector<fs::path> runs;
    {
        tx9test::TempFolder source;
        tx9test::recordSimulatedRun(sim::SimulatorParams{}, source.path());
        for (int i = 0; i < 32; ++i) {
            const run::RunRecord r = tx9test::endedRun(
                std::chrono::system_clock::time_point(std::chrono::seconds(1'798'000'000 + 60 * i)),
                std::chrono::seconds(45));
            const fs::path dir =
                app.path() / "runs" / run::runFolderName(run::isoLocalTime(r.start));
            fs::create_directories(dir);
            fs::copy_file(source.file("Temp.dat"), dir / "Temp.dat");
            fs::copy_file(source.file("save.csv"), dir / "save.csv");
            std::ofstream(dir / "run.json") << run::runJsonOf(r, "2.0.0").dump(2) << '\n';
            runs.push_back(dir);
        }
    }
    for (auto _ : state) {
        const auto start = Clock::now();
        curves::CurvesWindow window(app.path());
        const curvestest::WindowDriver d(window);
        for (const fs::path& r : runs)
            window.addRun(r);
        window.resize(1200, 800);
        window.show();
        tx9test::spinUntil([&] { return d.settled() && d.legend().size() == 32; }, 60000);
        d.curves().replot(QCustomPlot::rpImmediateRefresh);
        state.SetIterationTime(since(start));
        if (d.legend().size() != 32)
            state.SkipWithError("the 32 runs were not drawn");
        const auto drawStart = Clock::now();
        d.curves().replot(QCustomPlot::rpImmediateRefresh);
        state.counters["one_redraw_ms"] = since(drawStart) * 1000;
    }
}
BENCHMARK(BM_ThirtyTwoRunsShown)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
