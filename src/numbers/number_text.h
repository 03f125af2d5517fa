#pragma once

#include "numbers/kinds.h"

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
std::string fieldText(Real value, std::string_view separator);
std::string fieldText(Whole value, std::string_view separator);
std::string fieldText(const Decimal& value, std::string_view separator);
std::string fieldText(const Number& value, std::string_view separator);

// The same texts appended to out, for writers that build a whole line in one buffer.
void appendFieldText(std::string& out, Real value, std::string_view separator);
void appendFieldText(std::string& out, Whole value, std::string_view separator);
void appendFieldText(std::string& out, const Decimal& value, std::string_view separator);
void appendFieldText(std::string& out, const Number& value, std::string_view separator);

inline void appendFileText(std::string& out, Real value) {
    appendFieldText(out, value, ".");
}
inline void appendFileText(std::string& out, Whole value) {
    appendFieldText(out, value, ".");
}
inline void appendFileText(std::string& out, const Decimal& value) {
    appendFieldText(out, value, ".");
}
inline void appendFileText(std::string& out, const Number& value) {
    appendFieldText(out, value, ".");
}

inline std::string fileText(Real value) { return fieldText(value, "."); }
inline std::string fileText(Whole value) { return fieldText(value, "."); }
inline std::string fileText(const Decimal& value) { return fieldText(value, "."); }
inline std::string fileText(const Number& value) { return fieldText(value, "."); }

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

} // namespace numbers
