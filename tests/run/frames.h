#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runtest {

using Bytes = std::vector<std::uint8_t>;

// A measurement frame as the controller sends it: run time in hundredths of a second (below
// 4096 the ticks are bytes 3 and 4 alone), voltage in hundredths of a volt, current in tenths of
// an ampere, speed in hundreds of RPM.
inline Bytes measurementFrame(int ticks, int centivolts, int deciamps, int hundredsRpm,
                              std::uint8_t kind = 64) {
    return {0xD9,
            0xAB,
            0,
            static_cast<std::uint8_t>(ticks >> 8),
            static_cast<std::uint8_t>(ticks),
            static_cast<std::uint8_t>(centivolts >> 8),
            static_cast<std::uint8_t>(centivolts),
            static_cast<std::uint8_t>(deciamps >> 8),
            static_cast<std::uint8_t>(deciamps),
            static_cast<std::uint8_t>(hundredsRpm >> 8),
            static_cast<std::uint8_t>(hundredsRpm),
            kind,
            250};
}

// A settings frame: radius and weight in tenths, timings in steps of 50 us, interval in steps of
// 10 ms.
inline Bytes settingsFrame(int deciRadius, int deciWeight, int neutral50, int full50,
                           int interval10) {
    return {0xD9,
            0xAB,
            0,
            static_cast<std::uint8_t>(deciRadius >> 8),
            static_cast<std::uint8_t>(deciRadius),
            static_cast<std::uint8_t>(deciWeight >> 8),
            static_cast<std::uint8_t>(deciWeight),
            0,
            static_cast<std::uint8_t>(neutral50),
            static_cast<std::uint8_t>(interval10),
            static_cast<std::uint8_t>(full50),
            80,
            250};
}

inline Bytes joined(const std::vector<Bytes>& frames) {
    Bytes all;
    for (const Bytes& f : frames)
        all.insert(all.end(), f.begin(), f.end());
    return all;
}

} // namespace runtest
