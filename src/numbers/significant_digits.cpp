#include "numbers/significant_digits.h"

#include <charconv>

namespace numbers {

namespace {
constexpr int kSignificantDigits = 15;
}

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
    // "d.dddddddddddddde+XX": to_chars is correctly rounded and ignores the C locale, which the
    // window's toolkit sets to the user's (a "," there must never reach a run file).
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, magnitude,
                                       std::chars_format::scientific, kSignificantDigits - 1);
    const char* p = text;
    std::uint64_t digits = static_cast<std::uint64_t>(*p++ - '0');
    if (*p == '.')
        ++p;
    while (*p >= '0' && *p <= '9')
        digits = digits * 10 + static_cast<std::uint64_t>(*p++ - '0');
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
    exponent -= kSignificantDigits - 1;
    while (digits % 10 == 0) {
        digits /= 10;
        ++exponent;
    }
    result.digits = digits;
    result.exponent = exponent;
    return result;
}

} // namespace numbers
