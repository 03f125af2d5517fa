// The analysis core, measured two ways.
//
// Accuracy (what chose the default window): three simulated bench set-ups with different
// flywheels and motors, each run recorded through the program's receiving side (Temp.dat,
// save.csv) with the model's truth beside it, analysed with windows of 80 to 320 ms at order 2
// and 3. Counters, in per cent of the true peak: the torque's RMS error over the pull (corrected,
// and uncorrected against the true I dw/dt), the peak output power's error, the top speed's error
// in RPM, and the report's own rule (its torque column and its highest output power) on the same
// runs; and where the pull ends in per cent of the top speed and the highest efficiency given.
// The limits the tests hold the default to: torque RMS at most 2.5 %, peak power within
// 3 %, top speed within 200 RPM.
//
// Speed: the longest run (555,008 records) read from its run log and from its report, and
// analysed; the picture's budget for read, analyse and draw is 0.4 s.

#include "longest_run.h"

#include "analysis/analysis.h"
#include "analysis/segmentation.h"
#include "support/simulated_run.h"
#include "support/temp_folder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>

namespace {

struct Recorded {
    tx9test::TempFolder folder;
    tx9test::RecordedRun run;
    analysis::RunData data;
    tx9test::ReportColumns report;
};

const Recorded& recorded(std::size_t setUp) {
    static std::map<std::size_t, std::unique_ptr<Recorded>> cache;
    auto& slot = cache[setUp];
    if (!slot) {
        slot = std::make_unique<Recorded>();
        sim::SimulatorParams params;
        params.dyno = tx9test::benchSetUps().at(setUp).dyno;
        slot->run = tx9test::recordSimulatedRun(params, slot->folder.path());
        slot->data = analysis::readReport(slot->run.report);
        slot->report = tx9test::reportColumns(slot->run.report);
    }
    return *slot;
}

void BM_AccuracyOnSimulatorRuns(benchmark::State& state) {
    const std::size_t setUp = static_cast<std::size_t>(state.range(0));
    analysis::Options options;
    options.windowMs = static_cast<double>(state.range(1));
    options.order = static_cast<int>(state.range(2));
    const Recorded& r = recorded(setUp);
    analysis::Analysis a;
    for (auto _ : state) {
        a = analysis::analyse(r.data, options);
        benchmark::DoNotOptimize(a.curves.torqueMNm.data());
    }
    const tx9test::Accuracy acc = tx9test::measureAccuracy(a, r.run.truth, r.report);
    state.SetLabel(std::string(tx9test::benchSetUps().at(setUp).name) + ", " +
                   analysis::methodText(options) + (a.corrected ? "" : ", NOT corrected"));
    state.counters["torque_rms_pct"] = acc.torqueRmsPct;
    state.counters["uncorrected_rms_pct"] = acc.uncorrectedTorqueRmsPct;
    state.counters["peak_power_pct"] = acc.peakPowerPct;
    state.counters["peak_rpm_error"] = acc.peakRpmError;
    state.counters["report_rms_pct"] = acc.reportTorqueRmsPct;
    state.counters["report_peak_power_pct"] = acc.reportPeakPowerPct;
    double highestEfficiency = 0;
    for (double e : a.curves.efficiencyPct)
        if (!std::isnan(e))
            highestEfficiency = std::max(highestEfficiency, e);
    state.counters["highest_efficiency_pct"] = highestEfficiency;
    state.counters["pull_end_pct_of_top"] =
        a.pull.empty() ? 0.0 : a.curves.smoothRpm[a.pull.end - 1] / a.peaks.noLoadRpm * 100.0;
    state.counters["window_points"] = a.windowPoints;
    state.counters["samples"] = static_cast<double>(r.data.samples.size());
}
BENCHMARK(BM_AccuracyOnSimulatorRuns)
    ->ArgsProduct({{0, 1, 2}, {80, 120, 160, 200, 240, 320}, {2, 3}})
    ->ArgNames({"setup", "window_ms", "order"})
    ->Unit(benchmark::kMillisecond);

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// `curves` as analysis::Options: the default keeps the whole run's curves (tx9 analyse --csv,
// the picture against time); off is the table and JSON of tx9 analyse.
void readAndAnalyse(benchmark::State& state, const char* name, bool curves = true) {
    const std::string source = benchrun::longestRunFolder().file(name);
    analysis::Options options;
    options.curves = curves;
    double readS = 0, analyseS = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const analysis::RunData data = analysis::readRun(source, analysis::Flywheel{75.5, 1234.5});
        readS += since(start);
        start = std::chrono::steady_clock::now();
        const analysis::Analysis a = analysis::analyse(data, options);
        analyseS += since(start);
        benchmark::DoNotOptimize(a.curves.torqueMNm.data());
        benchmark::DoNotOptimize(a.peaks.powerW);
    }
    const double n = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * benchrun::kLongestRunRecords);
    state.counters["records"] = static_cast<double>(benchrun::kLongestRunRecords);
    state.counters["read_s"] = readS / n;
    state.counters["analyse_s"] = analyseS / n;
    state.counters["total_s"] = (readS + analyseS) / n;
}

void BM_ReadAndAnalyseLongestRunLog(benchmark::State& state) {
    readAndAnalyse(state, "Temp.dat");
}
BENCHMARK(BM_ReadAndAnalyseLongestRunLog)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ReadAndAnalyseLongestRunReport(benchmark::State& state) {
    readAndAnalyse(state, "save.csv");
}
BENCHMARK(BM_ReadAndAnalyseLongestRunReport)->Unit(benchmark::kMillisecond)->Iterations(5);

// The figures alone (no per-sample curves), as tx9 analyse's table and JSON ask for them.
void BM_ReadAndAnalyseLongestRunLogFiguresOnly(benchmark::State& state) {
    readAndAnalyse(state, "Temp.dat", false);
}
BENCHMARK(BM_ReadAndAnalyseLongestRunLogFiguresOnly)->Unit(benchmark::kMillisecond)->Iterations(5);

// The run cut into pulls and coast with the motor's constants fitted, on the longest run read
// once: its share of the analysis's budget.
void BM_SegmentLongestRun(benchmark::State& state) {
    static const analysis::RunData data = analysis::readRun(
        benchrun::longestRunFolder().file("Temp.dat"), analysis::Flywheel{75.5, 1234.5});
    std::size_t pulls = 0;
    for (auto _ : state) {
        const analysis::Segmentation seg = analysis::segmentRun(data);
        pulls = seg.pulls.size();
        benchmark::DoNotOptimize(seg.fullThrottle.data());
    }
    state.SetItemsProcessed(state.iterations() * benchrun::kLongestRunRecords);
    state.counters["records"] = static_cast<double>(data.samples.size());
    state.counters["pulls"] = static_cast<double>(pulls);
}
BENCHMARK(BM_SegmentLongestRun)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
