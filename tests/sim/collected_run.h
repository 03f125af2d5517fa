#pragma once

#include "sim/simulator.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace simtest {

// A whole simulated run as one byte stream, with every frame's offset into it.
struct CollectedRun {
    std::vector<std::uint8_t> bytes;
    std::vector<sim::SentFrame> frames;
    std::vector<sim::DynoState> states; // the bench after every 10 ms step
};

// Steps the simulator until its run is over or the connection dropped (at most maxSteps).
inline CollectedRun collectRun(const sim::SimulatorParams& params, int maxSteps = 200'000) {
    sim::Simulator simulator(params);
    CollectedRun run;
    for (int i = 0; i < maxSteps && !simulator.runOver(); ++i) {
        sim::SimStep step = simulator.step();
        for (sim::SentFrame frame : step.frames) {
            frame.offset += run.bytes.size();
            run.frames.push_back(frame);
        }
        run.bytes.insert(run.bytes.end(), step.bytes.begin(), step.bytes.end());
        run.states.push_back(simulator.model().state());
        if (step.connectionDropped)
            break;
    }
    return run;
}

// Whether the speed a measurement frame carries is the controller's count of the truth around
// it: a mean over the 20 ms before the frame lies between the lowest and the highest exact speed
// of the rows in that time (the speed is monotonic within a 10 ms step), and the count floors it
// to a whole 100 RPM.
inline bool countFits(const std::vector<double>& exactRpm, std::size_t i, double sentRpm) {
    const std::size_t first = i >= 2 ? i - 2 : 0;
    const auto [low, high] =
        std::minmax_element(exactRpm.begin() + static_cast<std::ptrdiff_t>(first),
                            exactRpm.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return sentRpm <= *high + 1e-6 && sentRpm > *low - 100.0 - 1e-6;
}

inline sim::SimulatorParams allLineFaults(std::uint64_t seed) {
    sim::SimulatorParams params;
    params.seed = seed;
    params.faults.garbageChance = sim::FaultParams::kGarbageChance;
    params.faults.badEndChance = sim::FaultParams::kBadEndChance;
    params.faults.strayChance = sim::FaultParams::kStrayChance;
    params.faults.pauseChance = sim::FaultParams::kPauseChance;
    return params;
}

} // namespace simtest
