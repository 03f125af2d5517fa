/*
 * Simulates a motor spinning up a flywheel from a battery, with losses and winding heating. The
 * constructor turns the parameters into inertia, torque constant and starting speed; advance then
 * steps speed, revolutions, temperature and time. Both finish with updateElectrical, so the
 * state's currents and voltage match its speed, and the next step starts from them. noLoadPoint
 * solves for a steady speed without touching the state.
 */
#include "sim/dyno_model.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sim {

namespace {

constexpr double kRadPerSecPerRpm = 2.0 * std::numbers::pi / 60.0;

} // namespace

// The flywheel counts as a solid disc, half its mass times the radius squared: 1000 g and 50 mm
// give 0.00125 kg m². A kv of 1000 rpm/V gives a torque constant of about 0.00955 Nm/A.
DynoModel::DynoModel(const DynoParams& params)
    : m_params(params), m_pilot(params.throttle),
      m_inertia(0.5 * (params.flywheelWeightG / 1000.0) * (params.flywheelRadiusMm / 1000.0) *
                (params.flywheelRadiusMm / 1000.0)),
      m_torqueConstant(1.0 / (params.kv * kRadPerSecPerRpm)),
      m_omega(std::max(0.0, params.startRpm) * kRadPerSecPerRpm) {
    m_state.windingC = params.ambientC;
    updateElectrical();
}

double DynoModel::windingResistanceAt(double celsius) const {
    return m_params.windingResistance *
           (1.0 + DynoParams::kCopperTempco * (celsius - m_params.ambientC));
}

// The battery carries d times the motor current and its sag reaches the motor scaled by d again,
// hence d * d. With 12 V, d 0.5, no back EMF, 0.1 ohm in winding and controller and 0.08 ohm in
// the battery, the current is 6 / 0.12 = 50 A. A negative result becomes 0, so the motor never
// brakes by feeding the battery.
double DynoModel::motorCurrentAt(double d, double omega, double rw) const {
    const DynoParams& p = m_params;
    if (d <= 0.0)
        return 0.0;
    const double backEmf = omega * m_torqueConstant;
    const double current = (d * p.openCircuitVoltage - backEmf) /
                           (rw + p.controllerResistance + d * d * p.internalResistance);
    return std::max(current, 0.0);
}

void DynoModel::updateElectrical() {
    const DynoParams& p = m_params;
    m_state.rpm = m_omega / kRadPerSecPerRpm;
    // The pilot is given the speed just computed, so rpm must be set first.
    const double d = std::clamp(m_pilot.throttle(m_state.time, m_state.rpm), 0.0, 1.0);
    m_state.windingResistance = windingResistanceAt(m_state.windingC);
    const double motorCurrent = motorCurrentAt(d, m_omega, m_state.windingResistance);
    const double batteryCurrent = d * motorCurrent;
    m_state.throttle = d;
    m_state.motorCurrent = motorCurrent;
    m_state.batteryCurrent = batteryCurrent;
    m_state.busVoltage = p.openCircuitVoltage - p.internalResistance * batteryCurrent;
}

double DynoModel::rundownLossTorque(double omega) const {
    if (omega <= 0.0)
        return 0.0;
    const DynoParams& p = m_params;
    const double noLoad = p.noLoadCurrent + p.noLoadCurrentPerKrpm * omega / kRadPerSecPerRpm / 1000.0;
    return p.flywheelDrag * omega + p.flywheelWindage * omega * omega + m_torqueConstant * noLoad;
}

double DynoModel::accelerationTorque() const {
    const double drive = airgapTorque();
    if (m_omega > 0.0)
        return drive - rundownLossTorque(m_omega);
    // At rest the losses hold the flywheel until the drive overcomes the motor's loss torque.
    const double lossTorque = m_torqueConstant * m_params.noLoadCurrent;
    return drive > lossTorque ? drive - lossTorque : 0.0;
}

DynoModel::NoLoadPoint DynoModel::noLoadPoint(double windingC) const {
    const double rw = windingResistanceAt(windingC);
    auto net = [&](double omega) {
        return m_torqueConstant * motorCurrentAt(1.0, omega, rw) - rundownLossTorque(omega);
    };
    // Bisection: at the upper bound back EMF equals the battery voltage, so no current drives the
    // motor. If the losses win at every speed, high shrinks towards 0 and the cap of 200 rounds
    // ends the loop.
    double low = 0.0;
    double high = m_params.openCircuitVoltage / m_torqueConstant;
    for (int i = 0; i < 200 && high - low > 1e-9 * high; ++i) {
        const double mid = 0.5 * (low + high);
        (net(mid) > 0.0 ? low : high) = mid;
    }
    const double omega = 0.5 * (low + high);
    return {omega / kRadPerSecPerRpm, motorCurrentAt(1.0, omega, rw)};
}

void DynoModel::advance(double dt) {
    // Steps are at most 1 ms: a dt of 0.0025 s becomes 3 steps of about 0.83 ms.
    const int subSteps = std::max(1, static_cast<int>(std::ceil(dt / 0.001)));
    const double h = dt / subSteps;
    const DynoParams& p = m_params;
    for (int i = 0; i < subSteps; ++i) {
        const double before = m_omega;
        m_omega = std::max(0.0, m_omega + accelerationTorque() / m_inertia * h);
        // Uses the mean of the speeds before and after the step.
        m_state.revolutions += 0.5 * (before + m_omega) * h / (2.0 * std::numbers::pi);
        const double heating = m_state.motorCurrent * m_state.motorCurrent * m_state.windingResistance;
        const double cooling = (m_state.windingC - p.ambientC) / p.windingThermalResistance;
        m_state.windingC += (heating - cooling) / p.windingHeatCapacity * h;
        m_state.time += h;
        // Refreshed every step, since the next one takes its torque and heating from these values.
        updateElectrical();
    }
}

} // namespace sim
