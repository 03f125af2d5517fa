#include "numbers/number_text.h"

#include "numbers/significant_digits.h"

#include <charconv>
#include <optional>
#include <string>

namespace numbers {

namespace {

std::string replacePoint(std::string text, std::string_view separator) {
    if (separator == ".")
        return text;
    const std::size_t point = text.find('.');
    if (point != std::string::npos)
        text.replace(point, 1, separator);
    return text;
}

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
    throw NumberError("\"" + std::string(text) + "\" is not a number");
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
            throw NumberError("\"" + std::string(text) + "\" is beyond the range of a double");
        value = 0.0;
    } else if (result.ec != std::errc() || result.ptr != plain.data() + plain.size()) {
        throwNotANumber(text);
    }
    return Real(parts.negative ? -value : value);
}

} // namespace

std::string fieldText(Real value, std::string_view separator) {
    const double v = value.value();
    if (v != v)
        return "NaN";
    if (v - v != 0.0)
        return v < 0 ? "-Infinity" : "Infinity";
    const SignificantDigits rounded = roundToSignificantDigits(v);
    if (rounded.digits == 0)
        return "0";
    std::string digits = std::to_string(rounded.digits);
    std::string text = rounded.negative ? "-" : "";
    if (rounded.exponent >= 0) {
        text += digits;
        text.append(static_cast<std::size_t>(rounded.exponent), '0');
        return text;
    }
    const auto fraction = static_cast<std::size_t>(-rounded.exponent);
    if (fraction < digits.size()) {
        text.append(digits, 0, digits.size() - fraction);
        text += separator;
        text.append(digits, digits.size() - fraction);
    } else {
        text += "0";
        text += separator;
        text.append(fraction - digits.size(), '0');
        text += digits;
    }
    return text;
}

std::string fieldText(Whole value, std::string_view /*separator*/) {
    return std::to_string(value.value());
}

std::string fieldText(const Decimal& value, std::string_view separator) {
    return replacePoint(value.toString(), separator);
}

std::string fieldText(const Number& value, std::string_view separator) {
    return std::visit([&](const auto& v) { return fieldText(v, separator); }, value.value());
}

Real readFieldReal(std::string_view text, std::string_view separator) {
    return readReal(text, separator);
}

Decimal readFieldDecimal(std::string_view text, std::string_view separator) {
    const NumberParts parts = splitOrThrow(text, separator);
    try {
        return Decimal::fromDigits(parts.negative, parts.integerDigits, parts.fractionDigits);
    } catch (const NumberError&) {
        throw NumberError("\"" + std::string(text) + "\" is beyond the range of the exact decimal");
    }
}

Real readFileReal(std::string_view text) {
    return readReal(text, ".");
}

} // namespace numbers
