#pragma once
// The readers of option values, beside the option table: numbers as a command line gives them,
// lists of them, and one word of a table. A number takes "." as the point whatever the locale,
// as the run files do: a command line in a script means the same on every machine. Every reader
// throws UsageError naming the option, what it takes and the text it was given:
// `--window needs a number of milliseconds above 0, not "fast"`.

#include "cli/option_reader.h"

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// The numbers an option takes: from `least` to `most`, `least` itself left out when `aboveLeast`.
struct Range {
    double least = -std::numeric_limits<double>::infinity();
    double most = std::numeric_limits<double>::infinity();
    bool aboveLeast = false;
};

// More than `least` ("above 0"), with no upper end.
constexpr Range above(double least) {
    return {least, std::numeric_limits<double>::infinity(), true};
}
// `least` or more, with no upper end.
constexpr Range atLeast(double least) {
    return {least, std::numeric_limits<double>::infinity(), false};
}

// A number as an option's value gives it: digits with at most one "." (no grouping, no exponent,
// no "inf" or "nan"), an optional sign, blanks around it ignored; nothing for any other text.
std::optional<double> numberText(std::string_view text);
// A whole number: decimal digits alone, within 0 to 2^64 - 1; nothing for any other text.
std::optional<std::uint64_t> wholeText(std::string_view text);

// A number of option `option` ("--window") as numberText reads it, within `range`. `what` names
// what it counts, for the message ("milliseconds"; empty for a plain number).
double readNumber(std::string_view option, std::string_view text, std::string_view what,
                  Range range = {});
// A whole number of digits alone, from `least` to `most`.
std::uint64_t readWhole(std::string_view option, std::string_view text, std::string_view what,
                        std::uint64_t least = 0,
                        std::uint64_t most = std::numeric_limits<std::uint64_t>::max());
// "A,B,C": exactly as many numbers as `names`, each as readNumber reads one (any value; the
// caller checks each against the others); the message shows the form ("--motor needs
// KV,OHMS,NO_LOAD_A, not ...").
std::vector<double> readNumbers(std::string_view option, std::string_view text,
                                std::initializer_list<std::string_view> names);

// The same for an option of `args` (its name without the dashes): nothing when not given.
std::optional<double> number(const Arguments& args, std::string_view name, std::string_view what,
                             Range range = {});
std::optional<std::uint64_t> whole(const Arguments& args, std::string_view name,
                                   std::string_view what, std::uint64_t least = 0,
                                   std::uint64_t most = std::numeric_limits<std::uint64_t>::max());

} // namespace cli
