#include "numbers/significant_digits.h"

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
        while (result.digits % 10 == 0) {
            result.digits /= 10;
            ++result.exponent;
        }
        return result;
    }
    // "d.ddde+XX": to_chars is correctly rounded and ignores the C locale, which the window's
    // toolkit sets to the user's (a "," there must never reach a run file).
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
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    result.digits = digits;
    result.exponent = exponent;
    return result;
}

} // namespace numbers
