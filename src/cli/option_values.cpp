/*
 * Turns the text of an option into a checked number or throws a UsageError that says what the
 * option takes. numberText() and wholeText() only answer whether a text is a number; readNumber(),
 * readWhole() and readNumbers() add the limits or the count and hand every refusal to refuse(),
 * which builds the message. number() and whole() stand on top of these and take the text out of
 * parsed Arguments.
 */
#include "cli/option_values.h"

#include "numbers/number_error.h"
#include "numbers/number_text.h"
#include "numbers/quoted.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace cli {

namespace {

std::string shown(double value) {
    return numbers::fileText(numbers::Real(value));
}

// An infinite end means no limit and is left unsaid. Each piece brings its own leading space or
// comma because it is appended straight to "a number of ...": above(0) gives " above 0", while
// atLeast(0) gives ", 0 or more".
std::string rangeText(const Range& r) {
    const bool low = std::isfinite(r.least);
    const bool high = std::isfinite(r.most);
    if (low && high)
        return r.aboveLeast ? " above " + shown(r.least) + " and at most " + shown(r.most)
                            : " from " + shown(r.least) + " to " + shown(r.most);
    if (low)
        return r.aboveLeast ? " above " + shown(r.least) : ", " + shown(r.least) + " or more";
    if (high)
        return " at most " + shown(r.most);
    return {};
}

bool within(double value, const Range& r) {
    return (r.aboveLeast ? value > r.least : value >= r.least) && value <= r.most;
}

// With `commaIsPoint`, "1,5" is tried again as "1.5", which reads, so the hint is added; "1,5,2"
// becomes "1.5.2", which does not, so there is no hint.
[[noreturn]] void refuse(std::string_view option, std::string_view text, const std::string& needs,
                         bool commaIsPoint = true) {
    std::string message =
        std::string(option) + " needs " + needs + ", not " + numbers::quoted(text);
    // A comma where the point goes (a habit of the user's locale) is said so.
    if (commaIsPoint && text.find(',') != std::string_view::npos) {
        std::string pointed(text);
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        if (numberText(pointed))
            message += " (\".\" is the point)";
    }
    throw UsageError(message);
}

} // namespace

std::optional<double> numberText(std::string_view text) {
    try {
        const double value = numbers::readFileReal(text).value();
        // Callers get finite values only, so an infinite end of a Range never has to be compared
        // with an infinite value.
        if (std::isfinite(value))
            return value;
    } catch (const numbers::NumberError&) {
    }
    return std::nullopt;
}

std::optional<std::uint64_t> wholeText(std::string_view text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character that is not a digit, so "12ms" leaves `ptr` before
    // `end` and is refused; a number past 2^64 - 1 is reported through `ec`.
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

double readNumber(std::string_view option, std::string_view text, std::string_view what,
                  Range range) {
    const std::optional<double> value = numberText(text);
    if (!value || !within(*value, range))
        refuse(option, text,
               "a number" + (what.empty() ? std::string() : " of " + std::string(what)) +
                   rangeText(range));
    // refuse() never returns, so a value is present here.
    return *value;
}

std::uint64_t readWhole(std::string_view option, std::string_view text, std::string_view what,
                        std::uint64_t least, std::uint64_t most) {
    const std::optional<std::uint64_t> value = wholeText(text);
    if (!value || *value < least || *value > most) {
        // The limits are named only when the caller narrowed them: 1 to 10 adds " from 1 to 10",
        // the defaults add nothing.
        const bool bounded = least != 0 || most != std::numeric_limits<std::uint64_t>::max();
        refuse(option, text,
               "a whole number" + (what.empty() ? std::string() : " of " + std::string(what)) +
                   (bounded ? " from " + std::to_string(least) + " to " + std::to_string(most)
                            : std::string()));
    }
    return *value;
}

std::vector<double> readNumbers(std::string_view option, std::string_view text,
                                std::initializer_list<std::string_view> names) {
    std::string form;
    for (const std::string_view name : names)
        form += (form.empty() ? "" : ",") + std::string(name);
    std::vector<double> values;
    std::size_t at = 0;
    for (;;) {
        const std::size_t comma = text.find(',', at);
        // For the last number `comma` is npos and the count is far too long, which substr cuts at
        // the end of the text. After a trailing comma `at` equals the size, which substr allows,
        // and the piece is empty.
        const std::optional<double> value = numberText(text.substr(at, comma - at));
        if (!value)
            refuse(option, text, form, false);
        values.push_back(*value);
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    // Too few or too many numbers are noticed only after all of them have been read.
    if (values.size() != names.size())
        refuse(option, text, form, false);
    return values;
}

std::optional<double> number(const Arguments& args, std::string_view name, std::string_view what,
                             Range range) {
    const std::optional<std::string> text = args.value(name);
    if (!text)
        return std::nullopt;
    // Arguments knows the name without dashes, the message shows it with them. A bad text throws,
    // so an empty result means only that the option was not given.
    return readNumber("--" + std::string(name), *text, what, range);
}

std::optional<std::uint64_t> whole(const Arguments& args, std::string_view name,
                                   std::string_view what, std::uint64_t least, std::uint64_t most) {
    const std::optional<std::string> text = args.value(name);
    if (!text)
        return std::nullopt;
    return readWhole("--" + std::string(name), *text, what, least, most);
}

} // namespace cli
