// The exact decimal against libstdc++'s decimal128 on the values of the run report: inertia and
// torque chains with 15-digit doubles converted in, results of 20 to 29 significant digits. Each
// benchmark cycles through the same operand pairs for both types, one operation per iteration.
// Also the two number texts of a double and of a decimal.

#include "numbers/number_text.h"

#include <benchmark/benchmark.h>

// decimal128 is GCC's alone (clang has no decimal floating point); other compilers time ours only.
#if defined(__GNUC__) && !defined(__clang__) && __has_include(<decimal/decimal>)
#define TX9_HAVE_DECIMAL128 1
#include <decimal/decimal>
#endif

#include <array>
#include <string>
#include <vector>

namespace {

using numbers::Decimal;
using numbers::Real;
using numbers::Whole;
#ifdef TX9_HAVE_DECIMAL128
using std::decimal::decimal128;
#endif

Decimal dec(const char* text) {
    return numbers::readFieldDecimal(text, ".");
}

#ifdef TX9_HAVE_DECIMAL128
// The same value in decimal128: the digits accumulated exactly (at most 34), then scaled.
decimal128 toDecimal128(const Decimal& d) {
    // Traced for "12.34": the digits build 1, 12, 123, 1234 while scale ends at 2, and two
    // divisions by ten give 12.34. The text must be plain digits with at most one point, as an
    // exponent's digits would be taken for digits of the value.
    decimal128 value(0);
    const std::string text = d.toString();
    // -1 means no point has been met. A whole number such as "900" keeps it, so the scaling loop
    // below doesn't run.
    int scale = -1;
    // A minus sign matches neither branch and is passed over; the sign is put back at the return.
    for (const char c : text) {
        if (c == '.')
            scale = 0;
        else if (c >= '0' && c <= '9') {
            value = value * decimal128(10) + decimal128(c - '0');
            if (scale >= 0)
                ++scale;
        }
    }
    // Dividing by ten is exact in a decimal format, so dividing in steps loses no digits here. In
    // a binary type each step could round.
    for (int i = 0; i < scale; ++i)
        value /= decimal128(10);
    return d.isNegative() ? -value : value;
}
#endif

// Kept as text so that both number types are built from one table.
struct Pair {
    const char* a;
    const char* b;
};

// The scales differ within most pairs, so digits have to be aligned first. The two thirds carry
// through all 15 places to exactly 1, and the pairs with a negative operand turn the addition into
// a subtraction, one of them ending below zero.
constexpr std::array<Pair, 8> kAddPairs = {{
    {"5526.8143807005957237876140119", "0.9869604403666763716"},
    {"11.7809724525", "7.853981635"},
    {"1.11033049541251", "100"},
    {"0.333333333333333", "0.666666666666667"},
    {"2.2206609908250218361", "-3.9478417614667054864"},
    {"1200", "-900"},
    {"0.000125", "0.0000039269908175"},
    {"61.7", "12.34"},
}};

// Some rows feed each other: 0.000125 * 900 is the 0.1125 of the second row, and doubling that
// gives the 0.225 of the third.
constexpr std::array<Pair, 8> kMultiplyPairs = {{
    {"0.000125", "900"},
    {"0.1125", "2"},
    {"0.225", "3.141592654"},
    {"11.7809724525", "900"},
    {"5526.8143807005957237876140119", "1.11033049541251"},
    {"0.333333333333333", "3.14159265358979"},
    {"10602.87520725", "2"},
    {"1.11033049541251091805", "100"},
}};

// Quotients that end, such as the division by 1000, stand beside 1 / 3, which never does and must
// be cut off at the type's precision. No divisor may be zero.
constexpr std::array<Pair, 8> kDividePairs = {{
    {"0.70685834724", "60"},
    {"0.0117809724525", "1"},
    {"1.11033049541251091805", "100"},
    {"5526.8143807005957237876140119", "7.853981635"},
    {"1", "3"},
    {"10602.87520725", "60"},
    {"66.6172512375", "1000"},
    {"2.2206609908250218361", "0.5"},
}};

template <std::size_t N>
std::vector<std::pair<Decimal, Decimal>> ours(const std::array<Pair, N>& p) {
    std::vector<std::pair<Decimal, Decimal>> values;
    for (const Pair& pair : p)
        values.emplace_back(dec(pair.a), dec(pair.b));
    return values;
}

#ifdef TX9_HAVE_DECIMAL128
// Goes through dec first, so decimal128 starts from the value Decimal holds, not from a separate
// reading of the text.
template <std::size_t N>
std::vector<std::pair<decimal128, decimal128>> theirs(const std::array<Pair, N>& p) {
    std::vector<std::pair<decimal128, decimal128>> values;
    for (const Pair& pair : p)
        values.emplace_back(toDecimal128(dec(pair.a)), toDecimal128(dec(pair.b)));
    return values;
}
#endif

// The values are converted before the call, outside the timed loop. Op is a template parameter, so
// the lambda can be inlined instead of adding an indirect call to each operation. The list must
// not be empty, since its size is the divisor of the index step.
template <class Values, class Op>
void runPairs(benchmark::State& state, const Values& values, Op op) {
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& pair = values[i];
        auto result = op(pair.first, pair.second);
        // Without this the compiler could drop the unused result and the operation with it.
        benchmark::DoNotOptimize(result);
        i = (i + 1) % values.size();
    }
    state.SetItemsProcessed(state.iterations());
}

void decimalAdd(benchmark::State& state) {
    runPairs(state, ours(kAddPairs), [](const Decimal& a, const Decimal& b) { return a + b; });
}
#ifdef TX9_HAVE_DECIMAL128
void decimal128Add(benchmark::State& state) {
    runPairs(state, theirs(kAddPairs), [](decimal128 a, decimal128 b) { return a + b; });
}
#endif
void decimalMultiply(benchmark::State& state) {
    runPairs(state, ours(kMultiplyPairs), [](const Decimal& a, const Decimal& b) { return a * b; });
}
#ifdef TX9_HAVE_DECIMAL128
void decimal128Multiply(benchmark::State& state) {
    runPairs(state, theirs(kMultiplyPairs), [](decimal128 a, decimal128 b) { return a * b; });
}
#endif
void decimalDivide(benchmark::State& state) {
    runPairs(state, ours(kDividePairs), [](const Decimal& a, const Decimal& b) { return a / b; });
}
#ifdef TX9_HAVE_DECIMAL128
void decimal128Divide(benchmark::State& state) {
    runPairs(state, theirs(kDividePairs), [](decimal128 a, decimal128 b) { return a / b; });
}
#endif

// The torque of one report row: I * dN * 2 * pi / 60 / dt * 1000, with dN, pi and dt already
// converted from doubles, so only the decimal arithmetic is timed.
void decimalTorqueChain(benchmark::State& state) {
    const Decimal inertia = dec("0.000125");
    const Decimal deltaN = dec("900");
    const Decimal two = dec("2");
    const Decimal pi = dec("3.141592654");
    const Decimal sixty = dec("60");
    const Decimal deltaT = dec("0.02");
    const Decimal thousand = dec("1000");
    for (auto _ : state) {
        // Step by step: 0.1125, 0.225, 0.70685834715, 0.0117809724525, 0.589048622625 and finally
        // 589.048622625.
        Decimal torque = inertia * deltaN * two * pi / sixty / deltaT * thousand;
        benchmark::DoNotOptimize(torque);
    }
    // The chain has six operators, four multiplications and two divisions, so the rate counts
    // single operations. Change the factor if the chain changes.
    state.SetItemsProcessed(state.iterations() * 6);
}
#ifdef TX9_HAVE_DECIMAL128
void decimal128TorqueChain(benchmark::State& state) {
    // Fractions go through text because a double 0.02 is already rounded in binary; the whole
    // constants are exact as integers.
    const decimal128 inertia = toDecimal128(dec("0.000125"));
    const decimal128 deltaN(900);
    const decimal128 two(2);
    const decimal128 pi = toDecimal128(dec("3.141592654"));
    const decimal128 sixty(60);
    const decimal128 deltaT = toDecimal128(dec("0.02"));
    const decimal128 thousand(1000);
    for (auto _ : state) {
        decimal128 torque = inertia * deltaN * two * pi / sixty / deltaT * thousand;
        benchmark::DoNotOptimize(torque);
    }
    state.SetItemsProcessed(state.iterations() * 6);
}
#endif

// The mixed-kind chain as the report writes it: doubles and whole numbers converted where they
// enter.
void decimalTorqueChainMixed(benchmark::State& state) {
    const Decimal inertia = dec("0.000125");
    for (auto _ : state) {
        // Evaluation runs from the left, so the leading Decimal meets each Real or Whole in turn.
        // Those conversions fall inside the timed loop, unlike in decimalTorqueChain.
        Decimal torque = inertia * Real(900.0) * Whole(2) * Real(3.141592654) / Whole(60) /
                         Real(0.02) * Whole(1000);
        benchmark::DoNotOptimize(torque);
    }
}

void fieldTextOfDouble(benchmark::State& state) {
    const std::array<double, 4> values = {12.34, 0.02, 1.0 / 3.0, 5526.814380700596};
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = numbers::fieldText(Real(values[i]), ",");
        benchmark::DoNotOptimize(text);
        i = (i + 1) % values.size();
    }
}

void fileTextOfDecimal(benchmark::State& state) {
    // Parsed once before the loop, so only the formatting is timed.
    const std::array<Decimal, 4> values = {dec("5526.8143807005957237876140119"),
                                           dec("1.11033049541251091805"), dec("61.7"),
                                           dec("0.000125")};
    std::size_t i = 0;
    for (auto _ : state) {
        std::string text = numbers::fileText(values[i]);
        benchmark::DoNotOptimize(text);
        i = (i + 1) % values.size();
    }
}

void decimalFromDouble(benchmark::State& state) {
    // None of these has an exact binary form, so the conversion never gets the easy case of a
    // whole number.
    const std::array<double, 4> values = {12.34, 0.02, 1.0 / 3.0, 3.141592654};
    std::size_t i = 0;
    for (auto _ : state) {
        Decimal d = Decimal::fromDouble(values[i]);
        benchmark::DoNotOptimize(d);
        i = (i + 1) % values.size();
    }
}

void readFileTextAsDouble(benchmark::State& state) {
    const std::array<const char*, 4> texts = {"12.34", "0.02", "1200", "5526.81438070060"};
    std::size_t i = 0;
    for (auto _ : state) {
        Real value = numbers::readFileReal(texts[i]);
        benchmark::DoNotOptimize(value);
        i = (i + 1) % texts.size();
    }
}

} // namespace

// Registration order is run order, so each decimal128 row follows its Decimal counterpart. The
// guards must match those around the functions, or the names would be undeclared.
BENCHMARK(decimalAdd);
#ifdef TX9_HAVE_DECIMAL128
BENCHMARK(decimal128Add);
#endif
BENCHMARK(decimalMultiply);
#ifdef TX9_HAVE_DECIMAL128
BENCHMARK(decimal128Multiply);
#endif
BENCHMARK(decimalDivide);
#ifdef TX9_HAVE_DECIMAL128
BENCHMARK(decimal128Divide);
#endif
BENCHMARK(decimalTorqueChain);
#ifdef TX9_HAVE_DECIMAL128
BENCHMARK(decimal128TorqueChain);
#endif
BENCHMARK(decimalTorqueChainMixed);
BENCHMARK(fieldTextOfDouble);
BENCHMARK(fileTextOfDecimal);
BENCHMARK(decimalFromDouble);
BENCHMARK(readFileTextAsDouble);

// Stands outside the unnamed namespace because it defines main, which must be global.
BENCHMARK_MAIN();
