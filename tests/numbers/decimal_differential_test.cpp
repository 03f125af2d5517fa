// The exact decimal against unbounded rational arithmetic: random operands of every size and
// scale, plus operands built so that results land exactly halfway, need rounding at 28 digits or
// sit at the edge of overflow. Every expectation comes from exact_reference.h.

#include "exact_reference.h"

#include "numbers/number_error.h"
#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <random>

namespace numbers::test {
namespace {

// Each test family adds its own offset: 0, 10, 20 or 30 plus the operation's number, and 40, 50,
// 60, 61 and 70 for the single tests. The streams therefore differ from each other but repeat from
// run to run. A new family needs an unused offset.
constexpr std::uint64_t kSeed = 20261222;
constexpr int kRandomOperations = 100000;
constexpr int kConstructedOperations = 25000;
// Checker goes on counting past this limit and only stops printing, while the plain loops in the
// tests further down end at it.
constexpr int kMaxReportedFailures = 10;

// The enumerator's number goes into the seed of each family, so reordering the list changes the
// operands that are drawn.
enum class Operation { Add, Subtract, Multiply, Divide };

// These words are more than labels: Checker builds the expected overflow message from them, and
// the test name generator turns the first letter into a capital. They must match the wording of
// the library's errors and start with a lowercase letter.
const char* nameOf(Operation operation) {
    switch (operation) {
    case Operation::Add:
        return "addition";
    case Operation::Subtract:
        return "subtraction";
    case Operation::Multiply:
        return "multiplication";
    case Operation::Divide:
        return "division";
    }
    return "";
}

// How a failing case names its parameter: "division", not a dump of the enum's bytes.
void PrintTo(Operation operation, std::ostream* os) {
    *os << nameOf(operation);
}

const char* symbolOf(Operation operation) {
    switch (operation) {
    case Operation::Add:
        return " + ";
    case Operation::Subtract:
        return " - ";
    case Operation::Multiply:
        return " * ";
    case Operation::Divide:
        return " / ";
    }
    return "";
}

// Errors thrown by the operators pass through to the caller, which judges them.
Decimal apply(Operation operation, const Decimal& a, const Decimal& b) {
    switch (operation) {
    case Operation::Add:
        return a + b;
    case Operation::Subtract:
        return a - b;
    case Operation::Multiply:
        return a * b;
    case Operation::Divide:
        return a / b;
    }
    return Decimal();
}

// The exact result as numerator / denominator with a positive denominator.
std::pair<BigInt, BigInt> exactResult(Operation operation, const Decimal& a, const Decimal& b) {
    // Sums need both coefficients at one scale: 1.5 + 0.25 becomes 150 + 25 at scale 2, which is
    // 175 / 100.
    const int scale = std::max(a.scale(), b.scale());
    switch (operation) {
    case Operation::Add:
        return {signedAt(a, scale) + signedAt(b, scale), powerOfTen(scale)};
    case Operation::Subtract:
        return {signedAt(a, scale) - signedAt(b, scale), powerOfTen(scale)};
    case Operation::Multiply:
        // Coefficients multiply and scales add, so the power of ten reaches at most 10^56, well
        // inside the reference table.
        return {signedAt(a, a.scale()) * signedAt(b, b.scale()), powerOfTen(a.scale() + b.scale())};
    case Operation::Divide: {
        // (a / 10^sa) / (b / 10^sb) is a * 10^sb over b * 10^sa. For 1.2 / 0.03 that is 12 * 100
        // over 3 * 10, or 1200 / 30 = 40.
        BigInt numerator = signedAt(a, a.scale()) * powerOfTen(b.scale());
        // The sign of the divisor moves to the numerator because the reference rounding compares
        // remainders with a positive denominator.
        if (b.isNegative())
            numerator = -numerator;
        // A zero divisor would make this denominator zero, so callers have to sort that case out
        // first, as Checker::check does.
        return {numerator, toBig(b.coefficient()) * powerOfTen(a.scale())};
    }
    }
    return {};
}

// Source of test operands over one random stream. Each draw advances the stream, so adding,
// removing or moving a draw changes the operands that follow. The evaluation order of function
// arguments is unspecified in C++, so the same seed can give other operands with another
// toolchain.
class Operands {
public:
    explicit Operands(std::uint64_t seed) : m_random(seed) {}

    // Both ends are included.
    int uniform(int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(m_random);
    }
    bool coin() { return (m_random() & 1) != 0; }

    // A coefficient of exactly `bits` bits (1 to 96).
    Uint128 coefficientOfBits(int bits) {
        // Two 64-bit draws fill 128 bits, the mask keeps the low ones, and setting the top bit
        // fixes the length. With bits = 3 the mask is 7 and the forced bit is 4, so the result
        // lies between 4 and 7.
        const Uint128 raw = (Uint128(m_random()) << 64) | m_random();
        const Uint128 mask = (Uint128(1) << bits) - 1;
        return (raw & mask) | (Uint128(1) << (bits - 1));
    }

    // Picks the bit length first and then the coefficient, so short numbers come up as often as
    // long ones; a coefficient drawn evenly below 2^96 would nearly always be close to full
    // length.
    Decimal any() {
        // About one operand in 64 is a plain zero, which brings in zero divisors and zero results
        // that the draw below cannot produce, since its coefficient has at least one bit set.
        if (uniform(0, 63) == 0)
            return Decimal();
        return Decimal::fromParts(coin(), coefficientOfBits(uniform(1, 96)), uniform(0, 28));
    }

    // A coefficient ending in 5 followed by `zeros` zeros, below 2^96.
    Uint128 endingInFive(int bits, int zeros) {
        // The division cuts off the last zeros + 1 digits and the next line puts a 5 and the zeros
        // in their place: 98765 with one zero gives 987, then 98700 + 50 = 98750. A number too
        // short for that leaves just the 5 and its zeros. The table ends at 10^9, so zeros may be
        // at most 8.
        Uint128 head = coefficientOfBits(bits) / kPowers[zeros + 1];
        return head * kPowers[zeros + 1] + 5 * kPowers[zeros];
    }

    // Powers from 10^0 to 10^9; code that indexes it has to cap the exponent at 9.
    static constexpr Uint128 kPowers[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};

private:
    std::mt19937_64 m_random;
};

// Runs one operation on pairs of operands, compares each outcome with the reference and keeps the
// tally that runFamily reports.
struct Checker {
    Operation operation;
    // Counts failures beyond the printed ones too, so the closing expectation shows the true
    // total.
    int failures = 0;
    // Counts only overflows that the reference expected and whose message was right.
    int overflows = 0;
    int checked = 0;

    void check(const Decimal& a, const Decimal& b) {
        ++checked;
        const std::string operands = describe(a) + symbolOf(operation) + describe(b);
        // Handled before the exact result is computed, because the reference cannot take a zero
        // denominator. Zero divided by zero falls in here too.
        if (operation == Operation::Divide && b.isZero()) {
            try {
                apply(operation, a, b);
                // Reached only when the division returned instead of throwing.
                report(operands + ": no division-by-zero error");
            } catch (const NumberError& e) {
                if (std::string(e.what()) != "division by zero in decimal division")
                    report(operands + ": wrong message " + e.what());
            }
            return;
        }
        const auto [numerator, denominator] = exactResult(operation, a, b);
        // An empty value means that the result does not fit even at scale 0, so the operation has
        // to throw.
        const std::optional<ExpectedDecimal> expected = expectedDecimal(numerator, denominator);
        try {
            const Decimal result = apply(operation, a, b);
            // A returned result is wrong in two ways: there should have been an overflow, or the
            // value differs. The comparison is by value, so 2.5 and 2.50 both pass.
            if (!expected)
                report(operands + " = " + describe(result) + ", expected overflow");
            else if (!sameValue(result, *expected))
                report(operands + " = " + describe(result) + ", expected " + describe(*expected));
        } catch (const NumberError& e) {
            const std::string message = std::string("overflow in decimal ") + nameOf(operation);
            // The order matters: an error for a result that fits is reported as such whatever its
            // message says, and the message is compared only when an overflow was due.
            if (expected)
                report(operands + " threw \"" + e.what() + "\", expected " + describe(*expected));
            else if (e.what() != message)
                report(operands + " threw \"" + e.what() + "\", expected \"" + message + "\"");
            else
                ++overflows;
        }
    }

    void report(const std::string& text) {
        // The counter rises before the comparison, so it keeps growing after printing has stopped.
        if (++failures <= kMaxReportedFailures)
            ADD_FAILURE() << text;
    }
};

// Draws count pairs from one stream with make and checks each. The generator is passed by
// reference so that it moves on between calls; a copy would give the same pair each time.
void runFamily(Operation operation, int count, std::uint64_t seed,
               const std::function<std::pair<Decimal, Decimal>(Operands&)>& make) {
    Operands operands(seed);
    Checker checker{operation};
    for (int i = 0; i < count; ++i) {
        const auto [a, b] = make(operands);
        checker.check(a, b);
    }
    // Fails the test once with the total, and names the seed so that the run can be repeated.
    EXPECT_EQ(checker.failures, 0)
        << nameOf(operation) << ": " << checker.failures << " wrong results (seed " << seed << ")";
    // The overflow count shows whether a family reached the limit at all; a zero there means that
    // its operands never tested it.
    std::printf("[ decimal  ] %s: %d operations checked, %d overflows among them\n",
                nameOf(operation), checker.checked, checker.overflows);
}

class DecimalDifferential : public testing::TestWithParam<Operation> {};

TEST_P(DecimalDifferential, MatchesExactArithmeticOnRandomOperands) {
    runFamily(GetParam(), kRandomOperations, kSeed + static_cast<int>(GetParam()),
              [](Operands& o) { return std::pair(o.any(), o.any()); });
}

// Small coefficients of mixed scales: the common case of the report, and products and quotients
// that stay exact.
TEST_P(DecimalDifferential, MatchesExactArithmeticOnSmallOperands) {
    runFamily(GetParam(), kConstructedOperations, kSeed + 10 + static_cast<int>(GetParam()),
              [](Operands& o) {
                  // At most 40 bits at scale 0 to 15. Aligning two scales costs at most a factor
                  // of 10^15, about 50 bits, so sums stay below 2^96 and exact. Products stay
                  // below 2^80, but their scale can reach 30, where two digits may have to go.
                  const auto small = [&o] {
                      return Decimal::fromParts(o.coin(), o.coefficientOfBits(o.uniform(1, 40)),
                                                o.uniform(0, 15));
                  };
                  return std::pair(small(), small());
              });
}

// Results whose first dropped digit is an exact 5 with nothing after it.
TEST_P(DecimalDifferential, RoundsExactHalvesToEven) {
    const Operation operation = GetParam();
    runFamily(
        operation, kConstructedOperations, kSeed + 20 + static_cast<int>(operation),
        [operation](Operands& o) {
            // Only multiplication uses this, but it is drawn for each operation, so moving it into
            // that case would change the operands of the others.
            const int zeros = o.uniform(0, 4);
            switch (operation) {
            case Operation::Add:
            case Operation::Subtract: {
                // Two large coefficients at one scale whose sum ends in 5: when the sum
                // passes 2^96 the last digit goes, exactly half.
                const int scale = o.uniform(1, 28);
                // Both magnitudes have to add up, so one sign is drawn here and the sign of b is
                // derived from it.
                const bool negative = o.coin();
                const Decimal a =
                    Decimal::fromParts(negative, o.endingInFive(o.uniform(93, 96), 0), scale);
                // Dividing and multiplying by 10 clears the last digit, 1237 to 1230, so the 5 at
                // the end of a survives the sum. If the sum is 80000000000000000000000000005 at
                // scale 1, it passes 2^96 and loses the 5, and the even neighbour
                // 8000000000000000000000000000 is the result.
                const Uint128 tens = o.coefficientOfBits(o.uniform(90, 96)) / 10 * 10;
                // Subtraction gets the opposite sign, so a - b adds the magnitudes just as
                // addition does: 5 - (-10) = 15.
                const bool bNegative = operation == Operation::Add ? negative : !negative;
                return std::pair(a, Decimal::fromParts(bNegative, tens, scale));
            }
            case Operation::Multiply: {
                // ...5 times an odd factor, at a combined scale beyond 28 or a size beyond
                // 96 bits.
                const int scaleA = o.uniform(0, 28);
                const Decimal a =
                    Decimal::fromParts(o.coin(), o.endingInFive(o.uniform(20, 96), zeros), scaleA);
                // An odd factor keeps the 5 as the last nonzero digit, 50 * 3 = 150, while an even
                // one would turn it into a zero, 50 * 2 = 100.
                Uint128 factor = o.coefficientOfBits(o.uniform(1, 24)) | 1;
                // Adding 2 keeps the factor odd: 15 becomes 17.
                if (factor % 5 == 0)
                    factor += 2;
                // The lower end makes the scales add up to at least 29 where it can: with scaleA =
                // 20 it is 9. With scaleA = 0 it is held at 28, since no scale may go beyond that.
                const int scaleB = o.uniform(std::min(28, 29 - scaleA), 28);
                // Half of the factors get scale 0 instead, so that digits are dropped for size
                // rather than for scale.
                return std::pair(a, Decimal::fromParts(o.coin(), factor, o.coin() ? scaleB : 0));
            }
            case Operation::Divide: {
                // An odd coefficient halved (or divided by 2 * 10^k, 8, 16): the quotient
                // ends in 5 one or more digits beyond the dividend's scale.
                static constexpr Uint128 kDivisors[] = {2, 20, 200, 8, 16, 2000000, 4};
                // The high scale puts the final 5 near the 28-place limit: 3 at scale 28 divided
                // by 2 is 1.5 units of the last place, a tie that goes to 2. The | 1 keeps the
                // dividend odd; an even one could divide without leaving a 5.
                const Decimal a = Decimal::fromParts(
                    o.coin(), o.coefficientOfBits(o.uniform(1, 96)) | 1, o.uniform(20, 28));
                // The index range has to match the length of kDivisors.
                const Uint128 divisor = kDivisors[o.uniform(0, 6)];
                return std::pair(a, Decimal::fromParts(o.coin(), divisor, o.uniform(0, 2)));
            }
            }
            return std::pair(Decimal(), Decimal());
        });
}

// Results at the edge of 96 bits at scale 0: just fitting, just overflowing, and exactly halfway
// below 2^96.
TEST_P(DecimalDifferential, OverflowsExactlyWhenScaleZeroDoesNotFit) {
    const Operation operation = GetParam();
    runFamily(operation, kConstructedOperations, kSeed + 30 + static_cast<int>(operation),
              [operation](Operands& o) {
                  // The largest coefficient or up to 20 below it, so that a small second operand
                  // decides whether the result fits.
                  const Uint128 nearMax = Decimal::kMaxCoefficient - Uint128(o.uniform(0, 20));
                  const Decimal large = Decimal::fromParts(o.coin(), nearMax, 0);
                  const int scale = o.uniform(1, 4);
                  // The modulus keeps the second operand below 10 at each scale: at scale 1 the
                  // coefficient stays below 100, which is 9.9 at most. Whether the sum overflows
                  // can then hang on a fraction: the maximum plus 0.4 rounds back to it, while
                  // plus 0.5 is a tie that rounds up to 2^96.
                  const Uint128 small = Uint128(o.uniform(0, 40000)) % Operands::kPowers[scale + 1];
                  switch (operation) {
                  case Operation::Add:
                  case Operation::Subtract:
                      return std::pair(large, Decimal::fromParts(o.coin(), small, scale));
                  case Operation::Multiply:
                      // Factors around 1: 0.9999 to 1.0001.
                      return std::pair(
                          large, Decimal::fromParts(o.coin(), 9999 + Uint128(o.uniform(0, 2)), 4));
                  case Operation::Divide:
                      // Divisors from 0.9995 to 1.0005: those below 1 push the quotient up over
                      // the limit, the others leave it inside.
                      return std::pair(
                          large, Decimal::fromParts(o.coin(), 9995 + Uint128(o.uniform(0, 10)), 4));
                  }
                  return std::pair(Decimal(), Decimal());
              });
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, DecimalDifferential,
                         testing::Values(Operation::Add, Operation::Subtract, Operation::Multiply,
                                         Operation::Divide),
                         [](const testing::TestParamInfo<Operation>& info) {
                             std::string name = nameOf(info.param);
                             // Makes "Addition" out of "addition" by the distance between the
                             // ASCII cases.
                             name[0] = static_cast<char>(name[0] - 'a' + 'A');
                             return name;
                         });

// This test and those after it are plain tests that run once, not once per operation.
TEST(DecimalDifferential, ComparesByValueLikeExactArithmetic) {
    Operands o(kSeed + 40);
    int failures = 0;
    for (int i = 0; i < kRandomOperations && failures < kMaxReportedFailures; ++i) {
        Decimal a = o.any();
        Decimal b = o.any();
        // Two independent random operands are hardly ever equal, so a quarter of the pairs is made
        // equal on purpose.
        if (i % 4 == 0) {
            // The same value at another scale: 2.5 against 2.50.
            const int extra = o.uniform(0, 28 - a.scale());
            // The cap at 9 stays inside the table and also inside 128 bits: a 96-bit coefficient
            // times 10^9 needs at most 126.
            const Uint128 scaled = a.coefficient() * Operands::kPowers[std::min(extra, 9)];
            // When the scaled coefficient is too large, b simply stays the random operand.
            if (scaled <= Decimal::kMaxCoefficient)
                b = Decimal::fromParts(a.isNegative(), scaled, a.scale() + std::min(extra, 9));
        }
        // At one common scale the integers compare just as the values do: 2.5 against 2.50 is 250
        // against 250.
        const int scale = std::max(a.scale(), b.scale());
        const BigInt x = signedAt(a, scale);
        const BigInt y = signedAt(b, scale);
        const std::strong_ordering expected = x < y   ? std::strong_ordering::less
                                              : x > y ? std::strong_ordering::greater
                                                      : std::strong_ordering::equal;
        // Both operators are checked, so that neither can disagree with the other unnoticed.
        if ((a <=> b) != expected || (a == b) != (x == y)) {
            ++failures;
            ADD_FAILURE() << describe(a) << " <=> " << describe(b);
        }
    }
}

// Random digit strings with up to 40 digits on each side of the point read as the exact
// decimal by the same rounding rule as the operations.
TEST(DecimalDifferential, ReadsDigitsLikeExactArithmetic) {
    Operands o(kSeed + 50);
    int failures = 0;
    for (int i = 0; i < kRandomOperations && failures < kMaxReportedFailures; ++i) {
        // Up to 31 digits, while the largest coefficient has 29, so some inputs have to overflow.
        // Either side may also be empty.
        std::string integer(static_cast<std::size_t>(o.uniform(0, 31)), '0');
        std::string fraction(static_cast<std::size_t>(o.uniform(0, 40)), '0');
        for (char& c : integer)
            c = static_cast<char>('0' + o.uniform(0, 9));
        // Three digits in four are only 0 or 5, which makes a 5 followed by zeros, and so an exact
        // half, far more frequent than evenly drawn digits would.
        for (char& c : fraction)
            c = static_cast<char>('0' +
                                  (o.uniform(0, 3) == 0 ? o.uniform(0, 9) : o.uniform(0, 1) * 5));
        const bool negative = o.coin();
        const std::string text = (negative ? "-" : "") + integer + "." + fraction;
        // Leading zeros would make the text octal to cpp_int.
        const std::string all = integer + fraction;
        // Nothing is found when the digits are all zeros or there are none; the numerator is then
        // 0.
        const std::size_t first = all.find_first_not_of('0');
        BigInt numerator(first == std::string::npos ? std::string("0") : all.substr(first));
        if (negative)
            numerator = -numerator;
        // The digits without the point over a power of ten: 12.345 is 12345 / 1000.
        const std::optional<ExpectedDecimal> expected =
            expectedDecimal(numerator, powerOfTen(static_cast<int>(fraction.size())));
        try {
            const Decimal result = Decimal::fromDigits(negative, integer, fraction);
            if (!expected || !sameValue(result, *expected)) {
                ++failures;
                ADD_FAILURE() << text << " read as " << describe(result) << ", expected "
                              << (expected ? describe(*expected) : std::string("overflow"));
            }
        } catch (const NumberError& e) {
            // An error is right only where the reference has no value either.
            if (expected) {
                ++failures;
                ADD_FAILURE() << text << " threw " << e.what() << ", expected "
                              << describe(*expected);
            }
        }
    }
}

// A double becomes the decimal of its 15 significant digits, the same digits printf gives.
TEST(DecimalDifferential, ConvertsDoublesByFifteenSignificantDigits) {
    Operands o(kSeed + 60);
    std::mt19937_64 bits(kSeed + 61);
    int failures = 0;
    for (int i = 0; i < kRandomOperations && failures < kMaxReportedFailures; ++i) {
        double value = 0.0;
        // Magnitudes from 2^-121 up to 2^110 reach past both ends of the decimal's range, 10^-28
        // (about 2^-93) and 2^96.
        if (i % 4 == 0) {
            value = std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(bits),
                               o.uniform(-120, 110));
        } else if (i % 4 == 2) {
            // Whole numbers around 15 digits, where the shortcut for whole numbers ends.
            value = std::floor(std::ldexp(std::uniform_real_distribution<double>(0.5, 1.0)(bits),
                                          o.uniform(0, 60)));
        } else {
            // Raw bit patterns cover the whole exponent range, including subnormal numbers.
            // Infinities and NaN are skipped because they have no digits to compare.
            const std::uint64_t pattern = bits();
            std::memcpy(&value, &pattern, sizeof value);
            if (!std::isfinite(value))
                continue;
        }
        if (o.coin())
            value = -value;
        char text[64];
        // One digit before the point and 14 after it make 15 significant digits.
        std::snprintf(text, sizeof text, "%.14e", value);
        // d.dddddddddddddde±XX
        std::string digits = std::string(1, text[std::signbit(value) ? 1 : 0]);
        // Skips the first digit and the point, and a minus sign if there is one. The sign bit is
        // asked rather than value < 0 because negative zero prints a minus too.
        const char* p = text + (std::signbit(value) ? 3 : 2);
        while (*p != 'e')
            digits += *p++;
        // The digits are read as a whole number, so the 14 places after the point come off the
        // exponent: 1.23456789012345e+02 is 123456789012345 * 10^-12.
        const int exponent = std::atoi(p + 1) - 14;
        BigInt numerator(digits);
        if (value < 0)
            numerator = -numerator;
        // The power goes to whichever side keeps both numbers whole. Capping it at 120 only keeps
        // the lookup inside the table; capped values are not used, as the next steps decide those
        // cases without them.
        BigInt denominator = 1;
        if (exponent >= 0)
            numerator *= powerOfTen(std::min(exponent, 120));
        else
            denominator = powerOfTen(std::min(-exponent, 120));
        // Beyond the table the answer is known anyway: an exponent above 120 is far over the
        // limit, and one below -120 leaves less than 10^-105, which rounds to zero.
        const bool outOfTable = exponent > 120 || exponent < -120;
        const std::optional<ExpectedDecimal> expected =
            outOfTable ? (exponent > 0 ? std::nullopt
                                       : std::optional<ExpectedDecimal>(ExpectedDecimal{0, 0}))
                       : expectedDecimal(numerator, denominator);
        try {
            const Decimal result = Decimal::fromDouble(value);
            if (!expected || !sameValue(result, *expected)) {
                ++failures;
                ADD_FAILURE() << text << " became " << describe(result) << ", expected "
                              << (expected ? describe(*expected) : std::string("overflow"));
            }
        } catch (const NumberError& e) {
            if (expected) {
                ++failures;
                ADD_FAILURE() << text << " threw " << e.what();
            }
        }
    }
}

// Text of a decimal reads back as the same value, and its double is the nearest one.
TEST(DecimalDifferential, TextReadsBackAsTheSameValue) {
    Operands o(kSeed + 70);
    int failures = 0;
    for (int i = 0; i < kRandomOperations && failures < kMaxReportedFailures; ++i) {
        const Decimal d = o.any();
        const std::string text = d.toString();
        const Decimal back = readFieldDecimal(text, ".");
        // The same round trip through the field text with a decimal comma.
        const Decimal backFromField = readFieldDecimal(fieldText(d, ","), ",");
        const double nearest = std::strtod(text.c_str(), nullptr);
        // Equality is by value, so the text may drop trailing zeros. The double has to match
        // exactly, with no tolerance, and the text must not use an exponent.
        if (!(back == d) || !(backFromField == d) || d.toDouble() != nearest ||
            text.find('e') != std::string::npos) {
            ++failures;
            ADD_FAILURE() << describe(d) << " text " << text << " read back " << describe(back);
        }
    }
}

} // namespace
} // namespace numbers::test
