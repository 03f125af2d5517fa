#pragma once
// A hand-made analysis with curves of known shape, so the drawing is tested on its own: a run of
// 12 s at 20 ms, idle, a pull from 2,000 to 20,000 RPM whose torque falls on a straight line, and
// a coast-down. Speeds are measured in steps of 100 RPM, as the controller sends them.

#include "analysis/analysis.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace plottest {

struct Shape {
    double peakTorqueMNm = 300;
    double lossMNm = 20;
    double topRpm = 20000;
};

inline analysis::Analysis syntheticAnalysis(const Shape& shape = {}, bool corrected = true) {
    constexpr std::size_t kSamples = 600;
    constexpr std::size_t kPullBegin = 100;
    constexpr std::size_t kPullEnd = 400;
    analysis::Analysis a;
    a.options.windowMs = 200;
    a.pull = {kPullBegin, kPullEnd};
    a.coast = {kPullEnd, kSamples};
    a.corrected = corrected;
    a.loss.valid = corrected;
    a.loss.a = shape.lossMNm / 1000.0;
    if (!corrected)
        a.loss.note = "no usable coast-down";
    analysis::Curves& c = a.curves;
    for (std::size_t i = 0; i < kSamples; ++i) {
        const double t = 0.02 * static_cast<double>(i);
        double speed = 0;
        if (i < kPullBegin)
            speed = 2000;
        else if (i < kPullEnd)
            speed = 2000 + (shape.topRpm - 2000) * static_cast<double>(i - kPullBegin) /
                               static_cast<double>(kPullEnd - 1 - kPullBegin);
        else
            speed = shape.topRpm * std::exp(-0.01 * static_cast<double>(i - kPullEnd));
        const bool pulling = i >= kPullBegin && i < kPullEnd;
        const double torque = pulling ? shape.peakTorqueMNm * (1.0 - speed / (shape.topRpm * 1.1)) : 0;
        const double accel = pulling ? torque - shape.lossMNm : -shape.lossMNm;
        const double omega = speed * 2 * std::numbers::pi / 60;
        const double volts = 12.0 - 0.01 * torque;
        const double amps = pulling ? 5 + torque / 10 : 1;
        const double shownTorque = corrected ? (pulling ? torque : 0) : accel;
        c.timeS.push_back(t);
        c.rpm.push_back(std::round(speed / 100) * 100);
        c.smoothRpm.push_back(speed);
        c.volts.push_back(volts);
        c.amps.push_back(amps);
        c.accelTorqueMNm.push_back(accel);
        c.torqueMNm.push_back(shownTorque);
        c.outputPowerW.push_back(shownTorque / 1000 * omega);
        c.uncorrectedPowerW.push_back(accel / 1000 * omega);
        c.inputPowerW.push_back(volts * amps);
        c.efficiencyPct.push_back(c.outputPowerW.back() / c.inputPowerW.back() * 100);
        c.uncorrectedEfficiencyPct.push_back(c.uncorrectedPowerW.back() / c.inputPowerW.back() * 100);
        c.uncertain.push_back(i < 5 || i + 5 >= kSamples ? 1 : 0);
    }
    const auto peakAt = [&](const std::vector<double>& v, double& value, double& rpm) {
        for (std::size_t i = kPullBegin; i < kPullEnd; ++i)
            if (v[i] > value) {
                value = v[i];
                rpm = c.smoothRpm[i];
            }
    };
    peakAt(c.torqueMNm, a.peaks.torqueMNm, a.peaks.torqueRpm);
    peakAt(c.outputPowerW, a.peaks.powerW, a.peaks.powerRpm);
    peakAt(c.efficiencyPct, a.peaks.efficiencyPct, a.peaks.efficiencyRpm);
    peakAt(c.accelTorqueMNm, a.uncorrectedPeaks.torqueMNm, a.uncorrectedPeaks.torqueRpm);
    peakAt(c.uncorrectedPowerW, a.uncorrectedPeaks.powerW, a.uncorrectedPeaks.powerRpm);
    a.peaks.noLoadRpm = shape.topRpm;
    return a;
}

// The fields the analysis core fills beyond the peaks, as it fills them: two pulls (the second
// the main one), the motor's constants with the resistance not identifiable, the intervals, the
// efficiency bounds, a warning and a note.
inline analysis::Analysis withCoreFields(analysis::Analysis a) {
    analysis::Pull first;
    first.samples = {20, 60};
    first.startS = 0.4;
    first.endS = 1.2;
    first.fullThrottle = false;
    first.peaks.peaks.powerW = 80;
    first.peaks.peaks.powerRpm = 6000;
    first.peaks.peaks.torqueMNm = 150;
    first.peaks.peaks.torqueRpm = 4000;
    analysis::Pull main;
    main.samples = a.pull;
    main.startS = 2.0;
    main.endS = 8.0;
    main.fullThrottle = true;
    main.peaks.peaks = a.peaks;
    a.pulls = {first, main};
    a.mainPull = 1;
    a.mainPeaks = main.peaks;
    a.mainPeaks.powerU95W = 4.3;
    a.mainPeaks.torqueU95MNm = 3.5;
    a.mainPeaks.torqueSource = analysis::Source::Combined;
    a.mainPeaks.flywheelEfficiencyPct = 71.5;
    a.mainPeaks.flywheelEfficiencyRpm = 15000;
    a.mainPeaks.airgapEfficiencyPct = 82.25;
    a.mainPeaks.airgapEfficiencyRpm = 16000;
    a.motor.fitted = true;
    a.motor.kvRpmPerV = {1450.5, 6.5, true};
    a.motor.resistanceOhm = {};
    a.motor.noLoadCurrentA = {1.25, 0.05, true};
    a.check = {true, 0.83, 0.02, true};
    a.warnings = {{"electrical_mechanical_mismatch",
                   "the flywheel behaves as 0.83 \u00d7 the radius and weight set"}};
    a.notes = {"2 repeated times left out"};
    return a;
}

// A run the core found no full-throttle pull in: its pulls all part throttle, its curve's
// efficiency "peak" the error of a small torque.
inline analysis::Analysis withoutMainPull(analysis::Analysis a) {
    a = withCoreFields(std::move(a));
    a.pulls[1].fullThrottle = false;
    a.mainPull = a.pulls.size();
    a.peaks.efficiencyPct = 214;
    a.warnings = {{"no_full_throttle_pull", "no pull at full throttle"}};
    return a;
}

} // namespace plottest
