#pragma once

#include <cstdint>

namespace numbers {

// A finite double rounded to 15 significant digits, the precision in which the system shows a
// double and hands it to the exact decimal: the value is digits * 10^exponent with the sign.
// Trailing zeros are taken off the digits (so digits is 0 only for a zero value, whose exponent
// is then 0). The rounding is the correctly rounded decimal of the double's exact binary value,
// the same on every machine and in every locale.
struct SignificantDigits {
    bool negative = false;
    std::uint64_t digits = 0;
    int exponent = 0;
};

// Expects a finite value; the callers deal with NaN and the infinities first.
SignificantDigits roundToSignificantDigits(double value);

} // namespace numbers
