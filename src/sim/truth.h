#pragma once

#include <optional>
#include <ostream>
#include <vector>

namespace sim {

class DynoModel;

// What the bench really did at the moment one measurement frame was sampled: the known answer
// that an analysis of the recorded run is measured against. While the flywheel turns, the
// air-gap torque Kt I is the acceleration torque plus the rundown losses.
struct TruthRow {
    double timeS = 0;                // the frame's run time (ticks / 100)
    double rpm = 0;                  // the model's exact speed
    double accelTorqueMNm = 0;       // I dw/dt
    double rundownLossTorqueMNm = 0; // what the rundown losses take at this speed
    double inputPowerW = 0;          // bus voltage times battery current, exact
    double motorCurrentA = 0;        // in the windings (the battery's is throttle times it)
    double airgapTorqueMNm = 0;      // Kt times the motor current
    double throttle = 0;             // 0 neutral .. 1 full
    // Not in the file, for the summary: the resistance between the logged voltage and the back
    // EMF at full throttle (the winding as hot as it is now, and the controller), and the
    // winding's temperature.
    double loggedResistanceOhm = 0;
    double windingC = 0;
};

// The truth file, comma-separated with a point, one row per measurement frame sent:
// "time_s,rpm,accel_torque_mNm,rundown_loss_torque_mNm,input_power_W,motor_current_A,
// airgap_torque_mNm,throttle".
inline constexpr const char* kTruthHeader =
    "time_s,rpm,accel_torque_mNm,rundown_loss_torque_mNm,input_power_W,motor_current_A,"
    "airgap_torque_mNm,throttle";
void writeTruthHeader(std::ostream& out);
void writeTruthRow(std::ostream& out, const TruthRow& row);

// The peaks of one full-throttle pull of the truth: a stretch of rows at full throttle with the
// flywheel speeding up. Power is the corrected (air-gap) power, Kt I w; the flywheel efficiency
// is I dw/dt w over the input power, the air-gap efficiency Kt I w over it.
struct TruthPull {
    double startS = 0, endS = 0;
    double powerW = 0, powerRpm = 0;
    double torqueMNm = 0, torqueRpm = 0;
    double flywheelEfficiencyPct = 0, flywheelEfficiencyRpm = 0;
    double airgapEfficiencyPct = 0, airgapEfficiencyRpm = 0;
    double resistanceAtPowerOhm = 0; // loggedResistanceOhm at the power peak
    double endWindingC = 0;          // the winding's temperature at the pull's end
};

// Gathers the truth rows of a run as they come and writes its summary as one JSON object: the
// motor's constants as the log sees them (Kv; the resistance between the logged voltage and the
// back EMF at the main pull's power peak, and cold; the no-load current and speed at full
// throttle on this bench, with the winding as warm as at the main pull's end), the mechanical
// time constant J R / Kt^2 with all of the circuit's resistance (winding cold, controller,
// battery), the inertia, the main pull's true peaks (the full-throttle pull with the highest
// power; null when there is none) and every full-throttle pull's.
class TruthSummary {
public:
    void add(const TruthRow& row);
    const std::vector<TruthPull>& pulls() const { return m_pulls; }
    // The pull with the highest power, if any.
    std::optional<TruthPull> mainPull() const;
    void write(std::ostream& out, const DynoModel& model) const;

private:
    void endPull();

    std::vector<TruthPull> m_pulls;
    std::optional<TruthPull> m_open;
};

} // namespace sim
