/*
 * Pins down how the kinds Real, Whole and Decimal mix in arithmetic and comparison, and how a
 * Number carries one of them at run time. Static assertions settle the result types while
 * compiling; the tests then check values, most results through fileText, so that the digits
 * themselves are compared. Decimal operands come from text through dec, which keeps double
 * rounding out of them before the operation under test.
 */
#include "numbers/kinds.h"
#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <type_traits>

namespace numbers {
namespace {

Decimal dec(const char* text) {
    return readFieldDecimal(text, ".");
}

// The kinds mix by rule, and the result type says which rule applied.
static_assert(std::is_same_v<decltype(Real(1) + Whole(1)), Real>);
// Two whole numbers also give a Real, so 1 / 3 keeps its fraction instead of being cut to 0.
static_assert(std::is_same_v<decltype(Whole(1) * Whole(1)), Real>);
static_assert(std::is_same_v<decltype(Decimal() * Real(1)), Decimal>);
static_assert(std::is_same_v<decltype(Whole(1) / Decimal()), Decimal>);
// A plain double or int does not turn into a kind by itself: the caller has to name the kind, and
// with it the rule of the arithmetic.
static_assert(!std::is_convertible_v<double, Real>);
static_assert(!std::is_convertible_v<int, Whole>);
static_assert(!std::is_convertible_v<double, Decimal>);

TEST(NumberKinds, ConvertsTheDoubleOperandOfADecimalByFifteenDigits) {
    EXPECT_EQ(fileText(dec("1") * Real(0.1)), "0.1");
    EXPECT_EQ(fileText(Real(3.141592654) * dec("2")), "6.283185308");
    // The double third enters as 0.333333333333333, so the quotient is 3.000000000000003 and not
    // 3.
    EXPECT_EQ(fileText(dec("1") / Real(1.0 / 3.0)), "3.000000000000003");
    EXPECT_EQ(fileText(dec("0.000125") * Whole(1000)), "0.125");
    EXPECT_EQ(fileText(Whole(1) - dec("0.75")), "0.25");
}

TEST(NumberKinds, DoesDoublesAndWholeNumbersInDouble) {
    EXPECT_EQ((Real(0.1) + Real(0.2)).value(), 0.1 + 0.2);
    EXPECT_EQ((Whole(1) / Whole(3)).value(), 1.0 / 3.0);
    EXPECT_EQ((Real(12.34) * Whole(5)).value(), 12.34 * 5);
    EXPECT_EQ(fileText(toDecimal(Real(12.34) * Whole(5))), "61.7");
}

TEST(NumberKinds, FailsOnDivisionByZeroInEveryKind) {
    EXPECT_THROW(Real(1) / Whole(0), NumberError);
    EXPECT_THROW(Whole(0) / Real(0), NumberError);
    EXPECT_THROW(dec("1") / Whole(0), NumberError);
    EXPECT_THROW(dec("1") / Real(0.0), NumberError);
    // 1e-300 is above zero as a double but vanishes in 28 decimal places, so the divisor becomes
    // zero.
    EXPECT_THROW(dec("1") / Real(1e-300), NumberError);
    // The product overflows a double; it has to throw rather than pass on an infinity.
    EXPECT_THROW(Real(std::numeric_limits<double>::max()) * Whole(2), NumberError);
}

TEST(NumberKinds, ComparesValuesAcrossKinds) {
    // The double nearest to 0.1 is not exactly 0.1, so this holds by the fifteen-digit conversion
    // and not by exact values.
    EXPECT_TRUE(dec("0.1") == Real(0.1));
    EXPECT_TRUE(dec("100") == Whole(100));
    EXPECT_TRUE(dec("100.5") > Whole(100));
    EXPECT_TRUE(Whole(2) < Real(2.5));
    EXPECT_TRUE(Real(-1) < Whole(0));
    EXPECT_TRUE(Number(Whole(0)) == Number(dec("0.000")));
    EXPECT_TRUE(Number(dec("222.06")) > Number(Whole(100)));
    EXPECT_TRUE(Number(Real(0.5)) < Number(dec("0.6")));
}

TEST(NumberKinds, NumberKeepsTheKindOfItsResult) {
    const Number zero(Whole(0));
    EXPECT_TRUE((zero * Number(Real(900))).isReal());
    // A zero takes the result's kind from the other operand like any value.
    EXPECT_TRUE((zero * Number(dec("900"))).isDecimal());
    EXPECT_TRUE((Number(Whole(2)) + Number(Whole(2))).isReal());
    EXPECT_EQ(fileText(Number(Real(0.02)).toDecimal()), "0.02");
}

// The report's worked example (flywheel radius 50 mm, weight 100 g) computed step by step in
// the kinds the export uses; every step is exact, so these are the report's digits.
TEST(NumberKinds, ReproducesTheWorkedExampleOfTheReport) {
    const Decimal radius = dec("50");
    const Decimal weight = dec("100");
    const Decimal inertia =
        radius / Whole(1000) * (radius / Whole(1000)) * (weight / Whole(1000)) / Whole(2);
    EXPECT_EQ(fileText(inertia), "0.000125");
    const Real pi(3.141592654);

    const struct {
        double t, v, a, n, previousT, previousN;
        const char* torque;
        const char* outputPower;
        const char* efficiency;
    } rows[] = {
        {1, 10, 10, 900, 0, 0, "11.7809724525", "1.11033049541251091805", "1.11033049541251091805"},
        {1.5, 10, 10, 1200, 1, 900, "7.853981635", "0.9869604403666763716",
         "0.9869604403666763716"},
        {3, 0, 7.5, 2400, 2, 1200, "15.70796327", "3.9478417614667054864", "0"},
        {3.5, 2, 0.5, 2700, 3, 2400, "7.853981635", "2.2206609908250218361", "100"},
    };
    for (const auto& row : rows) {
        const Real deltaN = Real(row.n) - Real(row.previousN);
        const Real deltaT = Real(row.t) - Real(row.previousT);
        // First row: 0.000125 * 900 * 2 * 3.141592654 / 60 / 1 * 1000 = 11.7809724525.
        const Decimal torque = inertia * deltaN * Whole(2) * pi / Whole(60) / deltaT * Whole(1000);
        EXPECT_EQ(fileText(torque), row.torque) << row.t;
        const Decimal outputPower = torque * Real(row.n) * Whole(2) * pi / Whole(60) / Whole(1000);
        EXPECT_EQ(fileText(outputPower), row.outputPower) << row.t;
        const Decimal inputPower = toDecimal(Real(row.v) * Real(row.a));
        Number efficiency = Whole(0);
        // The third row has 0 V and so no input power; without this test the division would throw.
        if (!inputPower.isZero()) {
            const Decimal e = outputPower / inputPower * Whole(100);
            // The last row has 2 * 0.5 = 1 W going in and about 2.22 W coming out, which is 222 %
            // and is capped at 100.
            efficiency = e > Whole(100) ? Number(Whole(100)) : Number(e);
        }
        EXPECT_EQ(fileText(efficiency), row.efficiency) << row.t;
    }
}

} // namespace
} // namespace numbers
