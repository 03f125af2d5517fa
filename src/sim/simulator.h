#pragma once

#include "sim/dyno_model.h"
#include "sim/dyno_params.h"
#include "sim/fault_params.h"
#include "sim/sent_frame.h"
#include "sim/truth.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <optional>
#include <random>
#include <vector>

namespace sim {

struct SimulatorParams {
    DynoParams dyno;
    FaultParams faults;
    // Decides which measurement frames go out as kind 64 and which as kind 96, and every fault;
    // the physics does not depend on it.
    std::uint64_t seed = 1;
    // Start the run over when it is done (a live controller left on); otherwise the run is over
    // once the flywheel has been at rest for restSeconds after the throttle went back to neutral
    // for good, or earlier as noCoast and coastTo say.
    bool repeat = false;
    double restSeconds = 1.0;
    // The recording ends as the throttle is back at neutral for good: a run with no coast-down.
    bool noCoast = false;
    // More than 0: the recording ends once the coasting flywheel is down to this share of the
    // run's highest speed (a user who stops before the flywheel rests).
    double coastTo = 0.0;
};

// The bytes of one 10 ms step of the controller, and what each frame in them was meant to say.
struct SimStep {
    std::vector<std::uint8_t> bytes;
    std::vector<SentFrame> frames;
    // The connection dropped during (or before) this step; nothing more will be sent.
    bool connectionDropped = false;
    // The bench at the moment the step's measurement frame was sampled; none when no whole
    // measurement frame went out (a pause, the dropped connection).
    std::optional<TruthRow> truth;
};

// The dynamometer controller: samples the bench model every 10 ms and sends a measurement frame
// with the run time in ticks (starting at 0), the ESC input voltage and current and the speed,
// as kind 64 or 96 mixed at random. The speed is what the controller counts over its sample
// interval: the mean speed over the interval before the frame, floored to a whole 100 RPM (at
// the start of the run, over the time there has been; at time 0 the speed itself); a settings frame (flywheel, ESC timing, sample interval)
// goes before the first measurement frame and then once a second. The same parameters and seed
// give the same bytes.
class Simulator {
public:
    static constexpr double kStepSeconds = 0.01;
    static constexpr int kStepsPerSettingsFrame = 100;

    // The 10 ms steps that make up seconds of stream, to the nearest whole step.
    static std::int64_t stepsIn(double seconds) {
        return std::llround(seconds / kStepSeconds);
    }

    explicit Simulator(const SimulatorParams& params = {});

    // The next 10 ms of the line.
    SimStep step();
    // Starts the run over from rest with the run time back at 0, as a controller does when it
    // is switched on: the bytes that follow are those of a new simulator with the same
    // parameters and seed.
    void startOver();

    // Without repeat: the flywheel has come to rest after the throttle and the run is done.
    bool runOver() const;
    bool connectionDropped() const { return m_dropped; }
    // Ticks that the next measurement frame carries.
    std::int32_t nextTicks() const { return m_ticks; }
    // Seconds of stream sent so far.
    double streamSeconds() const { return static_cast<double>(m_steps) * kStepSeconds; }
    const DynoModel& model() const { return m_model; }
    const SimulatorParams& params() const { return m_params; }

private:
    bool chance(double p);
    void addFrame(SimStep& out, SentFrame frame, const FrameBytes& bytes);
    void addLineFaults(SimStep& out);
    std::uint8_t endByte();
    MeasurementValues sample();
    SettingsValues settings() const;
    TruthRow truth() const;
    void advance();
    double countedRpm() const;

    SimulatorParams m_params;
    DynoModel m_model;
    std::mt19937_64 m_kindRng;
    std::mt19937_64 m_faultRng;
    std::int32_t m_ticks = 0;
    std::int64_t m_steps = 0;
    int m_pauseSteps = 0;
    double m_restSince = -1.0;
    double m_peakRpm = 0.0;
    // The flywheel's revolutions after each of the last steps, oldest first, for the count.
    std::deque<double> m_revolutions;
    bool m_dropped = false;
    std::uint8_t m_lastByte = 0; // last byte sent, so noise never completes a header pair
};

} // namespace sim
