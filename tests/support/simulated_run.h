#pragma once
// A simulated bench run recorded the way the program records one, with the model's truth beside
// it, and the analysis and the report's own rule measured against that truth. Shared by the
// accuracy tests and the accuracy benchmark.

#include "analysis/analysis.h"
#include "run/run_station.h"
#include "sim/simulator.h"
#include "vocabulary/headless_window.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace tx9test {

// A bench set-up nobody tuned the analysis to: motor, battery and flywheel.
struct BenchSetUp {
    const char* name;
    sim::DynoParams dyno;
};
inline void PrintTo(const BenchSetUp& s, std::ostream* os) {
    *os << s.name;
}

inline sim::DynoParams dyno(double kv, double ohms, double noLoadA, double volts,
                            double batteryOhms, double radiusMm, double weightG) {
    sim::DynoParams p;
    p.kv = kv;
    p.windingResistance = ohms;
    p.noLoadCurrent = noLoadA;
    p.openCircuitVoltage = volts;
    p.internalResistance = batteryOhms;
    p.flywheelRadiusMm = radiusMm;
    p.flywheelWeightG = weightG;
    return p;
}

// Today's default bench; a big, heavy flywheel on a slow 6S motor; a small light one on a fast
// 2S motor.
inline std::vector<BenchSetUp> benchSetUps() {
    return {
        {"Default1000Kv3S_50mm500g", sim::DynoParams{}},
        {"Slow500Kv6S_75mm1500g", dyno(500, 0.03, 1.0, 25.2, 0.03, 75, 1500)},
        {"Fast2200Kv2S_30mm200g", dyno(2200, 0.1, 0.8, 8.4, 0.03, 30, 200)},
    };
}

struct RecordedRun {
    std::string status;                // the window's status after Stop
    std::vector<sim::TruthRow> truth;  // one row per measurement frame sent
    std::filesystem::path runLog;      // Temp.dat
    std::filesystem::path report;      // save.csv
};

// The simulator's whole run (to rest) as one capture, replayed as `tx9 replay` does it (Start,
// the bytes as receive events, Stop); the run files land in `folder`.
inline RecordedRun recordSimulatedRun(const sim::SimulatorParams& params,
                                      const std::filesystem::path& folder,
                                      run::RunObserver* observer = nullptr) {
    RecordedRun out;
    std::vector<std::uint8_t> capture;
    sim::Simulator simulator(params);
    for (int i = 0; i < 1'000'000 && !simulator.runOver(); ++i) {
        sim::SimStep step = simulator.step();
        if (step.truth)
            out.truth.push_back(*step.truth);
        capture.insert(capture.end(), step.bytes.begin(), step.bytes.end());
        if (step.connectionDropped)
            break;
    }
    window::HeadlessWindow window;
    std::ostringstream errors;
    run::RunStation station(window, folder.string(), errors);
    station.fillAndApply();
    if (observer)
        station.addObserver(*observer);
    out.status = station.replay(capture, 4096) + errors.str();
    out.runLog = folder / "Temp.dat";
    out.report = folder / "save.csv";
    return out;
}

// The report's torque and output power columns, row by row.
struct ReportColumns {
    std::vector<double> torqueMNm, powerW;
};

inline ReportColumns reportColumns(const std::filesystem::path& saveCsv) {
    ReportColumns out;
    std::ifstream in(saveCsv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line) && line != "\r" && !line.empty()) {
        std::vector<double> items;
        std::stringstream row(line);
        std::string item;
        while (std::getline(row, item, ','))
            items.push_back(std::stod(item));
        out.torqueMNm.push_back(items.at(4));
        out.powerW.push_back(items.at(5));
    }
    return out;
}

// Errors against the truth, each in per cent of the true peak (RPM in RPM). "True torque" is
// what the motor puts on the flywheel: I dw/dt plus the rundown losses at that speed.
struct Accuracy {
    double truePeakTorqueMNm = 0, truePeakPowerW = 0, truePeakRpm = 0;
    double torqueRmsPct = 0;            // corrected torque over the pull
    double uncorrectedTorqueRmsPct = 0; // I dw/dt against the true I dw/dt
    double peakPowerPct = 0;            // corrected peak power against the true one
    double uncorrectedPeakPowerPct = 0; // against the true peak of I dw/dt times w
    double peakRpmError = 0;
    double reportTorqueRmsPct = 0;      // the report's torque column against the true torque
    double reportPeakPowerPct = 0;      // the report's highest output power
    double fittedLossAtHalfSpeedMNm = 0, trueLossAtHalfSpeedMNm = 0;
    // Peak efficiency by the analysis's rule (input at least a tenth of the most, torque at
    // least half the peak), of the analysis and of the truth.
    double peakEfficiencyPct = 0, truePeakEfficiencyPct = 0;
};

inline Accuracy measureAccuracy(const analysis::Analysis& a, const std::vector<sim::TruthRow>& truth,
                                const ReportColumns& report) {
    constexpr double kRadPerRpm = 2.0 * std::numbers::pi / 60.0;
    std::unordered_map<long, const sim::TruthRow*> byTicks;
    Accuracy acc;
    double truePeakAccelPower = 0;
    for (const sim::TruthRow& row : truth) {
        byTicks[std::lround(row.timeS * 100.0)] = &row;
        const double torque = row.accelTorqueMNm + row.rundownLossTorqueMNm;
        acc.truePeakTorqueMNm = std::max(acc.truePeakTorqueMNm, torque);
        acc.truePeakPowerW = std::max(acc.truePeakPowerW, torque / 1000.0 * row.rpm * kRadPerRpm);
        truePeakAccelPower =
            std::max(truePeakAccelPower, row.accelTorqueMNm / 1000.0 * row.rpm * kRadPerRpm);
        acc.truePeakRpm = std::max(acc.truePeakRpm, row.rpm);
    }
    double sq = 0, sqAccel = 0, sqReport = 0, truePeakAccel = 0;
    std::size_t count = 0;
    for (const sim::TruthRow& row : truth)
        truePeakAccel = std::max(truePeakAccel, row.accelTorqueMNm);
    for (std::size_t i = a.pull.begin; i < a.pull.end; ++i) {
        auto it = byTicks.find(std::lround(a.curves.timeS[i] * 100.0));
        if (it == byTicks.end())
            continue;
        const sim::TruthRow& row = *it->second;
        const double torque = row.accelTorqueMNm + row.rundownLossTorqueMNm;
        sq += std::pow(a.curves.torqueMNm[i] - torque, 2);
        sqAccel += std::pow(a.curves.accelTorqueMNm[i] - row.accelTorqueMNm, 2);
        if (i < report.torqueMNm.size())
            sqReport += std::pow(report.torqueMNm[i] - torque, 2);
        ++count;
    }
    const double n = static_cast<double>(std::max<std::size_t>(count, 1));
    acc.torqueRmsPct = std::sqrt(sq / n) / acc.truePeakTorqueMNm * 100.0;
    acc.uncorrectedTorqueRmsPct = std::sqrt(sqAccel / n) / truePeakAccel * 100.0;
    acc.reportTorqueRmsPct = std::sqrt(sqReport / n) / acc.truePeakTorqueMNm * 100.0;
    acc.peakPowerPct = (a.peaks.powerW / acc.truePeakPowerW - 1.0) * 100.0;
    acc.uncorrectedPeakPowerPct = (a.uncorrectedPeaks.powerW / truePeakAccelPower - 1.0) * 100.0;
    acc.peakRpmError = a.peaks.noLoadRpm - acc.truePeakRpm;
    double reportPeak = report.powerW.empty()
                            ? 0.0
                            : *std::max_element(report.powerW.begin(), report.powerW.end());
    acc.reportPeakPowerPct = (reportPeak / acc.truePeakPowerW - 1.0) * 100.0;
    const sim::TruthRow* half = &truth.front();
    for (const sim::TruthRow& row : truth)
        if (std::abs(row.rpm - acc.truePeakRpm / 2) < std::abs(half->rpm - acc.truePeakRpm / 2))
            half = &row;
    acc.trueLossAtHalfSpeedMNm = half->rundownLossTorqueMNm;
    acc.fittedLossAtHalfSpeedMNm = a.loss.torqueNm(half->rpm * kRadPerRpm) * 1000.0;
    double maxInput = 0;
    for (const sim::TruthRow& row : truth)
        maxInput = std::max(maxInput, row.inputPowerW);
    for (const sim::TruthRow& row : truth) {
        const double torque = row.accelTorqueMNm + row.rundownLossTorqueMNm;
        if (row.inputPowerW >= 0.1 * maxInput && torque >= 0.5 * acc.truePeakTorqueMNm)
            acc.truePeakEfficiencyPct =
                std::max(acc.truePeakEfficiencyPct,
                         torque / 1000.0 * row.rpm * kRadPerRpm / row.inputPowerW * 100.0);
    }
    acc.peakEfficiencyPct = a.peaks.efficiencyPct;
    return acc;
}

} // namespace tx9test
