#pragma once

#include "numbers/kinds.h"

#include <concepts>
#include <string>
#include <string_view>

namespace numbers {

// Number text: how a number of each kind is shown in a field of the window (field text, with the
// user's decimal separator) and written into the run files (file text, always ".").
//
// Both forms: no digit grouping, no sign for a positive value, "-" directly before the first
// digit of a negative one, never an exponent; a Real rounded to 15 significant digits, a Decimal
// with all its digits, a Whole as its digits; trailing zeros after the separator dropped, and the
// separator too when no digit follows; a single 0 before the separator for magnitudes below 1.
// A conversion to text never fails.
//
// The four kinds each have their writer, appending to out (for writers that build a whole line
// in one buffer); fieldText, fileText and appendFileText are the same texts as a string or with
// "." as the separator.
void appendFieldText(std::string& out, Real value, std::string_view separator);
void appendFieldText(std::string& out, Whole value, std::string_view separator);
void appendFieldText(std::string& out, const Decimal& value, std::string_view separator);
void appendFieldText(std::string& out, const Number& value, std::string_view separator);

// Real, Whole, Decimal, or a Number holding any of them.
template <typename T>
concept NumberKind = std::same_as<T, Real> || std::same_as<T, Whole> ||
                     std::same_as<T, Decimal> || std::same_as<T, Number>;

template <NumberKind T>
std::string fieldText(const T& value, std::string_view separator) {
    std::string text;
    appendFieldText(text, value, separator);
    return text;
}

template <NumberKind T>
void appendFileText(std::string& out, const T& value) {
    appendFieldText(out, value, ".");
}

template <NumberKind T>
std::string fileText(const T& value) {
    return fieldText(value, ".");
}

// Reading a field text: a decimal number written with the user's separator, blanks (spaces and
// tabs) around it ignored, an optional leading "+" or "-", digits before or after the separator
// or both. No grouping and no exponent. " ", "" and anything else that is not such a number
// throw NumberError with a message that quotes the text.
Real readFieldReal(std::string_view text, std::string_view separator);
// The same text read directly as an exact decimal; more than 28 digits after the separator are
// rounded, a value beyond the range throws NumberError.
Decimal readFieldDecimal(std::string_view text, std::string_view separator);

// Reading a file text (one item of the run log): the same form with "." as the point, so both
// "0.5" and ".5" read as one half; held as a Real, correctly rounded.
Real readFileReal(std::string_view text);
// The plain part of that reading, for a reader that reads items straight from its buffer: at
// `begin`, a sign, digits and at most one point, up to the first other character or `end`. When
// there is at least one digit and the number is within a double's range, sets `value` to it
// correctly rounded and returns where it stopped; otherwise nullptr, and the item is for
// readFileReal, which says what is wrong with it.
const char* readPlainFileReal(const char* begin, const char* end, double& value);

} // namespace numbers
