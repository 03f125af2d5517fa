#pragma once

// The exact decimal's rounding rule, computed the slow and obvious way with unbounded integers:
// the value numerator / denominator becomes round-half-even(value * 10^t) / 10^t for the largest
// t from 0 to 28 at which the rounded coefficient stays below 2^96, or no value at all.

#include "numbers/decimal.h"

#include <boost/multiprecision/cpp_int.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace numbers::test {

// Fixed width, so no allocation slows the hundreds of thousands of checks; checked, so a
// reference result can never wrap.
using BigInt = boost::multiprecision::checked_int1024_t;

inline BigInt toBig(Uint128 value) {
    BigInt big = static_cast<std::uint64_t>(value >> 64);
    big <<= 64;
    big += static_cast<std::uint64_t>(value);
    return big;
}

// 10^0 to 10^120, more than any operation here needs.
inline const BigInt& powerOfTen(int exponent) {
    static const std::vector<BigInt> powers = [] {
        std::vector<BigInt> table(121);
        table[0] = 1;
        for (std::size_t i = 1; i < table.size(); ++i)
            table[i] = table[i - 1] * 10;
        return table;
    }();
    return powers.at(static_cast<std::size_t>(exponent));
}

// The signed coefficient of d at scale `scale` (>= d.scale()).
inline BigInt signedAt(const Decimal& d, int scale) {
    BigInt value = toBig(d.coefficient()) * powerOfTen(scale - d.scale());
    return d.isNegative() ? BigInt(-value) : value;
}

struct ExpectedDecimal {
    BigInt coefficient; // signed
    int scale = 0;
};

// round-half-even(|numerator| * 10^t / denominator), denominator > 0.
inline BigInt roundedAt(const BigInt& magnitude, const BigInt& denominator, int t) {
    BigInt quotient;
    BigInt remainder;
    boost::multiprecision::divide_qr(BigInt(magnitude * powerOfTen(t)), denominator, quotient,
                                     remainder);
    const BigInt twice = remainder * 2;
    if (twice > denominator || (twice == denominator && (quotient & 1) != 0))
        ++quotient;
    return quotient;
}

// Nothing when even t = 0 does not fit. The rounded coefficient grows with t; the search starts
// at the t that the sizes of numerator and denominator suggest and walks to the largest that fits.
inline std::optional<ExpectedDecimal> expectedDecimal(const BigInt& numerator,
                                                      const BigInt& denominator) {
    static const BigInt limit = BigInt(1) << 96;
    const bool negative = numerator < 0;
    const BigInt magnitude = negative ? BigInt(-numerator) : numerator;
    const auto fits = [&](int t) { return roundedAt(magnitude, denominator, t) < limit; };
    int t = Decimal::kMaxScale;
    if (magnitude != 0) {
        const int bits = static_cast<int>(boost::multiprecision::msb(magnitude)) -
                         static_cast<int>(boost::multiprecision::msb(denominator));
        t = std::clamp(static_cast<int>((95.0 - bits) / 3.3219280948873623), 0,
                       static_cast<int>(Decimal::kMaxScale));
    }
    if (fits(t)) {
        while (t < Decimal::kMaxScale && fits(t + 1))
            ++t;
    } else {
        do {
            if (--t < 0)
                return std::nullopt;
        } while (!fits(t));
    }
    const BigInt coefficient = roundedAt(magnitude, denominator, t);
    return ExpectedDecimal{negative ? BigInt(-coefficient) : coefficient, t};
}

// Equal by value and both with a coefficient and a scale in range; negative zero never occurs.
inline bool sameValue(const Decimal& actual, const ExpectedDecimal& expected) {
    if (actual.coefficient() > Decimal::kMaxCoefficient || actual.scale() < 0 ||
        actual.scale() > Decimal::kMaxScale)
        return false;
    if (actual.isZero() && actual.isNegative())
        return false;
    return signedAt(actual, actual.scale()) * powerOfTen(expected.scale) ==
           expected.coefficient * powerOfTen(actual.scale());
}

inline std::string describe(const Decimal& d) {
    return d.toString() + " (" + (d.isNegative() ? "-" : "+") + toBig(d.coefficient()).str() +
           " scale " + std::to_string(d.scale()) + ")";
}

inline std::string describe(const ExpectedDecimal& e) {
    return e.coefficient.str() + " scale " + std::to_string(e.scale);
}

} // namespace numbers::test
