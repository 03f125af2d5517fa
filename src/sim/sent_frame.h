#pragma once

#include "sim/frame_encoding.h"

#include <cstddef>

namespace sim {

// What one frame that the simulated controller put on the line was meant to say, and where its
// bytes are in the bytes of the step that sent it.
struct SentFrame {
    enum class Kind { Measurement, Settings };

    Kind kind = Kind::Measurement;
    std::size_t offset = 0;        // index of its first header byte in SimStep::bytes
    std::size_t length = 13;       // fewer only for the frame cut off by a dropped connection
    MeasurementValues measurement; // for Kind::Measurement
    SettingsValues settings;       // for Kind::Settings

    bool complete() const { return length == 13; }
};

} // namespace sim
