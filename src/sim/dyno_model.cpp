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

double DynoModel::rundownLossTorque(double omega) const {
    if (omega <= 0.0)
        return 0.0;
    const double torqueConstant = 1.0 / (m_params.kv * kRadPerSecPerRpm);
    return m_params.flywheelDrag * omega + torqueConstant * m_params.noLoadCurrent;
}

double DynoModel::accelerationTorque() const {
    const double torqueConstant = 1.0 / (m_params.kv * kRadPerSecPerRpm);
    const double drive = torqueConstant * m_state.motorCurrent;
    const double lossTorque = torqueConstant * m_params.noLoadCurrent;
    if (m_omega > 0.0)
        return drive - m_params.flywheelDrag * m_omega - lossTorque;
    // At rest the losses hold the flywheel until the drive overcomes the motor's loss torque.
    return drive > lossTorque ? drive - lossTorque : 0.0;
}

void DynoModel::advance(double dt) {
    int subSteps = std::max(1, static_cast<int>(std::ceil(dt / 0.001)));
    double h = dt / subSteps;
    for (int i = 0; i < subSteps; ++i) {
        m_omega = std::max(0.0, m_omega + accelerationTorque() / m_inertia * h);
        m_state.time += h;
        updateElectrical();
    }
}

} // namespace sim
