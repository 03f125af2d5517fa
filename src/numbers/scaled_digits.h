#pragma once

#include <string>
#include <string_view>

namespace numbers {

// Appends the text of digits * 10^exponent, with "-" before it for a negative value: for an
// exponent of 0 or more the digits and that many zeros, otherwise the digits with `point` placed
// -exponent digits from their end and a single 0 before the point for magnitudes below 1, zeros
// filling in between; never an exponent. Expects digits without leading zeros ("0" alone for a
// zero); trailing zeros in them are written as they are.
inline void appendScaledDigits(std::string& out, bool negative, std::string_view digits,
                               int exponent, std::string_view point) {
    if (negative)
        out += '-';
    if (exponent >= 0) {
        out += digits;
        out.append(static_cast<std::size_t>(exponent), '0');
        return;
    }
    const auto fraction = static_cast<std::size_t>(-exponent);
    if (fraction < digits.size()) {
        out += digits.substr(0, digits.size() - fraction);
        out += point;
        out += digits.substr(digits.size() - fraction);
    } else {
        out += '0';
        out += point;
        out.append(fraction - digits.size(), '0');
        out += digits;
    }
}

} // namespace numbers
