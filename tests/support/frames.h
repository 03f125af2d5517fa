#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tx9test {

using Bytes = std::vector<std::uint8_t>;

// A measurement frame as the controller sends it; the run-time ticks are spread over bytes 2 to
// 4 the way the controller does it (b2 the 4096s, b3 the rest of the 256s).
inline Bytes measurementFrame(std::int32_t ticks, int volts100 = 1234, int amps10 = 123,
                              int rpm100 = 123, std::uint8_t kind = 64, std::uint8_t end = 250) {
    return Bytes{0xD9,
                 0xAB,
                 static_cast<std::uint8_t>(ticks >> 12),
                 static_cast<std::uint8_t>((ticks >> 8) & 0x0F),
                 static_cast<std::uint8_t>(ticks & 0xFF),
                 static_cast<std::uint8_t>(volts100 >> 8),
                 static_cast<std::uint8_t>(volts100 & 0xFF),
                 static_cast<std::uint8_t>(amps10 >> 8),
                 static_cast<std::uint8_t>(amps10 & 0xFF),
                 static_cast<std::uint8_t>(rpm100 >> 8),
                 static_cast<std::uint8_t>(rpm100 & 0xFF),
                 kind,
                 end};
}

// A settings frame: radius and weight in tenths, neutral and full timing in 50 us steps, the
// sample interval in 10 ms steps.
inline Bytes settingsFrame(int radius10 = 300, int weight10 = 1000, std::uint8_t neutral = 30,
                           std::uint8_t interval = 2, std::uint8_t full = 40,
                           std::uint8_t end = 250) {
    return Bytes{0xD9,
                 0xAB,
                 0,
                 static_cast<std::uint8_t>(radius10 >> 8),
                 static_cast<std::uint8_t>(radius10 & 0xFF),
                 static_cast<std::uint8_t>(weight10 >> 8),
                 static_cast<std::uint8_t>(weight10 & 0xFF),
                 0,
                 neutral,
                 interval,
                 full,
                 80,
                 end};
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace tx9test
