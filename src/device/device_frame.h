#pragma once

#include "numbers/decimal.h"
#include "numbers/kinds.h"

#include <array>
#include <cstdint>

namespace device {

// One 13-byte frame from the controller: header 0xD9 0xAB, ten bytes of fields, the frame kind
// byte (byte 11) and the frame end byte (byte 12, 250). No length field, no checksum.
struct DeviceFrame {
    static constexpr std::size_t kSize = 13;
    static constexpr std::uint8_t kHeader0 = 0xD9;
    static constexpr std::uint8_t kHeader1 = 0xAB;
    static constexpr std::uint8_t kEnd = 250;
    static constexpr std::uint8_t kMeasurement64 = 64;
    static constexpr std::uint8_t kMeasurement96 = 96;
    static constexpr std::uint8_t kSettings = 80;

    enum class Kind { Measurement, Settings, None };

    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t kindByte() const { return bytes[11]; }
    std::uint8_t endByte() const { return bytes[12]; }
    // By the kind byte alone: 64 or 96 Measurement, 80 Settings, anything else None.
    Kind kind() const;
    bool endValid() const { return bytes[12] == kEnd; }

    // Measurement fields. Run-time ticks T = 4096*b2 + 256*b3 + b4 (hundredths of a second; the
    // weights of b2 and b3 overlap on purpose, it is what the controller sends).
    std::int32_t ticks() const;
    numbers::Real runTime() const;       // T / 100, seconds
    numbers::Decimal voltage() const;    // (256*b5 + b6) / 100, V
    numbers::Decimal current() const;    // (256*b7 + b8) / 10, A
    numbers::Decimal rpm() const;        // (256*b9 + b10) * 100

    // Settings fields.
    numbers::Real radius() const;        // (256*b3 + b4) / 10, mm
    numbers::Real weight() const;        // (256*b5 + b6) / 10, g
    numbers::Real neutralTiming() const; // 50 * b8, us
    numbers::Real fullTiming() const;    // 50 * b10, us
    numbers::Real interval() const;      // 10 * b9, ms
};

} // namespace device
