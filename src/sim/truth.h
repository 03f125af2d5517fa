#pragma once

#include <ostream>

namespace sim {

// What the bench really did at the moment one measurement frame was sampled: the known answer
// that an analysis of the recorded run is measured against.
struct TruthRow {
    double timeS = 0;                // the frame's run time (ticks / 100)
    double rpm = 0;                  // the model's exact speed
    double accelTorqueMNm = 0;       // I dw/dt
    double rundownLossTorqueMNm = 0; // what the rundown losses take at this speed
    double inputPowerW = 0;          // bus voltage times battery current, exact
};

// The truth file, comma-separated with a point, one row per measurement frame sent:
// "time_s,rpm,accel_torque_mNm,rundown_loss_torque_mNm,input_power_W".
inline constexpr const char* kTruthHeader =
    "time_s,rpm,accel_torque_mNm,rundown_loss_torque_mNm,input_power_W";
void writeTruthHeader(std::ostream& out);
void writeTruthRow(std::ostream& out, const TruthRow& row);

} // namespace sim
