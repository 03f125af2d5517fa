// Receive handler throughput: a realistic controller stream (measurement frames at interval 20
// with even run-time ticks, a settings frame now and then) delivered in events of 64 bytes, as a
// USB serial adaptor delivers them, into a real run log in a temporary folder. The serial line
// itself carries at most 886 frames a second at 115200 baud.

#include "run/run_files.h"
#include "run/run_station.h"
#include "support/frames.h"
#include "vocabulary/headless_window.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <unistd.h>
#include <vector>

namespace {

constexpr double kLineFramesPerSecond = 115200.0 / 10.0 / 13.0;

std::vector<std::uint8_t> realisticStream(int frames) {
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(frames) * 13);
    std::int32_t ticks = 1000;
    for (int i = 0; i < frames; ++i) {
        if (i % 100 == 0) {
            const tx9test::Bytes settings = tx9test::settingsFrame(755, 12345);
            out.insert(out.end(), settings.begin(), settings.end());
            continue;
        }
        ticks += 2;
        const tx9test::Bytes frame =
            tx9test::measurementFrame(ticks, 1200 + i % 300, 100 + i % 500, i % 350);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

void BM_ReceiveHandler(benchmark::State& state) {
    const int frames = 100000;
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    const std::vector<std::uint8_t> stream = realisticStream(frames);
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tx9_bench_receive";
    std::filesystem::create_directories(dir);

    std::int64_t handled = 0;
    for (auto _ : state) {
        state.PauseTiming();
        window::HeadlessWindow window;
        std::ostringstream errors;
        run::RunStation station(window, dir.string(), errors);
        station.fillAndApply();
        // Start: Temp.dat empty and open, field 8 at 20, the port open.
        station.Command1_Click();
        state.ResumeTiming();

        station.deliver(stream, chunk);

        state.PauseTiming();
        if (window.label2Caption() != "Now Running")
            state.SkipWithError(errors.str().c_str());
        // The window closed rather than Stop: the export is not part of this figure.
        station.unload();
        handled += frames;
        state.ResumeTiming();
    }
    std::filesystem::remove_all(dir);
    state.counters["frames_per_s"] =
        benchmark::Counter(static_cast<double>(handled), benchmark::Counter::kIsRate);
    state.counters["x_line_rate"] = benchmark::Counter(
        static_cast<double>(handled) / kLineFramesPerSecond, benchmark::Counter::kIsRate);
}

// One second of a run at the line rate, one frame a receive event: 886 records appended and
// flushed one by one into a real run log in the temporary folder, with the disk sync of the run
// log (Arg 1: the clock moves 1/886 s a flush, so the log reaches the disk once in the second)
// and without it (Arg 0: the clock stands still). Time and CPU are those of the whole process
// for that second of run; cpu_percent is the CPU time as a share of that second.
void BM_RunLogSecondAtLineRate(benchmark::State& state) {
    const bool syncing = state.range(0) == 1;
    const int frames = static_cast<int>(kLineFramesPerSecond);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / "tx9_bench_run_log_sync";
    std::filesystem::create_directories(dir);
    run::RunFiles files(dir.string());
    auto now = std::chrono::steady_clock::time_point{};
    const auto step = std::chrono::nanoseconds(1000000000 / frames + 1);
    files.runLogWriter().setDiskSync([&] { return now; }, ::fdatasync);
    files.runLogWriter().open(files.pathOf(run::kRunLogName));
    const device::RunLogRecord record{numbers::Real(123.45),
                                      numbers::Decimal::fromParts(false, 1234, 2),
                                      numbers::Decimal::fromParts(false, 123, 1),
                                      numbers::Decimal::fromParts(false, 12300, 0)};
    double cpuSeconds = 0;
    std::int64_t seconds = 0;
    for (auto _ : state) {
        const std::clock_t cpuBefore = std::clock();
        for (int i = 0; i < frames; ++i) {
            files.append(record);
            files.flush();
            if (syncing)
                now += step;
        }
        cpuSeconds += static_cast<double>(std::clock() - cpuBefore) / CLOCKS_PER_SEC;
        ++seconds;
    }
    files.runLogWriter().close();
    std::filesystem::remove_all(dir);
    state.counters["cpu_percent"] = 100.0 * cpuSeconds / static_cast<double>(seconds);
}

} // namespace

BENCHMARK(BM_ReceiveHandler)->Arg(64)->Arg(13)->Arg(4096)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunLogSecondAtLineRate)
    ->Arg(0)
    ->Arg(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
