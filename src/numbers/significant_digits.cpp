#include "numbers/significant_digits.h"

#include "numbers/powers_of_ten.h"
#include "numbers/uint128.h"

#include <bit>
#include <charconv>
#include <limits>

namespace numbers {

namespace {
constexpr int kSignificantDigits = 15;

// The digits before the exponent of a scientific text.
int mantissaDigits(const char* begin, const char* end) {
    int n = 0;
    for (const char* p = begin; p < end && *p != 'e'; ++p)
        n += *p >= '0' && *p <= '9';
    return n;
}

// The inverse of an odd number modulo 2^64 (Newton's iteration, each step doubling the bits).
constexpr std::uint64_t inverseOf(std::uint64_t odd) {
    std::uint64_t inverse = odd;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - odd * inverse;
    return inverse;
}

constexpr std::uint64_t powerOf(std::uint64_t base, int exponent) {
    std::uint64_t power = 1;
    for (int i = 0; i < exponent; ++i)
        power *= base;
    return power;
}

// Divides digits by 10^K when that leaves no remainder, with one multiplication: digits =
// 10^K * q exactly when digits * 5^-K (modulo 2^64) is 2^K * q, which the rotation turns into q;
// for any other digits the rotated product lies above the largest possible q.
template <int K> bool divideByPowerOfTen(std::uint64_t& digits) {
    constexpr std::uint64_t kInverse = inverseOf(powerOf(5, K));
    constexpr std::uint64_t kLargest = ~std::uint64_t(0) / powerOf(10, K);
    const std::uint64_t quotient = std::rotr(digits * kInverse, K);
    if (quotient > kLargest)
        return false;
    digits = quotient;
    return true;
}

// Takes the trailing zeros off digits (not 0) into the exponent, eight, four, two and one at a
// time.
void dropTrailingZeros(std::uint64_t& digits, int& exponent) {
    while (divideByPowerOfTen<8>(digits))
        exponent += 8;
    if (divideByPowerOfTen<4>(digits))
        exponent += 4;
    if (divideByPowerOfTen<2>(digits))
        exponent += 2;
    if (divideByPowerOfTen<1>(digits))
        exponent += 1;
}

constexpr std::uint64_t kFifteenDigits = 1000000000000000ull; // 10^15

// The rounding in integers, for a normal magnitude from 1e-7 to below 1e15: the double is
// m / 2^s exactly, so m * 10^k / 2^s (at most 2^53 * 10^22, below 2^128) rounded half to even
// gives the 15 digits, with nothing lost on the way. k comes from the binary exponent:
// floor(e2 * log10(2)) is floor(log10(magnitude)) or one less, and the one-less case shows as a
// 16-digit result and is taken again one power lower.
SignificantDigits roundInIntegers(bool negative, double magnitude) {
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    const std::uint64_t m = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int e2 = biased - 1023;
    const int shift = 1075 - biased; // magnitude = m / 2^shift, shift from 3 to 76 here
    // floor(e2 * log10(2)); >> of a negative value rounds down.
    int k = kSignificantDigits - 1 - ((e2 * 78913) >> 18);
    Uint128 scaled = Uint128(m) * kPowersOfTen[static_cast<std::size_t>(k)];
    auto digits = static_cast<std::uint64_t>(scaled >> shift);
    if (digits >= kFifteenDigits) {
        --k;
        scaled = Uint128(m) * kPowersOfTen[static_cast<std::size_t>(k)];
        digits = static_cast<std::uint64_t>(scaled >> shift);
    }
    const Uint128 below = scaled & ((Uint128(1) << shift) - 1);
    const Uint128 half = Uint128(1) << (shift - 1);
    if (below > half || (below == half && (digits & 1) != 0))
        ++digits;
    SignificantDigits result;
    result.negative = negative;
    result.exponent = -k;
    dropTrailingZeros(digits, result.exponent);
    result.digits = digits;
    return result;
}
} // namespace

SignificantDigits roundToSignificantDigits(double value) {
    SignificantDigits result;
    if (value == 0.0)
        return result;
    result.negative = value < 0.0;
    const double magnitude = result.negative ? -value : value;
    if (magnitude < 1e15 &&
        magnitude == static_cast<double>(static_cast<std::uint64_t>(magnitude))) {
        // A whole number of at most 15 digits is its own rounding: speeds, counts, constants.
        result.digits = static_cast<std::uint64_t>(magnitude);
        dropTrailingZeros(result.digits, result.exponent);
        return result;
    }
    if (magnitude >= 1e-7 && magnitude < 1e15)
        return roundInIntegers(result.negative, magnitude);
    // Elsewhere, "d.ddde+XX": to_chars is correctly rounded and ignores the C locale, which the
    // window's toolkit sets to the user's (a "," there must never reach a run file).
    //
    // The shortest text that reads back as the same double comes first, because it is fast and
    // usually short: when it has at most 15 digits it is the 15-digit rounding as well (the
    // double lies within half an ulp of it, and half an ulp is less than half a unit of the 15th
    // digit). Only a longer one needs the slower rounding at a fixed precision, and so does a
    // subnormal double, whose ulp is far coarser.
    char text[64];
    auto written =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    if (magnitude < std::numeric_limits<double>::min() ||
        mantissaDigits(text, written.ptr) > kSignificantDigits)
        written = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific,
                                kSignificantDigits - 1);

    const char* p = text;
    std::uint64_t digits = 0;
    int count = 0;
    for (; p < written.ptr && *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        digits = digits * 10 + static_cast<std::uint64_t>(*p - '0');
        ++count;
    }
    int exponent = 0;
    if (p < written.ptr && *p == 'e') {
        ++p;
        const bool negativeExponent = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        std::from_chars(p, written.ptr, exponent);
        if (negativeExponent)
            exponent = -exponent;
    }
    exponent -= count - 1;
    dropTrailingZeros(digits, exponent);
    result.digits = digits;
    result.exponent = exponent;
    return result;
}

} // namespace numbers
