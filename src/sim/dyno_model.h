#pragma once

#include "sim/dyno_params.h"
#include "sim/throttle_profile.h"

namespace sim {

// What the controller's sensors see at one moment: the battery-side (ESC input) voltage and
// current, and the flywheel's speed; and what the bench does that no sensor shows.
struct DynoState {
    double time = 0.0;           // s since the start of the run
    double throttle = 0.0;       // 0 neutral .. 1 full
    double rpm = 0.0;            // flywheel (= motor) speed
    double busVoltage = 0.0;     // V at the ESC input, sagging with the battery current
    double batteryCurrent = 0.0; // A drawn from the battery
    double motorCurrent = 0.0;   // A in the motor windings
    double revolutions = 0.0;    // turns of the flywheel since the start of the run
    double windingC = 0.0;       // winding temperature, degrees C
    double windingResistance = 0.0; // ohm at that temperature
};

// The bench as a physical model, advanced in fixed time steps.
//
// The ESC is an averaging switch (PWM): at throttle d the motor sees d times the bus voltage
// less what the controller's own resistance takes, and the battery delivers d times the motor
// current. The motor is a DC model (back EMF rpm / Kv, a winding resistance that rises with its
// temperature, torque constant Kt = 60 / (2 pi Kv) N m per A, a loss torque of its no-load
// current, which rises with speed), so the motor current is
// (d Voc - Eback) / (Rwinding + Rcontroller + d^2 Rbattery). The ESC does not brake: when the
// back EMF is above what it applies, the motor freewheels with no current. The winding heats
// with I^2 Rwinding and cools to the ambient. The flywheel is a solid disc with bearing drag
// (proportional to speed) and windage (to its square); the motor's loss torque only acts while
// it turns, so the flywheel comes to rest and stays there.
class DynoModel {
public:
    explicit DynoModel(const DynoParams& params);

    const DynoParams& params() const { return m_params; }
    // The state at the current time.
    const DynoState& state() const { return m_state; }
    // Moment of inertia of the flywheel, kg m^2.
    double inertia() const { return m_inertia; }
    // Torque constant Kt, N m per A.
    double torqueConstant() const { return m_torqueConstant; }
    // Advances by dt seconds (internally in sub-steps of at most 1 ms).
    void advance(double dt);

    // The torque that accelerates the flywheel now, I dw/dt in N m: the motor's drive less the
    // rundown losses, 0 while the flywheel rests and the drive cannot overcome the losses.
    double accelerationTorque() const;
    // The air-gap torque now, Kt times the motor current, N m: what the accelerating torque and
    // the rundown losses add up to while the flywheel turns.
    double airgapTorque() const { return m_torqueConstant * m_state.motorCurrent; }
    // The rundown losses at angular speed omega (rad/s), N m: everything that slows the
    // flywheel when the motor does not drive it, the flywheel's drag and windage and the
    // motor's own loss torque (that of its no-load current). 0 at rest.
    double rundownLossTorque(double omega) const;
    // The flywheel's angular speed now, rad/s.
    double omega() const { return m_omega; }
    // The throttle is back at neutral for good.
    bool throttleClosedForGood() const { return m_pilot.closedForGood(m_state.time); }

    // The steady full-throttle speed on this bench with the winding at windingC: where the
    // drive equals the rundown losses. rpm and the motor current there.
    struct NoLoadPoint {
        double rpm = 0.0;
        double motorCurrent = 0.0;
    };
    NoLoadPoint noLoadPoint(double windingC) const;

private:
    void updateElectrical();
    double windingResistanceAt(double celsius) const;
    // Motor current at throttle d, angular speed omega and winding resistance rw.
    double motorCurrentAt(double d, double omega, double rw) const;

    DynoParams m_params;
    ThrottlePilot m_pilot;
    double m_inertia;
    double m_torqueConstant;
    double m_omega = 0.0; // rad/s
    DynoState m_state;
};

} // namespace sim
