#include "sim/dyno_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

constexpr double kRadPerSecPerRpm = 2.0 * std::numbers::pi / 60.0;

} // namespace

DynoModel::DynoModel(const DynoParams& params)
    : m_params(params),
      m_inertia(0.5 * (params.flywheelWeightG / 1000.0) * (params.flywheelRadiusMm / 1000.0) *
                (params.flywheelRadiusMm / 1000.0)) {
    updateElectrical();
}

void DynoModel::updateElectrical() {
    const DynoParams& p = m_params;
    double d = std::clamp(p.throttle.throttleAt(m_state.time), 0.0, 1.0);
    double backEmf = m_omega / (p.kv * kRadPerSecPerRpm);
    double motorCurrent = 0.0;
    if (d > 0.0) {
        motorCurrent = (d * p.openCircuitVoltage - backEmf) /
                       (p.windingResistance + d * d * p.internalResistance);
        motorCurrent = std::max(motorCurrent, 0.0);
    }
    double batteryCurrent = d * motorCurrent;
    m_state.throttle = d;
    m_state.motorCurrent = motorCurrent;
    m_state.batteryCurrent = batteryCurrent;
    m_state.busVoltage = p.openCircuitVoltage - p.internalResistance * batteryCurrent;
    m_state.rpm = m_omega / kRadPerSecPerRpm;
}

void DynoModel::advance(double dt) {
    const DynoParams& p = m_params;
    double torqueConstant = 1.0 / (p.kv * kRadPerSecPerRpm);
    double lossTorque = torqueConstant * p.noLoadCurrent;
    int subSteps = std::max(1, static_cast<int>(std::ceil(dt / 0.001)));
    double h = dt / subSteps;
    for (int i = 0; i < subSteps; ++i) {
        double drive = torqueConstant * m_state.motorCurrent;
        double drag = p.flywheelDrag * m_omega;
        double net = drive - drag;
        if (m_omega > 0.0 || drive > lossTorque)
            net -= lossTorque;
        else
            net = 0.0;
        m_omega = std::max(0.0, m_omega + net / m_inertia * h);
        m_state.time += h;
        updateElectrical();
    }
}

} // namespace sim
