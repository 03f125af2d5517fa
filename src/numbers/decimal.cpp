#include "numbers/decimal.h"

#include "numbers/number_error.h"
#include "numbers/powers_of_ten.h"
#include "numbers/scaled_digits.h"
#include "numbers/significant_digits.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>

namespace numbers {

namespace {

constexpr Uint128 kCoefficientLimit = Uint128(1) << 96;

constexpr std::array<Uint128, 39> makeLimits(Uint128 top) {
    std::array<Uint128, 39> limits{};
    for (std::size_t i = 0; i < limits.size(); ++i)
        limits[i] = top / kPowersOfTen[i];
    return limits;
}

// The largest value that times 10^i still fits in 96 bits, and in 128 bits.
constexpr std::array<Uint128, 39> kCoefficientLimitOverTen = makeLimits(kCoefficientLimit - 1);
constexpr std::array<Uint128, 39> kWideLimitOverTen = makeLimits(~Uint128(0));

// What lies below the last unit of an intermediate result: nothing, less than half a unit,
// exactly half a unit or more than half a unit. Only a quotient carries more than "nothing".
enum class Remainder { None, BelowHalf, Half, AboveHalf };

// A wide unsigned integer for the intermediate results of one operation: an aligned sum, a full
// product (scale up to 56) or a numerator scaled by up to 10^56, all well below 2^384.
class Wide {
public:
    static constexpr int kLimbs = 12;

    Wide() = default;
    explicit Wide(Uint128 value) {
        while (value != 0) {
            m_limb[m_size++] = static_cast<std::uint32_t>(value);
            value >>= 32;
        }
    }

    bool isZero() const { return m_size == 0; }
    bool isOdd() const { return m_size != 0 && (m_limb[0] & 1) != 0; }
    bool fitsCoefficient() const { return m_size <= 3; }
    Uint128 low128() const {
        Uint128 value = 0;
        for (int i = std::min(m_size, 4) - 1; i >= 0; --i)
            value = (value << 32) | m_limb[i];
        return value;
    }
    int bitLength() const {
        if (m_size == 0)
            return 0;
        return (m_size - 1) * 32 + std::bit_width(m_limb[m_size - 1]);
    }

    friend Wide operator*(const Wide& a, const Wide& b) {
        Wide product;
        if (a.m_size == 0 || b.m_size == 0)
            return product;
        for (int i = 0; i < a.m_size; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; j < b.m_size; ++j) {
                const std::uint64_t t = static_cast<std::uint64_t>(a.m_limb[i]) * b.m_limb[j] +
                                        product.m_limb[i + j] + carry;
                product.m_limb[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            product.m_limb[i + b.m_size] = static_cast<std::uint32_t>(carry);
        }
        product.m_size = a.m_size + b.m_size;
        product.trim();
        return product;
    }

    friend Wide operator+(const Wide& a, const Wide& b) {
        Wide sum;
        const int size = std::max(a.m_size, b.m_size);
        std::uint64_t carry = 0;
        for (int i = 0; i < size; ++i) {
            const std::uint64_t t = static_cast<std::uint64_t>(a.m_limb[i]) + b.m_limb[i] + carry;
            sum.m_limb[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        sum.m_size = size;
        if (carry != 0)
            sum.m_limb[sum.m_size++] = static_cast<std::uint32_t>(carry);
        return sum;
    }

    // Expects a >= b.
    friend Wide operator-(const Wide& a, const Wide& b) {
        Wide difference;
        std::int64_t borrow = 0;
        for (int i = 0; i < a.m_size; ++i) {
            std::int64_t t = static_cast<std::int64_t>(a.m_limb[i]) - b.m_limb[i] - borrow;
            borrow = t < 0 ? 1 : 0;
            if (t < 0)
                t += std::int64_t(1) << 32;
            difference.m_limb[i] = static_cast<std::uint32_t>(t);
        }
        difference.m_size = a.m_size;
        difference.trim();
        return difference;
    }

    friend std::strong_ordering operator<=>(const Wide& a, const Wide& b) {
        if (a.m_size != b.m_size)
            return a.m_size <=> b.m_size;
        for (int i = a.m_size - 1; i >= 0; --i)
            if (a.m_limb[i] != b.m_limb[i])
                return a.m_limb[i] <=> b.m_limb[i];
        return std::strong_ordering::equal;
    }

    // this = this * factor + addend, for factor and addend below 2^32.
    void multiplyAdd(std::uint32_t factor, std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (int i = 0; i < m_size; ++i) {
            const std::uint64_t t = static_cast<std::uint64_t>(m_limb[i]) * factor + carry;
            m_limb[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        if (carry != 0)
            m_limb[m_size++] = static_cast<std::uint32_t>(carry);
    }

    // Divides in place by a divisor from 1 to 2^96 - 1 and returns the remainder. Every partial
    // remainder is below the divisor, so remainder * 2^32 + limb never leaves 128 bits.
    Uint128 divide(Uint128 divisor) {
        if (divisor >> 32 == 0)
            return divideSmall(static_cast<std::uint32_t>(divisor));
        Uint128 remainder = 0;
        for (int i = m_size - 1; i >= 0; --i) {
            const Uint128 current = (remainder << 32) | m_limb[i];
            m_limb[i] = static_cast<std::uint32_t>(current / divisor);
            remainder = current % divisor;
        }
        trim();
        return remainder;
    }

    std::uint32_t divideSmall(std::uint32_t divisor) {
        std::uint64_t remainder = 0;
        for (int i = m_size - 1; i >= 0; --i) {
            const std::uint64_t current = (remainder << 32) | m_limb[i];
            m_limb[i] = static_cast<std::uint32_t>(current / divisor);
            remainder = current % divisor;
        }
        trim();
        return static_cast<std::uint32_t>(remainder);
    }

    void increment() {
        for (int i = 0; i < m_size; ++i)
            if (++m_limb[i] != 0)
                return;
        m_limb[m_size++] = 1;
    }

private:
    void trim() {
        while (m_size > 0 && m_limb[m_size - 1] == 0)
            --m_size;
    }

    std::array<std::uint32_t, kLimbs + 1> m_limb{};
    int m_size = 0;
};

// value * 10^exponent for an exponent from 0 to 76.
Wide scaleUp(const Wide& value, int exponent) {
    Wide result = value;
    while (exponent > 0) {
        const int step = std::min(exponent, 38);
        result = result * Wide(kPowersOfTen[step]);
        exponent -= step;
    }
    return result;
}

// Divides value by 10^digits (digits >= 1), rounding half to even, where remainder describes
// what already lay below value's last unit. Each step divides by at most 10^9, a 32-bit
// divisor, so that every limb takes one 64-bit division.
Wide roundAwayDigits(Wide value, int digits, Remainder remainder) {
    bool sticky = remainder != Remainder::None;
    int left = digits - 1;
    while (left > 0) {
        const int step = std::min(left, 9);
        sticky |= value.divideSmall(static_cast<std::uint32_t>(kPowersOfTen[step])) != 0;
        left -= step;
    }
    const std::uint32_t roundingDigit = value.divideSmall(10);
    if (roundingDigit > 5 || (roundingDigit == 5 && (sticky || value.isOdd())))
        value.increment();
    return value;
}

int bitWidth(Uint128 value) {
    const auto high = static_cast<std::uint64_t>(value >> 64);
    return high != 0 ? 64 + std::bit_width(high)
                     : std::bit_width(static_cast<std::uint64_t>(value));
}

// The first number of digits to try when value / 10^digits must come below 2^96:
// value / 10^digits < 2^96 needs digits > (bits - 97) * log10(2), so the search starts there and
// takes at most a step or two.
int leastDigitsToDrop(int bits) {
    return bits > 97 ? (bits - 97) * 30102 / 100000 : 0;
}

// The decimal nearest to value / 10^scale (plus what remainder says lies below its last unit)
// with a coefficient below 2^96 and the largest scale of at most 28 at which it fits. Throws
// when even scale 0 does not fit.
Decimal roundToDecimal(bool negative, const Wide& value, int scale, Remainder remainder,
                       const char* operation) {
    int digits = std::max({0, scale - Decimal::kMaxScale, leastDigitsToDrop(value.bitLength())});
    for (;; ++digits) {
        if (digits > scale)
            throw NumberError(std::string("overflow in decimal ") + operation);
        Wide rounded;
        if (digits == 0) {
            rounded = value;
            if (remainder == Remainder::AboveHalf ||
                (remainder == Remainder::Half && rounded.isOdd()))
                rounded.increment();
        } else {
            rounded = roundAwayDigits(value, digits, remainder);
        }
        if (rounded.fitsCoefficient())
            return Decimal::fromParts(negative, rounded.low128(), scale - digits);
    }
}

// roundToDecimal for an exact value that fits in 128 bits, without the wide integer: the common
// case of sums and products of the report's values.
Decimal roundNarrow(bool negative, Uint128 value, int scale, const char* operation) {
    int digits = std::max({0, scale - Decimal::kMaxScale, leastDigitsToDrop(bitWidth(value))});
    for (;; ++digits) {
        if (digits > scale)
            throw NumberError(std::string("overflow in decimal ") + operation);
        Uint128 rounded = value;
        if (digits > 0) {
            const Uint128 power = kPowersOfTen[digits];
            rounded = value / power;
            const Uint128 left = value - rounded * power;
            const Uint128 half = power / 2;
            if (left > half || (left == half && (rounded & 1) != 0))
                ++rounded;
        }
        if (rounded < kCoefficientLimit)
            return Decimal::fromParts(negative, rounded, scale - digits);
    }
}

// Whether coefficient * 10^shift fits in 128 bits.
bool alignedFits(Uint128 coefficient, int shift) {
    return shift <= 38 && coefficient <= kWideLimitOverTen[shift];
}

// a + b, with b taken with the sign bNegative: one path for addition and subtraction.
Decimal addSigned(const Decimal& a, bool bNegative, const Decimal& b, const char* operation) {
    const int scale = std::max(a.scale(), b.scale());
    const int shiftA = scale - a.scale();
    const int shiftB = scale - b.scale();
    const bool sameSign = a.isNegative() == bNegative;
    if (alignedFits(a.coefficient(), shiftA) && alignedFits(b.coefficient(), shiftB)) {
        const Uint128 x = a.coefficient() * kPowersOfTen[shiftA];
        const Uint128 y = b.coefficient() * kPowersOfTen[shiftB];
        if (!sameSign) {
            const bool aLarger = x >= y;
            const Uint128 difference = aLarger ? x - y : y - x;
            const bool negative = aLarger ? a.isNegative() : bNegative;
            if (difference < kCoefficientLimit)
                return Decimal::fromParts(negative, difference, scale);
            return roundNarrow(negative, difference, scale, operation);
        }
        const Uint128 sum = x + y;
        if (sum >= x) {
            if (sum < kCoefficientLimit)
                return Decimal::fromParts(a.isNegative(), sum, scale);
            return roundNarrow(a.isNegative(), sum, scale, operation);
        }
    }
    const Wide x = scaleUp(Wide(a.coefficient()), shiftA);
    const Wide y = scaleUp(Wide(b.coefficient()), shiftB);
    if (sameSign)
        return roundToDecimal(a.isNegative(), x + y, scale, Remainder::None, operation);
    if (x >= y)
        return roundToDecimal(a.isNegative(), x - y, scale, Remainder::None, operation);
    return roundToDecimal(bNegative, y - x, scale, Remainder::None, operation);
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233"
    "34353637383940414243444546474849505152535455565758596061626364656667"
    "6869707172737475767778798081828384858687888990919293949596979899";

// Writes the nine digits of chunk (below 10^9, leading zeros included) so that they end at end.
void writeNineDigits(std::uint32_t chunk, char* end) {
    for (int i = 0; i < 4; ++i) {
        const std::uint32_t pair = chunk % 100;
        chunk /= 100;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    end[-1] = static_cast<char>('0' + chunk);
}

// Writes the digits of value so that they end at `end` and returns where they begin; a 96-bit
// coefficient has at most 29 digits. Nine digits at a time come off with 64-bit divisions by a
// constant (the compiler makes them multiplications) while the value needs more than 64 bits;
// the rest is one 64-bit conversion.
char* writeDigits(Uint128 value, char* end) {
    char* p = end;
    constexpr std::uint32_t kChunk = 1000000000u;
    while (value >> 64 != 0) {
        std::uint64_t remainder = 0;
        Uint128 quotient = 0;
        for (int shift = 96; shift >= 0; shift -= 32) {
            const std::uint64_t current =
                (remainder << 32) | static_cast<std::uint32_t>(value >> shift);
            quotient = (quotient << 32) | (current / kChunk);
            remainder = current % kChunk;
        }
        value = quotient;
        writeNineDigits(static_cast<std::uint32_t>(remainder), p);
        p -= 9;
    }
    char text[20];
    const auto written = std::to_chars(text, text + sizeof text, static_cast<std::uint64_t>(value));
    const auto size = static_cast<std::size_t>(written.ptr - text);
    p -= size;
    std::memcpy(p, text, size);
    return p;
}

// The quotient a / b by long division in 128 bits: the integer quotient first, then more digits
// from the remainder, stopping when the quotient is exact, reaches scale 28 or would no longer
// fit. Nothing when the operands are outside what this covers or the quotient sits too close to
// 2^96 to decide here; the wide division then decides.
std::optional<Decimal> divideNarrow(bool negative, const Decimal& a, const Decimal& b) {
    Uint128 dividend = a.coefficient();
    const Uint128 divisor = b.coefficient();
    int scale = a.scale() - b.scale();
    if (scale < 0) {
        if (!alignedFits(dividend, -scale))
            return std::nullopt;
        dividend *= kPowersOfTen[-scale];
        scale = 0;
    }
    Uint128 quotient = dividend / divisor;
    Uint128 left = dividend - quotient * divisor;
    if (quotient >= kCoefficientLimit)
        return std::nullopt;
    // left < divisor, so left * 10^step stays in 128 bits.
    const int maxStep = divisor >> 64 == 0 ? 19 : 9;
    while (left != 0 && scale < Decimal::kMaxScale) {
        int step = std::min(Decimal::kMaxScale - scale, maxStep);
        // (quotient + 1) * 10^step below 2^96: every digit taken keeps the rounded result in
        // range.
        while (step > 0 && (quotient + 1) > kCoefficientLimitOverTen[step])
            --step;
        if (step == 0) {
            if (quotient * 10 >= kCoefficientLimit)
                break;
            return std::nullopt;
        }
        const Uint128 widened = left * kPowersOfTen[step];
        const Uint128 digits = widened / divisor;
        left = widened - digits * divisor;
        quotient = quotient * kPowersOfTen[step] + digits;
        scale += step;
    }
    if (left != 0) {
        const Uint128 twice = left * 2;
        if (twice > divisor || (twice == divisor && (quotient & 1) != 0))
            ++quotient;
    }
    if (quotient >= kCoefficientLimit)
        return std::nullopt;
    return Decimal::fromParts(negative, quotient, scale);
}

} // namespace

Decimal Decimal::fromParts(bool negative, Uint128 coefficient, int scale) {
    if (coefficient > kMaxCoefficient)
        throw NumberError("decimal coefficient needs more than 96 bits");
    if (scale < 0 || scale > kMaxScale)
        throw NumberError("decimal scale " + std::to_string(scale) + " outside 0 to 28");
    return Decimal(negative, coefficient, scale);
}

Decimal Decimal::fromInteger(std::int64_t value) {
    const bool negative = value < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    return Decimal(negative, magnitude, 0);
}

Decimal Decimal::fromDouble(double value) {
    if (std::isnan(value))
        throw NumberError("NaN cannot be converted to decimal");
    if (std::isinf(value))
        throw NumberError("an infinite double cannot be converted to decimal");
    const SignificantDigits rounded = roundToSignificantDigits(value);
    if (rounded.digits == 0)
        return Decimal();
    if (rounded.exponent >= 0) {
        if (rounded.exponent > 28 || rounded.digits > kCoefficientLimitOverTen[rounded.exponent])
            throw NumberError("overflow in conversion of double to decimal");
        return Decimal(rounded.negative, rounded.digits * kPowersOfTen[rounded.exponent], 0);
    }
    const int scale = -rounded.exponent;
    if (scale <= kMaxScale)
        return Decimal(rounded.negative, rounded.digits, scale);
    // Fewer than 15 significant digits left at scale 28; at most 15 digits exist.
    const int drop = scale - kMaxScale;
    if (drop > 16)
        return Decimal();
    const Wide kept = roundAwayDigits(Wide(rounded.digits), drop, Remainder::None);
    return Decimal(rounded.negative, kept.low128(), kMaxScale);
}

Decimal Decimal::fromDigits(bool negative, std::string_view integerDigits,
                            std::string_view fractionDigits) {
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(integerDigits.begin(), integerDigits.end(), isDigit) ||
        !std::all_of(fractionDigits.begin(), fractionDigits.end(), isDigit))
        throw NumberError("decimal digits expected");
    while (!integerDigits.empty() && integerDigits.front() == '0')
        integerDigits.remove_prefix(1);
    // 10^29 is beyond 2^96: a longer integer part never fits.
    if (integerDigits.size() > 29)
        throw NumberError("overflow in conversion of text to decimal");
    // Digits beyond the 29th after the point matter only as "something below the rounding
    // digit".
    constexpr std::size_t kKeptFraction = kMaxScale + 1;
    Remainder remainder = Remainder::None;
    if (fractionDigits.size() > kKeptFraction) {
        const std::string_view beyond = fractionDigits.substr(kKeptFraction);
        if (beyond.find_first_not_of('0') != std::string_view::npos)
            remainder = Remainder::BelowHalf;
        fractionDigits = fractionDigits.substr(0, kKeptFraction);
    }
    Wide value;
    for (const std::string_view part : {integerDigits, fractionDigits})
        for (const char c : part)
            value.multiplyAdd(10, static_cast<std::uint32_t>(c - '0'));
    return roundToDecimal(negative, value, static_cast<int>(fractionDigits.size()), remainder,
                          "conversion of text");
}

double Decimal::toDouble() const {
    const std::string text = toString();
    double value = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string Decimal::toString() const {
    std::string text;
    appendString(text);
    return text;
}

void Decimal::appendString(std::string& out, std::string_view point) const {
    char buffer[40];
    char* const end = buffer + sizeof buffer;
    const char* begin = writeDigits(m_coefficient, end);
    auto size = static_cast<std::size_t>(end - begin);
    // Trailing zeros after the point are dropped, and the point with them when none is left.
    std::size_t fraction = m_scale;
    while (fraction > 0 && size > 1 && begin[size - 1] == '0') {
        --size;
        --fraction;
    }
    if (m_coefficient == 0)
        fraction = 0;
    appendScaledDigits(out, m_negative, std::string_view(begin, size), -static_cast<int>(fraction),
                       point);
}

Decimal Decimal::operator-() const {
    return Decimal(!m_negative, m_coefficient, m_scale);
}

Decimal operator+(const Decimal& a, const Decimal& b) {
    return addSigned(a, b.isNegative(), b, "addition");
}

Decimal operator-(const Decimal& a, const Decimal& b) {
    return addSigned(a, !b.isNegative() && !b.isZero(), b, "subtraction");
}

Decimal operator*(const Decimal& a, const Decimal& b) {
    const bool negative = a.isNegative() != b.isNegative();
    const int scale = a.scale() + b.scale();
    if (bitWidth(a.coefficient()) + bitWidth(b.coefficient()) <= 128) {
        const Uint128 product = a.coefficient() * b.coefficient();
        if (product < kCoefficientLimit && scale <= Decimal::kMaxScale)
            return Decimal::fromParts(negative, product, scale);
        return roundNarrow(negative, product, scale, "multiplication");
    }
    return roundToDecimal(negative, Wide(a.coefficient()) * Wide(b.coefficient()), scale,
                          Remainder::None, "multiplication");
}

Decimal operator/(const Decimal& a, const Decimal& b) {
    if (b.isZero())
        throw NumberError("division by zero in decimal division");
    const bool negative = a.isNegative() != b.isNegative();
    if (a.isZero())
        return Decimal::fromParts(negative, 0, 0);
    if (const std::optional<Decimal> quotient = divideNarrow(negative, a, b))
        return *quotient;
    // The quotient at scale 28: a * 10^(28 + b.scale - a.scale) / b, with what is left over.
    Wide quotient = scaleUp(Wide(a.coefficient()), Decimal::kMaxScale + b.scale() - a.scale());
    const Uint128 left = quotient.divide(b.coefficient());
    Remainder remainder = Remainder::None;
    if (left != 0) {
        // left < b.coefficient < 2^96, so doubling it stays in 128 bits.
        const Uint128 twice = left * 2;
        remainder = twice < b.coefficient()    ? Remainder::BelowHalf
                    : twice == b.coefficient() ? Remainder::Half
                                               : Remainder::AboveHalf;
    }
    return roundToDecimal(negative, quotient, Decimal::kMaxScale, remainder, "division");
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
    if (a.isNegative() != b.isNegative())
        return a.isNegative() ? std::strong_ordering::less : std::strong_ordering::greater;
    std::strong_ordering magnitude = std::strong_ordering::equal;
    if (a.scale() == b.scale()) {
        magnitude = a.coefficient() <=> b.coefficient();
    } else {
        // The coefficient of the smaller scale is brought to the larger one; in 128 bits when
        // it fits there (a capped efficiency against 100 always does), else in wide integers.
        const bool aSmaller = a.scale() < b.scale();
        const Decimal& low = aSmaller ? a : b;
        const Decimal& high = aSmaller ? b : a;
        const int shift = high.scale() - low.scale();
        std::strong_ordering lowToHigh = std::strong_ordering::equal;
        if (low.coefficient() <= kWideLimitOverTen[static_cast<std::size_t>(shift)])
            lowToHigh = low.coefficient() * kPowersOfTen[static_cast<std::size_t>(shift)] <=>
                        high.coefficient();
        else
            lowToHigh = scaleUp(Wide(low.coefficient()), shift) <=> Wide(high.coefficient());
        magnitude = aSmaller ? lowToHigh : 0 <=> lowToHigh;
    }
    if (a.isNegative())
        return 0 <=> magnitude;
    return magnitude;
}

bool operator==(const Decimal& a, const Decimal& b) {
    return (a <=> b) == 0;
}

} // namespace numbers
