#include "numbers/significant_digits.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace numbers {
namespace {

// The 15-digit rounding as the standard library's correctly rounded conversion gives it
// ("d.dddddddddddddde+XX"), taken apart the same way.
SignificantDigits byConversion(double value) {
    SignificantDigits expected;
    if (value == 0.0)
        return expected;
    expected.negative = value < 0.0;
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, std::fabs(value),
                                       std::chars_format::scientific, 14);
    const char* p = text;
    int count = 0;
    for (; *p != 'e'; ++p) {
        if (*p == '.')
            continue;
        expected.digits = expected.digits * 10 + static_cast<std::uint64_t>(*p - '0');
        ++count;
    }
    int exponent = 0;
    ++p;
    if (*p == '+')
        ++p;
    std::from_chars(p, written.ptr, exponent);
    expected.exponent = exponent - (count - 1);
    while (expected.digits % 10 == 0) {
        expected.digits /= 10;
        ++expected.exponent;
    }
    return expected;
}

::testing::AssertionResult roundsAsTheConversion(double value) {
    const SignificantDigits expected = byConversion(value);
    const SignificantDigits actual = roundToSignificantDigits(value);
    if (actual.negative == expected.negative && actual.digits == expected.digits &&
        actual.exponent == expected.exponent)
        return ::testing::AssertionSuccess();
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g", value);
    return ::testing::AssertionFailure()
           << shown << ": " << actual.digits << "e" << actual.exponent << " instead of "
           << expected.digits << "e" << expected.exponent;
}

TEST(SignificantDigits, RoundsTiesAndEdgesLikeTheCorrectlyRoundedConversion) {
    const double cases[] = {
        // Exact halves at the 16th digit go to the even neighbour.
        123456789012345.5, 123456789012344.5, 999999999999999.5, 100000000000000.5,
        // Just below a power of ten, where rounding carries into a new digit.
        999999999999999.4, 999999999999999.6, 0.99999999999999994, 9.9999999999999995e-7,
        // Either side of where the rounding in integers takes over from the conversion.
        1e-7, std::nextafter(1e-7, 0.0), std::nextafter(1e-7, 1.0), 1e15, std::nextafter(1e15, 0.0),
        1e-8, 1e16,
        // The run's values and the results computed from them.
        0.02, 12.6, 45.6, 12.34 * 45.6, 0.1 + 0.2, 1.0 / 3.0, 2.0 / 3.0, 3.141592654,
        std::ldexp(1.0, -20), std::ldexp(1.0, -24), std::ldexp(1.0, 49) + 0.5, -0.02, -1.0 / 3.0,
        5e-324, std::numeric_limits<double>::min(), std::numeric_limits<double>::max()};
    for (const double value : cases)
        EXPECT_TRUE(roundsAsTheConversion(value));
}

TEST(SignificantDigits, RoundsEveryDecadeLikeTheCorrectlyRoundedConversion) {
    std::mt19937_64 random(20261222);
    int failures = 0;
    for (int decade = -12; decade <= 20 && failures < 10; ++decade) {
        for (int i = 0; i < 5000 && failures < 10; ++i) {
            // Random significands across the decade, and short decimals with float noise.
            const double unit = std::uniform_real_distribution<double>(1.0, 10.0)(random);
            double value = unit * std::pow(10.0, decade);
            if (i % 2 == 1)
                value = static_cast<double>(random() % 100000) / 100.0 *
                        (static_cast<double>(random() % 100000) / 1000.0);
            if (i % 7 == 0)
                value = -value;
            if (!roundsAsTheConversion(value)) {
                ++failures;
                ADD_FAILURE() << roundsAsTheConversion(value).message();
            }
        }
    }
}

} // namespace
} // namespace numbers
