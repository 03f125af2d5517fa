#pragma once

#include "device/device_frame.h"

#include <array>
#include <cstdint>

namespace sim {

// The controller's side of the 13-byte frame: header 0xD9 0xAB, ten field bytes, the frame kind
// byte and the end byte 250. Values are given in the units the wire carries (ticks, steps of
// 1/100 V, 1/10 A, 100 RPM, ...), so what a frame is meant to say and its bytes match one to
// one.
// The fixed bytes are the frame layout's own; the field bytes are encoded here.
using FrameBytes = std::array<std::uint8_t, device::DeviceFrame::kSize>;

inline constexpr std::uint8_t kHeader0 = device::DeviceFrame::kHeader0;
inline constexpr std::uint8_t kHeader1 = device::DeviceFrame::kHeader1;
inline constexpr std::uint8_t kFrameEnd = device::DeviceFrame::kEnd;
inline constexpr std::uint8_t kKindMeasurement64 = device::DeviceFrame::kMeasurement64;
inline constexpr std::uint8_t kKindMeasurement96 = device::DeviceFrame::kMeasurement96;
inline constexpr std::uint8_t kKindSettings = device::DeviceFrame::kSettings;

// The largest run-time ticks a measurement frame can carry: 4096 * 255 + 256 * 255 + 255.
inline constexpr std::int32_t kMaxTicks = 1'110'015;

struct MeasurementValues {
    std::int32_t ticks = 0;        // hundredths of a second, 0 .. kMaxTicks
    std::uint16_t centivolts = 0;  // output voltage in 1/100 V
    std::uint16_t deciamps = 0;    // output current in 1/10 A
    std::uint16_t rpmHundreds = 0; // speed in steps of 100 RPM
    std::uint8_t kind = kKindMeasurement64;
    std::uint8_t end = kFrameEnd;
};

struct SettingsValues {
    std::uint16_t radiusTenthsMm = 0; // flywheel radius in 1/10 mm
    std::uint16_t weightTenthsG = 0;  // flywheel weight in 1/10 g
    std::uint8_t neutralSteps = 0;    // ESC neutral timing in steps of 50 us
    std::uint8_t intervalSteps = 0;   // sample interval in steps of 10 ms
    std::uint8_t fullSteps = 0;       // ESC full-throttle timing in steps of 50 us
    std::uint8_t end = kFrameEnd;
};

// Run-time ticks go out as T = 4096*b2 + 256*b3 + b4 (the weights of b2 and b3 overlap): b2 =
// T / 4096, b3 = (T % 4096) / 256, b4 = T % 256. From T = 1,044,480 on, b2 stays at 255 and b3
// carries the rest (up to 255), which reaches kMaxTicks. Throws std::out_of_range for ticks
// outside 0 .. kMaxTicks.
FrameBytes encodeMeasurement(const MeasurementValues& values);
FrameBytes encodeSettings(const SettingsValues& values);

} // namespace sim
