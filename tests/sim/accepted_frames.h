#pragma once

#include "collected_run.h"

#include <vector>

namespace simtest {

// The measurement frames of a run that the receiving program takes, worked out from what the
// simulator meant to send: complete, end byte 250, T not 0, T a multiple of the interval step
// (the sample interval in steps of 10 ms, 20 ms at Start, then what each settings frame sets),
// and T not that of the frame taken before.
inline std::vector<sim::MeasurementValues> acceptedMeasurements(const CollectedRun& run) {
    std::vector<sim::MeasurementValues> taken;
    int intervalStep = 2;
    std::int32_t lastTaken = 0;
    for (const sim::SentFrame& f : run.frames) {
        if (!f.complete())
            continue;
        if (f.kind == sim::SentFrame::Kind::Settings) {
            if (f.settings.end == sim::kFrameEnd)
                intervalStep = f.settings.intervalSteps;
            continue;
        }
        const sim::MeasurementValues& m = f.measurement;
        if (m.end == sim::kFrameEnd && m.ticks != 0 && m.ticks % intervalStep == 0 &&
            m.ticks != lastTaken) {
            taken.push_back(m);
            lastTaken = m.ticks;
        }
    }
    return taken;
}

} // namespace simtest
