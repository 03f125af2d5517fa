/*
 * Checks decimal arithmetic, conversion, comparison and text against literal expected results.
 * Most tests turn text into a Decimal through dec(), run one operation and compare the text of the
 * result, so reading and writing are exercised along with the arithmetic. The written form has no
 * trailing zeros, so these comparisons are about value and not about scale. Failures are checked
 * by error type, or by the full message where the operation has to be named. The tests share no
 * state and can run in any order.
 */
#include "numbers/decimal.h"
#include "numbers/number_error.h"
#include "numbers/number_text.h"
#include "support/failure_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <string>

namespace numbers {
namespace {

// Reads with a point as the separator. Operands are text because a double literal could not hold
// 28 or 29 digits.
Decimal dec(const char* text) {
    return readFieldDecimal(text, ".");
}

// Takes the expression as a function so that it is evaluated inside the helper and not before the
// call, where its error would escape.
std::string errorOf(const std::function<void()>& action) {
    return tx9test::messageOf<NumberError>(action);
}

struct OperationCase {
    const char* a;
    char operation;
    const char* b;
    const char* expected;
};

Decimal apply(const OperationCase& c) {
    const Decimal a = dec(c.a);
    const Decimal b = dec(c.b);
    switch (c.operation) {
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '*':
        return a * b;
    // Each character other than +, - and * means division, so a new operation needs its own case
    // above.
    default:
        return a / b;
    }
}

// Results have to match digit for digit, since the comparison is on text without tolerance.
TEST(Decimal, ComputesTheExpectedDigits) {
    // How many places survive depends on the size of the coefficient. 10 / 3 keeps 28 places
    // because 33333333333333333333333333333 is still below 2^96, while the maximum divided by 10
    // needs its whole coefficient at scale 1. In the halfway cases the even neighbour wins: 1.5
    // units of the last place become 2, 2.5 also become 2, and 3.5 become 4.
    const OperationCase cases[] = {
        {"1", '/', "3", "0.3333333333333333333333333333"},
        {"10", '/', "3", "3.3333333333333333333333333333"},
        {"2", '/', "3", "0.6666666666666666666666666667"},
        {"-2", '/', "3", "-0.6666666666666666666666666667"},
        {"1200", '/', "100", "12"},
        {"50", '/', "10", "5"},
        {"1", '/', "8", "0.125"},
        {"12.34", '*', "5", "61.7"},
        {"0.1", '+', "0.2", "0.3"},
        {"0.000125", '*', "900", "0.1125"},
        {"2.5", '-', "2.50", "0"},
        {"-0.5", '+', "0.5", "0"},
        {"-3", '*', "-4", "12"},
        {"0", '/', "-7", "0"},
        // Exact but beyond scale 28 at first: trailing zeros go without rounding.
        {"0.0000000000000000000000000010", '*', "0.5", "0.0000000000000000000000000005"},
        // 28 + 28 digits: the product rounds to scale 28, half to even.
        {"0.0000000000000000000000000015", '*', "0.1", "0.0000000000000000000000000002"},
        {"0.0000000000000000000000000025", '*', "0.1", "0.0000000000000000000000000002"},
        {"0.0000000000000000000000000035", '*', "0.1", "0.0000000000000000000000000004"},
        {"0.0000000000000000000000000001", '*', "0.0000000000000000000000000001", "0"},
        // The largest coefficient: 29 digits of 1/3 do not fit at scale 28 above 7.9.
        {"79228162514264337593543950335", '/', "1", "79228162514264337593543950335"},
        {"8", '/', "3", "2.6666666666666666666666666667"},
        {"7", '/', "3", "2.3333333333333333333333333333"},
        {"79228162514264337593543950335", '/', "10", "7922816251426433759354395033.5"},
        {"79228162514264337593543950335", '*', "0.1", "7922816251426433759354395033.5"},
        // Half of an odd maximum: the coefficient rounds to even at scale 0 when it must.
        {"79228162514264337593543950335", '+', "-0.5", "79228162514264337593543950334"},
        {"79228162514264337593543950334", '+', "0.5", "79228162514264337593543950334"},
        {"79228162514264337593543950334", '+', "0.50000000000000000000000001",
         "79228162514264337593543950335"},
        // The report's chain: I = 0.000125, first torque and output power of the worked example.
        {"0.0002356194490500", '/', "60", "0.0000039269908175"},
        {"11.7809724525", '*', "900", "10602.87520725"},
    };
    for (const OperationCase& c : cases)
        EXPECT_EQ(apply(c).toString(), c.expected) << c.a << ' ' << c.operation << ' ' << c.b;
}

// The message has to name the operation that was called, and the operands sit as close to the
// limit as possible on either side of it.
TEST(Decimal, NamesTheOperationThatOverflows) {
    const Decimal max = Decimal::fromParts(false, Decimal::kMaxCoefficient, 0);
    const Decimal one = Decimal::fromInteger(1);
    const Decimal half = dec("0.5");
    EXPECT_EQ(errorOf([&] { (void)(max + one); }), "overflow in decimal addition");
    // The exact sum ends in 335.5; the tie goes to the even 336, which is 2^96 and no longer fits.
    EXPECT_EQ(errorOf([&] { (void)(max + half); }), "overflow in decimal addition");
    EXPECT_EQ(errorOf([&] { (void)(-max - one); }), "overflow in decimal subtraction");
    EXPECT_EQ(errorOf([&] { (void)(max * dec("1.0000000000000000000000000001")); }),
              "overflow in decimal multiplication");
    EXPECT_EQ(errorOf([&] { (void)(max / half); }), "overflow in decimal division");
    // The quotient is 8 * 10^28, just over the maximum of about 7.92 * 10^28.
    EXPECT_EQ(errorOf([&] { (void)(dec("8") / dec("0.0000000000000000000000000001")); }),
              "overflow in decimal division");
    // Quotients just below 2^96 that round up to it at scale 0.
    EXPECT_EQ(errorOf([&] { (void)(dec("79227370232639194950168014896") / dec("0.99999")); }),
              "overflow in decimal division");
    // The same with a smaller gap: here the quotient is about 0.05 short of 2^96.
    EXPECT_EQ(errorOf([&] { (void)(dec("79228083286101823329206356792") / dec("0.999999")); }),
              "overflow in decimal division");
    EXPECT_EQ(errorOf([&] { (void)(one / Decimal()); }), "division by zero in decimal division");
    // Zero divided by zero is an error too, also when the divisor is written with decimal places.
    EXPECT_EQ(errorOf([&] { (void)(Decimal() / dec("0.000")); }),
              "division by zero in decimal division");
    // Just inside the range.
    EXPECT_EQ((max + dec("0.4")).toString(), "79228162514264337593543950335");
    // The final 1 of the factor lies beyond 28 places, so reading already rounds the factor to 1
    // and the maximum stays as it is.
    EXPECT_EQ((max * dec("1.00000000000000000000000000001")).toString(),
              "79228162514264337593543950335");
}

// The coefficient may go up to the maximum and the scale from 0 to 28, both limits at once. Each
// refused call is just one step outside.
TEST(Decimal, AcceptsOnlyPartsInRange) {
    EXPECT_EQ(Decimal::fromParts(true, 1234, 2).toString(), "-12.34");
    EXPECT_EQ(Decimal::fromParts(false, Decimal::kMaxCoefficient, 28).toString(),
              "7.9228162514264337593543950335");
    EXPECT_THROW(Decimal::fromParts(false, Decimal::kMaxCoefficient + 1, 0), NumberError);
    EXPECT_THROW(Decimal::fromParts(false, 1, 29), NumberError);
    EXPECT_THROW(Decimal::fromParts(false, 1, -1), NumberError);
}

TEST(Decimal, ConvertsIntegersExactly) {
    EXPECT_EQ(Decimal::fromInteger(0).toString(), "0");
    EXPECT_EQ(Decimal::fromInteger(-20).toString(), "-20");
    // The smallest 64-bit integer has no positive counterpart in its own type, so a conversion
    // that negates it before widening would overflow.
    EXPECT_EQ(Decimal::fromInteger(std::numeric_limits<std::int64_t>::min()).toString(),
              "-9223372036854775808");
    EXPECT_EQ(Decimal::fromInteger(std::numeric_limits<std::int64_t>::max()).toString(),
              "9223372036854775807");
}

// Two roundings follow each other: first to 15 significant digits, then to 28 places.
// 123456789012345678 becomes 123456789012346 * 10^3. 2.5e-28 has no exact double, but its 15
// digits make it an exact half, which goes to the even 2; in the same way 5e-29 goes to 0 and
// 6e-29 to 1.
TEST(Decimal, ConvertsDoublesByFifteenSignificantDigits) {
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {0.02, "0.02"},
        {3.141592654, "3.141592654"},
        {1.0 / 3.0, "0.333333333333333"},
        {2.0 / 3.0, "0.666666666666667"},
        {12.34 * 5, "61.7"},
        {0.1 + 0.2, "0.3"},
        {-7.5, "-7.5"},
        {123456789012345678.0, "123456789012346000"},
        {1e28, "10000000000000000000000000000"},
        {7.9e28, "79000000000000000000000000000"},
        {1e-28, "0.0000000000000000000000000001"},
        {1.5e-28, "0.0000000000000000000000000002"},
        {2.5e-28, "0.0000000000000000000000000002"},
        {1.23456789012345e-20, "0.0000000000000000000123456789"},
        {4e-29, "0"},
        {5e-29, "0"},
        {6e-29, "0.0000000000000000000000000001"},
        {1e-300, "0"},
        {-1e-300, "0"},
        {-0.0, "0"},
    };
    for (const auto& c : cases) {
        const Decimal d = Decimal::fromDouble(c.value);
        EXPECT_EQ(d.toString(), c.expected) << c.value;
        // Small negative values round to zero and must lose their sign on the way.
        EXPECT_FALSE(d.isZero() && d.isNegative()) << c.value;
    }
}

// 8e28 is just over the largest decimal, about 7.92e28, in either direction. Values too small for
// a decimal are not refused; they become zero.
TEST(Decimal, RefusesDoublesWithoutADecimal) {
    for (const double value :
         {8e28, -8e28, 1e300, std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(Decimal::fromDouble(value), NumberError) << value;
}

// Builds the values from parts because the coefficient and scale are then given directly: 250 at
// scale 2 is written 2.5. Only zeros after the point may go, so 1200 at scale 0 keeps both of its
// zeros.
TEST(Decimal, WritesAllDigitsWithoutTrailingZerosOrExponent) {
    const struct {
        bool negative;
        Uint128 coefficient;
        int scale;
        const char* expected;
    } cases[] = {
        {false, 0, 0, "0"},
        {false, 0, 5, "0"},
        {true, 0, 3, "0"},
        {false, 250, 2, "2.5"},
        {false, 100, 2, "1"},
        {true, 5, 1, "-0.5"},
        {false, 1, 28, "0.0000000000000000000000000001"},
        {true, 1200, 0, "-1200"},
        {false, Decimal::kMaxCoefficient, 0, "79228162514264337593543950335"},
        {false, Decimal::kMaxCoefficient, 14, "792281625142643.37593543950335"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Decimal::fromParts(c.negative, c.coefficient, c.scale).toString(), c.expected);
}

// The result has to equal strtod's bit for bit. 9007199254740993 is 2^53 + 1, halfway between two
// doubles, and the long fractions would show an error from rounding the coefficient and the
// quotient separately.
TEST(Decimal, GivesTheNearestDouble) {
    for (const char* text :
         {"0.1", "12.34", "-7.5", "0.3333333333333333333333333333", "79228162514264337593543950335",
          "0.0000000000000000000000000001", "9007199254740993", "5526.8143807005957237876140119"})
        EXPECT_EQ(dec(text).toDouble(), std::strtod(text, nullptr)) << text;
}

// Zero can come out of negation, parts, a sum, a product or a quotient, and each of these has to
// drop the sign. The last two lines make sure that negation still works on other values.
TEST(Decimal, HasNoNegativeZero) {
    EXPECT_FALSE((-Decimal()).isNegative());
    EXPECT_FALSE(Decimal::fromParts(true, 0, 4).isNegative());
    EXPECT_FALSE((dec("-1.5") + dec("1.50")).isNegative());
    EXPECT_FALSE((dec("-0") * dec("-3")).isNegative());
    EXPECT_FALSE((dec("0") / dec("-3")).isNegative());
    EXPECT_TRUE((-dec("2")).isNegative());
    EXPECT_FALSE((-dec("-2")).isNegative());
}

// Coefficients alone do not decide: the largest one at scale 0 and at scale 28 are the same
// integer but different values. Bringing that pair to one scale takes about 7.9 * 10^56, more than
// 128 bits can hold.
TEST(Decimal, ComparesByValueAtAnyScale) {
    const struct {
        const char* a;
        const char* b;
        std::strong_ordering expected;
    } cases[] = {
        {"2.5", "2.50", std::strong_ordering::equal},
        {"0", "-0.000", std::strong_ordering::equal},
        {"-0.1", "0.1", std::strong_ordering::less},
        {"-2", "-10", std::strong_ordering::greater},
        {"1", "0.9999999999999999999999999999", std::strong_ordering::greater},
        {"79228162514264337593543950335", "7.9228162514264337593543950335",
         std::strong_ordering::greater},
        {"0.0000000000000000000000000001", "0", std::strong_ordering::greater},
        {"-0.0000000000000000000000000001", "0", std::strong_ordering::less},
        {"100", "100.0000000000000000000000001", std::strong_ordering::less},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dec(c.a) <=> dec(c.b), c.expected) << c.a << " <=> " << c.b;
        // 0 <=> expected turns less into greater and back, so swapped operands have to give the
        // mirrored answer.
        EXPECT_EQ(dec(c.b) <=> dec(c.a), 0 <=> c.expected) << c.b << " <=> " << c.a;
        EXPECT_EQ(dec(c.a) == dec(c.b), c.expected == 0) << c.a << " == " << c.b;
    }
}

// fromDigits takes the sign, the integer digits and the fraction digits separately, and rounds
// half to even at the last place that fits.
TEST(Decimal, ReadsDigitsWithRoundingBeyondTwentyEightPlaces) {
    EXPECT_EQ(Decimal::fromDigits(false, "0012", "3400").toString(), "12.34");
    EXPECT_EQ(Decimal::fromDigits(false, "", "00000000000000000000000000015").toString(),
              "0.0000000000000000000000000002");
    // A 5 in the first dropped place is a tie only if nothing but zeros follows. The distant 1
    // makes this more than half, so 2.5 units become 3 and not 2.
    EXPECT_EQ(
        Decimal::fromDigits(false, "", "000000000000000000000000000250000000000001").toString(),
        "0.0000000000000000000000000003");
    // Just under half a unit rounds to zero, and the minus sign goes with it.
    EXPECT_EQ(Decimal::fromDigits(true, "", "000000000000000000000000000049999").toString(), "0");
    EXPECT_EQ(Decimal::fromDigits(false, "1", "33333333333333333333333333333333").toString(),
              "1.3333333333333333333333333333");
    // The carry runs through all the nines and adds a digit before the point.
    EXPECT_EQ(Decimal::fromDigits(false, "9", "99999999999999999999999999999").toString(), "10");
    // Zeros in front and at the end add no value, so the sheer number of digits must not count as
    // overflow.
    EXPECT_EQ(
        Decimal::fromDigits(false, std::string(400, '0') + "7", std::string(400, '0')).toString(),
        "7");
    // 2^96 itself, the first integer that does not fit.
    EXPECT_THROW(Decimal::fromDigits(false, "79228162514264337593543950336", ""), NumberError);
    EXPECT_THROW(Decimal::fromDigits(false, "1" + std::string(40, '0'), ""), NumberError);
    // Only digits are accepted. A sign inside the text is refused as well, since it belongs in the
    // first argument.
    EXPECT_THROW(Decimal::fromDigits(false, "1x", ""), NumberError);
    EXPECT_THROW(Decimal::fromDigits(false, "", "-1"), NumberError);
}

} // namespace
} // namespace numbers
