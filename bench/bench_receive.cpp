// Receive handler throughput: a realistic controller stream (measurement frames at interval 20
// with even run-time ticks, a settings frame now and then) delivered in events of 64 bytes, as a
// USB serial adaptor delivers them, into a real run log in a temporary folder. The serial line
// itself carries at most 886 frames a second at 115200 baud.

#include "app/headless_window.h"
#include "device/memory_backend.h"
#include "device/mscomm.h"
#include "device/receive_handler.h"
#include "run/run_files.h"
#include "support/frames.h"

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
        app::HeadlessWindow window;
        auto owned = std::make_unique<device::MemoryBackend>();
        device::MemoryBackend* backend = owned.get();
        device::MSComm port(std::move(owned));
        run::RunFiles runFiles(dir.string());
        runFiles.open(run::kRunLogWriter, run::kRunLogName, run::Mode::Output);
        std::ostringstream errors;
        device::ReceiveHandler handler(window, port, runFiles, errors);
        handler.attach();
        window.setFieldText(8, "20");
        port.setPortOpen(true);
        state.ResumeTiming();

        for (std::size_t at = 0; at < stream.size(); at += chunk)
            backend->deliver(stream.data() + at, std::min(chunk, stream.size() - at));

        state.PauseTiming();
        if (window.label2Caption() == "Error!")
            state.SkipWithError(errors.str().c_str());
        runFiles.close(run::kRunLogWriter);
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
