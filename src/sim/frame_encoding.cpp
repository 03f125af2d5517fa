/*
 * Packs measurement and settings values into 13-byte frames, each 16-bit field high byte first; no
 * field but the run-time ticks is checked.
 */
#include "sim/frame_encoding.h"

#include <stdexcept>
#include <string>

namespace sim {

namespace {

std::uint8_t high(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}
std::uint8_t low(std::uint16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

} // namespace

FrameBytes encodeMeasurement(const MeasurementValues& values) {
    std::int32_t t = values.ticks;
    if (t < 0 || t > kMaxTicks)
        throw std::out_of_range("run-time ticks " + std::to_string(t) +
                                " do not fit a measurement frame (0 to 1110015)");
    // Capping b2 at 255 leaves the excess in rest, and the range check above keeps rest / 256
    // within a byte. For 5000 ticks b2 is 1 and rest 904, so the next bytes are 3 and 136; for
    // 1110015 rest is 65535 and both are 255.
    std::int32_t b2 = t / 4096 > 255 ? 255 : t / 4096;
    std::int32_t rest = t - 4096 * b2;
    FrameBytes f{};
    f[0] = kHeader0;
    f[1] = kHeader1;
    f[2] = static_cast<std::uint8_t>(b2);
    f[3] = static_cast<std::uint8_t>(rest / 256);
    f[4] = static_cast<std::uint8_t>(rest % 256);
    f[5] = high(values.centivolts);
    f[6] = low(values.centivolts);
    f[7] = high(values.deciamps);
    f[8] = low(values.deciamps);
    f[9] = high(values.rpmHundreds);
    f[10] = low(values.rpmHundreds);
    f[11] = values.kind;
    // Taken from the caller rather than fixed, so that a frame with a wrong end byte can be built
    // on purpose.
    f[12] = values.end;
    return f;
}

FrameBytes encodeSettings(const SettingsValues& values) {
    FrameBytes f{};
    f[0] = kHeader0;
    f[1] = kHeader1;
    f[2] = 0;
    f[3] = high(values.radiusTenthsMm);
    f[4] = low(values.radiusTenthsMm);
    f[5] = high(values.weightTenthsG);
    f[6] = low(values.weightTenthsG);
    f[7] = 0;
    f[8] = values.neutralSteps;
    f[9] = values.intervalSteps;
    f[10] = values.fullSteps;
    f[11] = kKindSettings;
    f[12] = values.end;
    return f;
}

} // namespace sim
