// The picture of the longest run (555,008 records): read the run, analyse it and draw the PNG
// that `tx9 plot RUN --out FILE.png` draws (1200 x 750, torque, output power and efficiency
// against RPM). Reported: the whole in one iteration, and each step's share. Aim: the whole in
// at most 0.4 s. Read two ways: the run report save.csv (what a script reads) and the run log
// Temp.dat (what a kept run folder is read from).

#include "longest_run.h"

#include "analysis/analysis.h"
#include "plot/plot.h"
#include "support/temp_folder.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <sys/resource.h>

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void plotLongestRun(benchmark::State& state, const char* name) {
    const benchrun::LongestRunFolder& run = benchrun::longestRunFolder();
    const std::string source = run.file(name);
    const std::string picture = run.file("curves.png");
    const analysis::Flywheel flywheel{75.5, 1234.5};
    double readS = 0, analyseS = 0, drawS = 0;
    std::size_t pull = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const analysis::RunData data = analysis::readRun(source, flywheel);
        readS += since(start);
        start = std::chrono::steady_clock::now();
        const analysis::Analysis a = analysis::analyse(data);
        analyseS += since(start);
        start = std::chrono::steady_clock::now();
        const std::vector<plot::Run> runs{{data.label, &a}};
        plot::render(runs, {}, picture, QSize(1200, 750));
        drawS += since(start);
        pull = a.pull.size();
    }
    const double n = static_cast<double>(state.iterations());
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.SetItemsProcessed(state.iterations() * benchrun::kLongestRunRecords);
    state.counters["records"] = static_cast<double>(benchrun::kLongestRunRecords);
    state.counters["read_s"] = readS / n;
    state.counters["analyse_s"] = analyseS / n;
    state.counters["draw_s"] = drawS / n;
    state.counters["total_s"] = (readS + analyseS + drawS) / n;
    state.counters["pull_samples"] = static_cast<double>(pull);
    state.counters["max_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_PlotLongestRunFromReport(benchmark::State& state) {
    plotLongestRun(state, "save.csv");
}
BENCHMARK(BM_PlotLongestRunFromReport)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PlotLongestRunFromRunLog(benchmark::State& state) {
    plotLongestRun(state, "Temp.dat");
}
BENCHMARK(BM_PlotLongestRunFromRunLog)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
