#include "numbers/number_text.h"
#include "numbers/quoted.h"

#include "numbers/scaled_digits.h"
#include "numbers/significant_digits.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace numbers {

namespace {

// A number text taken apart: the sign and the digits on each side of the separator.
struct NumberParts {
    bool negative = false;
    std::string_view integerDigits;
    std::string_view fractionDigits;
};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view takeDigits(std::string_view& rest) {
    std::size_t count = 0;
    while (count < rest.size() && isDigit(rest[count]))
        ++count;
    const std::string_view digits = rest.substr(0, count);
    rest.remove_prefix(count);
    return digits;
}

// Blanks around, an optional sign, digits with at most one separator among or around them, at
// least one digit, and nothing else.
std::optional<NumberParts> splitNumber(std::string_view text, std::string_view separator) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    NumberParts parts;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        parts.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    parts.integerDigits = takeDigits(text);
    if (!separator.empty() && text.starts_with(separator)) {
        text.remove_prefix(separator.size());
        parts.fractionDigits = takeDigits(text);
    }
    if (!text.empty() || (parts.integerDigits.empty() && parts.fractionDigits.empty()))
        return std::nullopt;
    return parts;
}

[[noreturn]] void throwNotANumber(std::string_view text) {
    throw NumberError(quoted(text) + " is not a number");
}

NumberParts splitOrThrow(std::string_view text, std::string_view separator) {
    const std::optional<NumberParts> parts = splitNumber(text, separator);
    if (!parts)
        throwNotANumber(text);
    return *parts;
}

Real readReal(std::string_view text, std::string_view separator) {
    const NumberParts parts = splitOrThrow(text, separator);
    std::string plain;
    plain.reserve(parts.integerDigits.size() + parts.fractionDigits.size() + 2);
    plain.append(parts.integerDigits.empty() ? std::string_view("0") : parts.integerDigits);
    if (!parts.fractionDigits.empty()) {
        plain.push_back('.');
        plain.append(parts.fractionDigits);
    }
    double value = 0.0;
    const auto result =
        std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::fixed);
    if (result.ec == std::errc::result_out_of_range) {
        // Out of range either way: a tiny value is 0 to the nearest double, a huge one has none.
        if (parts.integerDigits.find_first_not_of('0') != std::string_view::npos)
            throw NumberError(quoted(text) + " is beyond the range of a double");
        value = 0.0;
    } else if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) {
        throwNotANumber(text);
    }
    return Real(parts.negative ? -value : value);
}

} // namespace

void appendFieldText(std::string& out, Real value, std::string_view separator) {
    const double v = value.value();
    if (std::isnan(v)) {
        out += "NaN";
        return;
    }
    if (std::isinf(v)) {
        out += v < 0 ? "-Infinity" : "Infinity";
        return;
    }
    // Zero comes back as the digits 0 with exponent 0 and no sign, which writes "0".
    const SignificantDigits rounded = roundToSignificantDigits(v);
    char digits[20];
    const auto written = std::to_chars(digits, digits + sizeof digits, rounded.digits);
    appendScaledDigits(out, rounded.negative, std::string_view(digits, written.ptr),
                       rounded.exponent, separator);
}

void appendFieldText(std::string& out, Whole value, std::string_view /*separator*/) {
    char digits[16];
    const auto written = std::to_chars(digits, digits + sizeof digits, value.value());
    out.append(digits, written.ptr);
}

void appendFieldText(std::string& out, const Decimal& value, std::string_view separator) {
    value.appendString(out, separator);
}

void appendFieldText(std::string& out, const Number& value, std::string_view separator) {
    std::visit([&](const auto& v) { appendFieldText(out, v, separator); }, value.value());
}

Real readFieldReal(std::string_view text, std::string_view separator) {
    return readReal(text, separator);
}

Decimal readFieldDecimal(std::string_view text, std::string_view separator) {
    const NumberParts parts = splitOrThrow(text, separator);
    try {
        return Decimal::fromDigits(parts.negative, parts.integerDigits, parts.fractionDigits);
    } catch (const NumberError&) {
        throw NumberError(quoted(text) + " is beyond the range of the exact decimal");
    }
}

const char* readPlainFileReal(const char* begin, const char* end, double& value) {
    // The run log's items are short decimals ("12.6", "0.02", "35000"): with at most 19 digits
    // they make an integer w exactly, and with w at most 2^53 and at most 22 digits after the
    // point both w and 10^digits are exact doubles, so the one division w / 10^digits is the
    // correctly rounded value. Longer ones (the report's exact decimals, up to 29 digits) are
    // read as they stand.
    constexpr std::uint64_t kExactInteger = std::uint64_t(1) << 53;
    static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                              1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                              1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* p = begin;
    const bool negative = p != end && *p == '-';
    if (p != end && (*p == '-' || *p == '+'))
        ++p;
    const char* const digitsBegin = p;
    std::uint64_t whole = 0;
    int digits = 0;
    int fraction = -1; // digits after the point, -1 before a point is seen
    for (; p != end; ++p) {
        const char c = *p;
        if (isDigit(c)) {
            whole = whole * 10 + static_cast<std::uint64_t>(c - '0');
            ++digits;
            if (fraction >= 0)
                ++fraction;
        } else if (c == '.' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (digits == 0)
        return nullptr;
    double read = 0.0;
    if (digits <= 19 && whole <= kExactInteger && fraction <= 22) {
        read = static_cast<double>(whole) / kPowersOfTen[fraction < 0 ? 0 : fraction];
    } else {
        const auto result = std::from_chars(digitsBegin, p, read, std::chars_format::fixed);
        if (result.ec != std::errc() || result.ptr != p)
            return nullptr;
    }
    value = negative ? -read : read;
    return p;
}

Real readFileReal(std::string_view text) {
    const char* const end = text.data() + text.size();
    double value = 0.0;
    if (readPlainFileReal(text.data(), end, value) == end)
        return Real(value);
    // Blanks, no number, or one beyond a double's range: the long way, which says what is wrong.
    return readReal(text, ".");
}

} // namespace numbers
