#pragma once

#include "numbers/uint128.h"

#include <array>

namespace numbers {

// 10^0 to 10^38, every power of ten that fits in 128 bits: the exact decimal's scaling and
// rounding, and the rounding of a double to its significant digits, index the one table.
inline constexpr std::array<Uint128, 39> kPowersOfTen = [] {
    std::array<Uint128, 39> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i)
        powers[i] = powers[i - 1] * 10;
    return powers;
}();

} // namespace numbers
