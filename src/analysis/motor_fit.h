#pragma once
// The motor's constants from the run's electrical data. The run log holds no throttle; at full
// throttle the speed controller passes the logged voltage through, so the back EMF is the logged
// voltage less I R and the speed is Kv (V - I R). At part throttle the motor sees only a share of
// the voltage: its speed lies below what V and I allow. The full-throttle samples are therefore
// the upper envelope of the speed against Kv (V - I R), and the fit finds the constants and that
// envelope together. The envelope is the run's highest throttle: a pull held at one part
// throttle d throughout is, in V, I and the speed, a motor of Kv d and resistance R / d^2 at
// full throttle, and is fitted as one (see docs/analysis.md).

#include "analysis/analysis.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace analysis {

// What the fit needs of the run besides its samples.
struct MotorFitInput {
    std::span<const Sample> samples;
    // The speed's slope per sample, RPM per second (a light smoothing; NaN where none).
    std::span<const double> slopeRpmPerS;
    double speedStep = 100;   // the logged speed's resolution, RPM
    double currentStep = 0.1; // the logged current's resolution, A
    double intervalS = 0.02;  // the controller's sample interval (the records' usual spacing)
};

// A no-load current is given when its 95 % interval is within this share of it; wider, the run
// does not identify it.
inline constexpr double kNoLoadCurrentShare = 0.20;

// The estimate, or not identifiable (no number) when identifiable is false or a figure is not
// finite.
Estimate estimateIf(double value, double u95, bool identifiable);

struct MotorFit {
    MotorConstants motor;
    // The resistance the fit used to judge full throttle, also when it is not identifiable
    // (then the best guess, possibly 0).
    double resistanceOhm = 0;
    double kvRpmPerV = 0;
    // The speed the motor settles at with no load at full throttle, RPM (NaN when unknown).
    double noLoadRpm = std::numeric_limits<double>::quiet_NaN();
    // Per sample: the speed is at the envelope, V = w/Kv + I R holds within the run's noise.
    std::vector<std::uint8_t> fullThrottle;
    // The flywheel's response to the current near the top, Kt / J in RPM per ampere-second
    // (NaN when not fitted): the inertia the run implies, whatever the settings say.
    double mechanicalRpmPerAs = std::numeric_limits<double>::quiet_NaN();
    // The no-load current's best value, also when not identifiable (NaN when not fitted).
    double noLoadCurrentGuessA = std::numeric_limits<double>::quiet_NaN();
    // The scatter of the full-throttle samples about the envelope, RPM (1 sigma).
    double scatterRpm = 0;
    // The lowest and highest current of the full-throttle samples, A.
    double lowAmps = 0, highAmps = 0;
};

// Kv, the resistance and the no-load current, each with its 95 % interval, fitted robustly over
// the full-throttle samples (see above). A constant whose interval is too wide to be of use (the
// resistance on a light flywheel, whose current hardly varies; the no-load current of a run that
// never nears its no-load speed) is not identifiable.
MotorFit fitMotor(const MotorFitInput& input);

// MotorConstants::note for the constants as they are: which of them the run cannot tell, with
// the full-throttle samples and their current's range (empty when all are known).
std::string unknownConstantsNote(const MotorConstants& motor, double lowAmps, double highAmps);

} // namespace analysis
