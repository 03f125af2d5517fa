// The run report export of the longest run the controller can time: run times up to about
// 11,100 s at the default 20 ms interval, 555,008 records. Reported: records per second, and the
// export's time against merely reading the run log and writing as many bytes as the report has
// (the floor any export stands on). Aim: the whole export well under a second.

#include "longest_run.h"

#include "run/report_export.h"
#include "run/run_files.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr long kRecords = benchrun::kLongestRunRecords;

// A scratch application folder holding the run log of a maximal run, made once.
class MaximalRun {
public:
    MaximalRun() { benchrun::writeLongestRunLog(m_folder.str()); }

    std::string folder() const { return m_folder.str(); }
    std::string file(const char* name) const { return m_folder.file(name); }

private:
    tx9test::TempFolder m_folder;
};

const MaximalRun& maximalRun() {
    static const MaximalRun run;
    return run;
}

window::HeadlessWindow flywheelWindow() {
    return benchrun::longestRunWindow();
}

// Reads the run log in the reader's chunk size and writes `bytes` bytes in the writer's, with
// nothing computed: what the export costs at the least.
void readAndWrite(const std::string& log, const std::string& out, std::size_t bytes) {
    std::vector<char> buffer(256 * 1024);
    const int in = ::open(log.c_str(), O_RDONLY);
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in < 0 || fd < 0)
        throw std::runtime_error("cannot open the scratch files");
    std::size_t sum = 0;
    for (ssize_t n; (n = ::read(in, buffer.data(), buffer.size())) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            sum += static_cast<unsigned char>(buffer[static_cast<std::size_t>(i)]);
    benchmark::DoNotOptimize(sum);
    std::vector<char> line(64 * 1024, 'x');
    for (std::size_t done = 0; done < bytes;) {
        const std::size_t size = std::min(line.size(), bytes - done);
        if (::write(fd, line.data(), size) != static_cast<ssize_t>(size))
            throw std::runtime_error("cannot write the scratch file");
        done += size;
    }
    ::close(in);
    ::close(fd);
}

double secondsOf(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ExportMaximalRun(benchmark::State& state) {
    const MaximalRun& run = maximalRun();
    const window::HeadlessWindow window = flywheelWindow();
    run::RunFiles files(run.folder());
    double exportSeconds = 0;
    for (auto _ : state)
        exportSeconds += secondsOf([&] { run::exportReport(window, files); });

    const auto reportBytes = std::filesystem::file_size(run.file(run::kRunReportName));
    double floorSeconds = 0;
    const int floorRounds = 3;
    for (int i = 0; i < floorRounds; ++i)
        floorSeconds += secondsOf(
            [&] { readAndWrite(run.file(run::kRunLogName), run.file("floor.csv"), reportBytes); });

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double perExport = exportSeconds / static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.counters["records"] = static_cast<double>(kRecords);
    state.counters["export_s"] = perExport;
    state.counters["io_floor_s"] = floorSeconds / floorRounds;
    state.counters["ratio_to_io"] = perExport / (floorSeconds / floorRounds);
    state.counters["report_MB"] = static_cast<double>(reportBytes) / 1e6;
    state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_ExportMaximalRun)->Unit(benchmark::kMillisecond)->Iterations(3);

// The floor alone: read the run log, write as many bytes as the report.
void BM_ReadAndWriteSameBytes(benchmark::State& state) {
    const MaximalRun& run = maximalRun();
    {
        const window::HeadlessWindow window = flywheelWindow();
        run::RunFiles files(run.folder());
        run::exportReport(window, files);
    }
    const auto reportBytes = std::filesystem::file_size(run.file(run::kRunReportName));
    const auto logBytes = std::filesystem::file_size(run.file(run::kRunLogName));
    for (auto _ : state)
        readAndWrite(run.file(run::kRunLogName), run.file("floor.csv"), reportBytes);
    state.SetItemsProcessed(state.iterations() * kRecords);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reportBytes + logBytes));
}
BENCHMARK(BM_ReadAndWriteSameBytes)->Unit(benchmark::kMillisecond);

// Reading the run log back alone, to tell the reader's share of the export.
void BM_ReadMaximalRunLog(benchmark::State& state) {
    const MaximalRun& run = maximalRun();
    run::RunFiles files(run.folder());
    for (auto _ : state) {
        files.runLogReader().open(files.pathOf(run::kRunLogName));
        double sum = 0;
        while (!files.runLogReader().atEnd())
            sum += files.runLogReader().readNumber().value();
        benchmark::DoNotOptimize(sum);
        files.runLogReader().close();
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReadMaximalRunLog)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
