// Receive handler throughput: a realistic controller stream (measurement frames at interval 20
// with even run-time ticks, a settings frame now and then) delivered in events of 64 bytes, as a
// USB serial adaptor delivers them, into a real run log in a temporary folder. The serial line
// itself carries at most 886 frames a second at 115200 baud.

#include "run/run_station.h"
#include "support/frames.h"
#include "window/headless_window.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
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

} // namespace

BENCHMARK(BM_ReceiveHandler)->Arg(64)->Arg(13)->Arg(4096)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
