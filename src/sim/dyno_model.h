#pragma once

#include "sim/dyno_params.h"

namespace sim {

// What the controller's sensors see at one moment: the battery-side (ESC input) voltage and
// current, and the flywheel's speed.
struct DynoState {
    double time = 0.0;           // s since the start of the run
    double throttle = 0.0;       // 0 neutral .. 1 full
    double rpm = 0.0;            // flywheel (= motor) speed
    double busVoltage = 0.0;     // V at the ESC input, sagging with the battery current
    double batteryCurrent = 0.0; // A drawn from the battery
    double motorCurrent = 0.0;   // A in the motor windings
};

// The bench as a physical model, advanced in fixed time steps.
//
// The ESC is an averaging switch: at throttle d the motor sees d times the bus voltage and the
// battery delivers d times the motor current. The motor is a DC model (back EMF rpm / Kv,
// winding resistance, torque constant 60 / (2 pi Kv) N m per A, loss torque of its no-load
// current), so the motor current is (d Voc - Eback) / (Rwinding + d^2 Rbattery). The ESC does
// not brake: when the back EMF is above what it applies, the motor freewheels with no current.
// The flywheel is a solid disc with a drag proportional to speed; the motor's loss torque
// only acts while it turns, so the flywheel comes to rest and stays there.
class DynoModel {
public:
    explicit DynoModel(const DynoParams& params);

    const DynoParams& params() const { return m_params; }
    // The state at the current time.
    const DynoState& state() const { return m_state; }
    // Moment of inertia of the flywheel, kg m^2.
    double inertia() const { return m_inertia; }
    // Advances by dt seconds (internally in sub-steps of at most 1 ms).
    void advance(double dt);

    // The torque that accelerates the flywheel now, I dw/dt in N m: the motor's drive less the
    // rundown losses, 0 while the flywheel rests and the drive cannot overcome the losses.
    double accelerationTorque() const;
    // The rundown losses at angular speed omega (rad/s), N m: everything that slows the
    // flywheel when the motor does not drive it, the flywheel's drag and the motor's own loss
    // torque (that of its no-load current). 0 at rest.
    double rundownLossTorque(double omega) const;
    // The flywheel's angular speed now, rad/s.
    double omega() const { return m_omega; }

private:
    void updateElectrical();

    DynoParams m_params;
    double m_inertia;
    double m_omega = 0.0; // rad/s
    DynoState m_state;
};

} // namespace sim
