/*
 * Checks the text form of numbers in both directions: fieldText and readFieldReal or
 * readFieldDecimal work with a given decimal separator, fileText and readFileReal with a point.
 * Tables fix the digits written and the texts accepted or refused, and the random tests compare
 * against the standard library's conversions. A double is written by fifteen significant digits,
 * so reading its text back gives the double nearest to those digits, which need not be the one
 * written. Text that is no number, or is out of range, ends in a NumberError.
 */
#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace numbers {
namespace {

Decimal dec(const char* text) {
    return readFieldDecimal(text, ".");
}

// Digits after the fifteenth are rounded away and filled with zeros up to the point:
// 123456789012345678 becomes 123456789012346 followed by 000. The same rounding hides the noise of
// 0.1 + 0.2, and it can carry into a new digit, as 999999999999999.6 does. A negative zero loses
// its sign.
TEST(FieldText, WritesDoublesByFifteenSignificantDigits) {
    const struct {
        double value;
        const char* point;
        const char* comma;
    } cases[] = {
        {12.34, "12.34", "12,34"},
        {1.5, "1.5", "1,5"},
        {0.5, "0.5", "0,5"},
        {0.02, "0.02", "0,02"},
        {-7.5, "-7.5", "-7,5"},
        {-0.25, "-0.25", "-0,25"},
        {0.0, "0", "0"},
        {-0.0, "0", "0"},
        {20.0, "20", "20"},
        {1e20, "100000000000000000000", "100000000000000000000"},
        {1e-7, "0.0000001", "0,0000001"},
        {1.0 / 3.0, "0.333333333333333", "0,333333333333333"},
        {0.1 + 0.2, "0.3", "0,3"},
        {12.34 * 5, "61.7", "61,7"},
        {123456789012345678.0, "123456789012346000", "123456789012346000"},
        {999999999999999.0, "999999999999999", "999999999999999"},
        {1e15, "1000000000000000", "1000000000000000"},
        {1000000000000001.0, "1000000000000000", "1000000000000000"},
        {9007199254740993.0, "9007199254740990", "9007199254740990"},
        {999999999999999.4, "999999999999999", "999999999999999"},
        {999999999999999.6, "1000000000000000", "1000000000000000"},
        {std::numeric_limits<double>::denorm_min(),
         "0.00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000494065645841247",
         nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileText(Real(c.value)), c.point) << c.value;
        EXPECT_EQ(fieldText(Real(c.value), "."), c.point) << c.value;
        // The smallest double has its long text spelled out with a point only; a null comma text
        // skips the second form.
        if (c.comma) {
            EXPECT_EQ(fieldText(Real(c.value), ","), c.comma) << c.value;
        }
    }
}

TEST(FieldText, WritesEveryDoubleWithoutExponentOrGrouping) {
    const double max = std::numeric_limits<double>::max();
    const std::string text = fileText(Real(max));
    EXPECT_EQ(text.size(), 309u);
    // The largest double, about 1.7976931348623157e308, keeps the fifteen digits 179769313486232;
    // the sixteenth character is already a filling zero.
    EXPECT_EQ(text.substr(0, 16), "1797693134862320");
    EXPECT_EQ(text.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(fileText(Real(-max))[0], '-');
}

// Values without digits are written as words instead of throwing.
TEST(FieldText, WritesSomethingSaneForValuesWithoutDigits) {
    EXPECT_EQ(fileText(Real(std::numeric_limits<double>::quiet_NaN())), "NaN");
    EXPECT_EQ(fileText(Real(std::numeric_limits<double>::infinity())), "Infinity");
    EXPECT_EQ(fileText(Real(-std::numeric_limits<double>::infinity())), "-Infinity");
}

TEST(FieldText, WritesWholeNumbersAsDigits) {
    EXPECT_EQ(fileText(Whole(0)), "0");
    EXPECT_EQ(fileText(Whole(100)), "100");
    EXPECT_EQ(fieldText(Whole(20), ","), "20");
    EXPECT_EQ(fieldText(Whole(-1000), ","), "-1000");
}

// Decimals are not cut to fifteen digits: 10 / 3 shows 28 places. Zeros at the end of the fraction
// are dropped, so 12.34 * 5 = 61.70 is written 61.7, and -0.000 becomes a plain 0.
TEST(FieldText, WritesDecimalsWithAllDigits) {
    const struct {
        Decimal value;
        const char* point;
        const char* comma;
    } cases[] = {
        {dec("1200") / dec("100"), "12", "12"},
        {dec("50") / dec("10"), "5", "5"},
        {dec("10") / dec("3"), "3.3333333333333333333333333333", "3,3333333333333333333333333333"},
        {dec("-7.5"), "-7.5", "-7,5"},
        {dec("12.34") * Whole(5), "61.7", "61,7"},
        {dec("0.5"), "0.5", "0,5"},
        {dec("-0.000"), "0", "0"},
        {dec("5526.8143807005957237876140119"), "5526.8143807005957237876140119",
         "5526,8143807005957237876140119"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileText(c.value), c.point);
        EXPECT_EQ(fieldText(c.value, ","), c.comma);
    }
}

TEST(FieldText, WritesANumberByTheKindItHolds) {
    EXPECT_EQ(fieldText(Number(Whole(0)), ","), "0");
    EXPECT_EQ(fieldText(Number(Real(12.34)), ","), "12,34");
    EXPECT_EQ(fieldText(Number(dec("0.125")), ","), "0,125");
    EXPECT_EQ(fileText(Number(dec("0.125"))), "0.125");
}

// The separator is a string and may take several bytes in UTF-8. The expected literals are split
// before the 5 because a hex escape takes in all hex digits that follow it, and \xB75 would be a
// single escape.
TEST(FieldText, UsesWhateverSeparatorItIsGiven) {
    EXPECT_EQ(fieldText(Real(12.5), "\xC2\xB7"), "12\xC2\xB7"
                                                 "5");
    EXPECT_EQ(fieldText(dec("0.5"), "\xD9\xAB"), "0\xD9\xAB"
                                                 "5");
}

// One text to read with its separator. NaN marks a text to be refused; it compares unequal to
// itself, so the test has to ask std::isnan.
struct ReadCase {
    const char* text;
    const char* separator;
    double expected; // NaN: no number
};

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// Spaces and tabs around the number are skipped, but a line break is not. One side of the
// separator may be empty, not both, and a sign must stand directly before the number. Grouping,
// exponents, hexadecimal digits, words and units are refused, so 1,000 fails with a point as
// separator instead of being read as 1 or 1000.
const ReadCase kReadCases[] = {
    {"20", ".", 20},
    {" 20 ", ".", 20},
    {"\t-1.5\t", ".", -1.5},
    {"+3", ".", 3},
    {"5.", ".", 5},
    {".5", ".", 0.5},
    {"-.5", ".", -0.5},
    {"0.02", ".", 0.02},
    {"007.50", ".", 7.5},
    {"12,5", ",", 12.5},
    {"12,34", ",", 12.34},
    {",5", ",", 0.5},
    {"12\xC2\xB7"
     "5",
     "\xC2\xB7", 12.5},
    {"12.5", ",", kNoNumber},
    {"12,5", ".", kNoNumber},
    {" ", ".", kNoNumber},
    {"", ".", kNoNumber},
    {"\t", ".", kNoNumber},
    {"abc", ".", kNoNumber},
    {"1.2.3", ".", kNoNumber},
    {"--1", ".", kNoNumber},
    {"+-1", ".", kNoNumber},
    {"- 1", ".", kNoNumber},
    {"1 2", ".", kNoNumber},
    {"1-", ".", kNoNumber},
    {"+", ".", kNoNumber},
    {"-", ".", kNoNumber},
    {".", ".", kNoNumber},
    {"-.", ".", kNoNumber},
    {"1e5", ".", kNoNumber},
    {"1,000", ".", kNoNumber},
    {"1.000,5", ",", kNoNumber},
    {"0x10", ".", kNoNumber},
    {"inf", ".", kNoNumber},
    {"nan", ".", kNoNumber},
    {"1.5V", ".", kNoNumber},
    {"\n5", ".", kNoNumber},
    {"5\r", ".", kNoNumber},
};

TEST(ReadFieldText, ReadsNumbersAndRefusesEverythingElse) {
    for (const ReadCase& c : kReadCases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\" with \"" + c.separator + "\"");
        if (std::isnan(c.expected)) {
            EXPECT_THROW(readFieldReal(c.text, c.separator), NumberError);
            EXPECT_THROW(readFieldDecimal(c.text, c.separator), NumberError);
        } else {
            EXPECT_EQ(readFieldReal(c.text, c.separator).value(), c.expected);
            // The expected values have few digits, so fromDouble gives the same decimal as the
            // text, with none of the double's own error.
            EXPECT_EQ(readFieldDecimal(c.text, c.separator), Decimal::fromDouble(c.expected));
        }
    }
}

TEST(ReadFieldText, QuotesTheTextThatIsNoNumber) {
    try {
        readFieldReal("abc", ".");
        // Reached only if the call above did not throw; without it a missing error would pass
        // unnoticed.
        FAIL() << "no error";
    } catch (const NumberError& e) {
        EXPECT_STREQ(e.what(), "\"abc\" is not a number");
    }
    try {
        readFieldDecimal(" ", ",");
        FAIL() << "no error";
    } catch (const NumberError& e) {
        EXPECT_STREQ(e.what(), "\" \" is not a number");
    }
    try {
        // This text is a well-formed number but lies above the largest decimal,
        // 79228162514264337593543950335. The message has to quote it; the rest of the wording is
        // left open.
        readFieldDecimal("100000000000000000000000000000", ".");
        FAIL() << "no error";
    } catch (const NumberError& e) {
        EXPECT_NE(std::string(e.what()).find("\"100000000000000000000000000000\""),
                  std::string::npos)
            << e.what();
    }
}

// A half in the 29th place goes to the even neighbour: a last 3 followed by 5 becomes 4, a last 2
// followed by 5 stays 2. At the top of the range the rounding decides whether the text still fits:
// .4 falls back to the largest decimal, while .5 would round up past it and throws.
TEST(ReadFieldText, ReadsADecimalExactlyAndRoundsBeyondTwentyEightPlaces) {
    EXPECT_EQ(fileText(readFieldDecimal("0,1", ",")), "0.1");
    EXPECT_EQ(fileText(readFieldDecimal(" -12.340 ", ".")), "-12.34");
    EXPECT_EQ(fileText(readFieldDecimal("0.33333333333333333333333333335", ".")),
              "0.3333333333333333333333333334");
    EXPECT_EQ(fileText(readFieldDecimal("0.33333333333333333333333333325", ".")),
              "0.3333333333333333333333333332");
    EXPECT_EQ(fileText(readFieldDecimal("79228162514264337593543950335", ".")),
              "79228162514264337593543950335");
    EXPECT_EQ(fileText(readFieldDecimal("79228162514264337593543950335.4", ".")),
              "79228162514264337593543950335");
    EXPECT_THROW(readFieldDecimal("79228162514264337593543950335.5", "."), NumberError);
}

// File text takes the point alone as separator, and quotes around an item must be gone before it
// is read.
TEST(ReadFileText, ReadsBothFormsOfAFraction) {
    EXPECT_EQ(readFileReal("0.5").value(), 0.5);
    EXPECT_EQ(readFileReal(".5").value(), 0.5);
    EXPECT_EQ(readFileReal("0.02").value(), 0.02);
    EXPECT_EQ(readFileReal("-7.5").value(), -7.5);
    EXPECT_EQ(readFileReal("12.34").value(), 12.34);
    EXPECT_THROW(readFileReal("12,34"), NumberError);
    EXPECT_THROW(readFileReal("\"12.34\""), NumberError);
}

TEST(ReadFileText, RoundsCorrectlyHoweverManyDigits) {
    // 2^53 + 1 lies halfway between two doubles: exactly half goes to even, anything above up.
    EXPECT_EQ(readFileReal("9007199254740993").value(), 9007199254740992.0);
    EXPECT_EQ(readFileReal("9007199254740993.0000000000000000000000000001").value(),
              9007199254740994.0);
    // The exact value of the double nearest to 0.1, written out in full, has to lead back to that
    // double.
    EXPECT_EQ(readFileReal("0.1000000000000000055511151231257827021181583404541015625").value(),
              0.1);
    // Too small for a double reads as zero without an error, while too large throws. Between them,
    // 1e-310 lies below the normal range and must still be read. The comparison with 0.0 also
    // accepts -0.0, so the sign is not checked here.
    const std::string tiny = "0." + std::string(400, '0') + "1";
    EXPECT_EQ(readFileReal(tiny).value(), 0.0);
    EXPECT_EQ(readFileReal("-" + tiny).value(), 0.0);
    EXPECT_EQ(readFileReal("0." + std::string(309, '0') + "1").value(), 1e-310);
    EXPECT_THROW(readFileReal("1" + std::string(400, '0')), NumberError);
}

// The standard library's correctly rounded reading of the same text ("+" taken off first).
double byConversion(const std::string& text) {
    const char* begin = text.data();
    // from_chars accepts a minus but no plus.
    if (*begin == '+')
        ++begin;
    // from_chars leaves its target untouched when it fails, so the start value is what would be
    // returned then.
    double value = 0.0;
    std::from_chars(begin, text.data() + text.size(), value, std::chars_format::fixed);
    return value;
}

TEST(ReadFileText, ReadsShortAndLongItemsAsTheCorrectlyRoundedDouble) {
    // The cases lie around places where a fast reading may go wrong: 19 and 20 digits, 2^53 and
    // its neighbours, more than 22 places, and leading zeros that add length but no value.
    // Comparing the bits also tells -0.0 from 0.0, which == would not.
    const char* const cases[] = {
        "0",
        "-0",
        "-0.0",
        "5.",
        ".5",
        "-.5",
        "+12.6",
        "0.02",
        "12.57",
        "35000",
        "0.0000000001",
        "0.000000000000000000001",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "123456.7890123456789",
        "1234567890123456789",
        "12345678901234567890",
        "0.1234567890123456789",
        "9007199254740992",
        "9007199254740993",
        "9007199254740992.5",
        "900719925474099.25",
        "4503599627370497.5",
        "0.30000000000000004",
        "000000000000000000000012.5",
        "1.7976931348623157",
        "22250738585072014",
        "179769313486231570000000000000000000000000000000000000000000000000000000000000000"};
    for (const char* text : cases)
        EXPECT_EQ(std::bit_cast<std::uint64_t>(readFileReal(text).value()),
                  std::bit_cast<std::uint64_t>(byConversion(text)))
            << text;

    // Random short decimals: up to 19 digits, up to 24 of them after the point.
    std::mt19937_64 random(20261222);
    // Ten failures end the loop, which keeps a broken reader from flooding the log.
    int failures = 0;
    for (int i = 0; i < 50000 && failures < 10; ++i) {
        const int digits = 1 + static_cast<int>(random() % 19);
        std::string text = i % 5 == 0 ? "-" : "";
        std::string number;
        for (int d = 0; d < digits; ++d)
            number += static_cast<char>('0' + random() % 10);
        // The number of places after the point. With the digits 42, 0 gives "42.", 2 gives ".42"
        // and 5 gives ".00042", where three zeros are put in front.
        const std::size_t point = random() % (number.size() + 6);
        if (point <= number.size())
            number.insert(number.size() - point, ".");
        else
            number = "." + std::string(point - number.size(), '0') + number;
        text += number;
        if (std::bit_cast<std::uint64_t>(readFileReal(text).value()) !=
            std::bit_cast<std::uint64_t>(byConversion(text))) {
            ++failures;
            ADD_FAILURE() << text;
        }
    }
}

// Every field text reads back as the value it shows, with either separator, in both kinds.
TEST(ReadFieldText, ReadsBackEveryTextItWrites) {
    std::mt19937_64 random(20261222);
    int failures = 0;
    for (int i = 0; i < 20000 && failures < 10; ++i) {
        double value = 0.0;
        // Even rounds draw values of moderate size, odd rounds raw bit patterns that reach across
        // the whole range of a double; patterns for infinity or NaN are skipped.
        if (i % 2 == 0) {
            value = std::ldexp(std::uniform_real_distribution<double>(-1.0, 1.0)(random),
                               static_cast<int>(random() % 200) - 100);
        } else {
            const std::uint64_t bits = random();
            std::memcpy(&value, &bits, sizeof value);
            if (!std::isfinite(value))
                continue;
        }
        char shown[64];
        // One digit before the point and fourteen after it make fifteen significant digits. Read
        // back, they are what the written text should mean, since the full double is not
        // recoverable from it.
        std::snprintf(shown, sizeof shown, "%.14e", value);
        const double fifteenDigits = std::strtod(shown, nullptr);
        const std::string comma = fieldText(Real(value), ",");
        const std::string point = fileText(Real(value));
        // Magnitudes from 7.9e28 up are close to or beyond the largest decimal, about 7.92e28. The
        // size test comes first so that readFieldDecimal is not called there, where it could
        // throw.
        const bool ok = readFieldReal(comma, ",").value() == fifteenDigits &&
                        readFileReal(point).value() == fifteenDigits &&
                        (std::fabs(value) >= 7.9e28 ||
                         readFieldDecimal(comma, ",") == Decimal::fromDouble(value));
        if (!ok) {
            ++failures;
            ADD_FAILURE() << shown << " written " << point << " / " << comma;
        }
    }
}

} // namespace
} // namespace numbers
