#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace numbers {

// A text as a message quotes it: between double quotes, every byte that a terminal or a log would
// not show as itself written as an escape (\" \\ \0 \n \r \t, \xNN for the other control bytes
// and for bytes that are not UTF-8), and a text longer than kQuotedMax bytes cut to its first
// kQuotedKeep bytes, "…" and its length in bytes. So a message that quotes what a user or a file
// gave stays one readable line, and the reason written after the quote is never lost (a NUL
// inside a std::string would end the message that what() hands on).
inline constexpr std::size_t kQuotedMax = 60;
inline constexpr std::size_t kQuotedKeep = 40;
std::string quoted(std::string_view text);
// The same without the double quotes, for texts that messages show bare, such as an option name.
std::string escaped(std::string_view text);

} // namespace numbers
