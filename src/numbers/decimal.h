#pragma once

#include "numbers/uint128.h"

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

namespace numbers {

// The exact decimal kind: a sign, an unsigned 96-bit coefficient and a scale from 0 to 28. The
// value is coefficient / 10^scale with the sign.
//
// Addition, subtraction and multiplication are exact when the result fits. Every other result,
// and every quotient, is rounded to the nearest value with a 96-bit coefficient and a scale of at
// most 28, at the largest scale at which the coefficient still fits (1 / 3 is
// 0.3333333333333333333333333333, 10 / 3 is 3.3333333333333333333333333333). Exact halves round
// to the even neighbour. A result too large for 96 bits at scale 0, and a division by zero, throw
// NumberError naming the operation; nothing ever falls back to floating point.
//
// The scale of a result is not canonical (2.50 and 2.5 are both possible); every comparison is by
// value, and the texts drop trailing zeros.
class Decimal {
public:
    static constexpr int kMaxScale = 28;
    static constexpr Uint128 kMaxCoefficient = (Uint128(1) << 96) - 1;

    constexpr Decimal() = default;

    // From the parts; throws NumberError when the coefficient needs more than 96 bits or the
    // scale lies outside 0 to 28.
    static Decimal fromParts(bool negative, Uint128 coefficient, int scale);
    static Decimal fromInteger(std::int64_t value);
    // The double rounded to 15 significant digits (the double nearest 0.02 becomes exactly 0.02).
    // Digits beyond scale 28 are rounded away; NaN, infinities and magnitudes beyond the range
    // throw NumberError.
    static Decimal fromDouble(double value);
    // The value integerDigits.fractionDigits (ASCII digits only, either part may be empty), as
    // read from a text: more than 28 fraction digits are rounded, half to even, and fewer are
    // kept when the coefficient would not fit otherwise. Throws NumberError for a character that
    // is no digit and for an integer part beyond the range.
    static Decimal fromDigits(bool negative, std::string_view integerDigits,
                              std::string_view fractionDigits);

    bool isNegative() const { return m_negative; }
    Uint128 coefficient() const { return m_coefficient; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_coefficient == 0; }

    // The nearest double.
    double toDouble() const;

    // All digits, "." as the point, trailing zeros after it dropped, "-" for a negative value,
    // a 0 before the point for magnitudes below 1; never an exponent.
    std::string toString() const;
    // The same text appended to out, with `point` written in place of the "." (a field's
    // separator); for writers that build a whole line in one buffer.
    void appendString(std::string& out, std::string_view point = ".") const;

    Decimal operator-() const;

    friend Decimal operator+(const Decimal& a, const Decimal& b);
    friend Decimal operator-(const Decimal& a, const Decimal& b);
    friend Decimal operator*(const Decimal& a, const Decimal& b);
    friend Decimal operator/(const Decimal& a, const Decimal& b);

    friend bool operator==(const Decimal& a, const Decimal& b);
    friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);

private:
    constexpr Decimal(bool negative, Uint128 coefficient, int scale)
        : m_coefficient(coefficient), m_scale(static_cast<std::uint8_t>(scale)),
          m_negative(negative && coefficient != 0) {}

    Uint128 m_coefficient = 0;
    std::uint8_t m_scale = 0;
    bool m_negative = false;
};

} // namespace numbers
