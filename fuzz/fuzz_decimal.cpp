// Exact decimal arithmetic against exact rational arithmetic: two operands and an operation from
// the input; the result must be the exact value rounded by the decimal's rule, or an overflow
// exactly when no decimal can hold it, or a division-by-zero failure for a zero divisor.
#include "numbers/decimal.h"
#include "numbers/number_error.h"
#include "tests/numbers/exact_reference.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using numbers::Decimal;
using numbers::Uint128;
using namespace numbers::test;

Decimal operand(const std::uint8_t* bytes) {
    Uint128 coefficient = 0;
    for (int i = 0; i < 12; ++i)
        coefficient = (coefficient << 8) | bytes[i];
    // Shorter coefficients are as interesting as full ones: byte 12 chooses how many bits stay.
    const int bits = 1 + bytes[12] % 96;
    if (bits < 96)
        coefficient &= (Uint128(1) << bits) - 1;
    return Decimal::fromParts((bytes[13] & 1) != 0, coefficient, bytes[14] % 29);
}

[[noreturn]] void fail(const char* op, const Decimal& a, const Decimal& b, const std::string& got,
                       const std::string& want) {
    std::fprintf(stderr, "%s %s %s: got %s, want %s\n", describe(a).c_str(), op,
                 describe(b).c_str(), got.c_str(), want.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 31)
        return 0;
    const Decimal a = operand(data);
    const Decimal b = operand(data + 15);
    const int op = data[30] % 4;
    static const char* names[] = {"+", "-", "*", "/"};

    const int common = std::max(a.scale(), b.scale());
    BigInt numerator;
    BigInt denominator = powerOfTen(common);
    switch (op) {
    case 0: numerator = signedAt(a, common) + signedAt(b, common); break;
    case 1: numerator = signedAt(a, common) - signedAt(b, common); break;
    case 2:
        numerator = signedAt(a, a.scale()) * signedAt(b, b.scale());
        denominator = powerOfTen(a.scale() + b.scale());
        break;
    default:
        numerator = signedAt(a, common);
        denominator = signedAt(b, common);
        if (denominator < 0) {
            numerator = -numerator;
            denominator = -denominator;
        }
        break;
    }

    if (op == 3 && b.isZero()) {
        try {
            (void)(a / b);
        } catch (const numbers::NumberError&) {
            return 0;
        }
        fail(names[op], a, b, "a result", "division by zero");
    }

    const auto expected = expectedDecimal(numerator, denominator);
    try {
        Decimal result;
        switch (op) {
        case 0: result = a + b; break;
        case 1: result = a - b; break;
        case 2: result = a * b; break;
        default: result = a / b; break;
        }
        if (!expected)
            fail(names[op], a, b, describe(result), "overflow");
        if (!sameValue(result, *expected))
            fail(names[op], a, b, describe(result), describe(*expected));
    } catch (const numbers::NumberError& e) {
        if (expected)
            fail(names[op], a, b, e.what(), describe(*expected));
    }
    return 0;
}
