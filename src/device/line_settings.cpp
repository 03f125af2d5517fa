/*
 * Turns a text such as "115200,N,8,1" into LineSettings. The text is cut at its commas into
 * trimmed items, which are then checked from left to right; the first bad one ends the parse with
 * a PortError quoting the whole text. Settings are returned only when all four items hold.
 */
#include "device/line_settings.h"
#include "numbers/quoted.h"

#include "device/serial_backend.h"

#include <cctype>
#include <charconv>
#include <vector>

namespace device {

namespace {

std::string trimmed(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1])))
        --end;
    return s.substr(begin, end - begin);
}

// Empty items are kept, so the count shows a missing or surplus comma: "9600,N,8," gives four
// items, the last empty, and an empty text gives one.
std::vector<std::string> items(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        std::size_t comma = text.find(',', start);
        // At the last item comma is npos; the huge count this gives makes substr take the rest.
        out.push_back(trimmed(text.substr(start, comma - start)));
        if (comma == std::string::npos)
            return out;
        start = comma + 1;
    }
}

// The digits are checked first because from_chars would take a minus sign and stop quietly at
// trailing letters. A number too large for int fails through ec.
bool wholeNumber(const std::string& s, int& value) {
    if (s.empty())
        return false;
    for (char c : s)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return false;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

} // namespace

LineSettings parseLineSettings(const std::string& text) {
    // Only builds the error; the throw stays with the caller.
    auto fail = [&](const std::string& what) -> PortError {
        return PortError("line settings " + numbers::quoted(text) + ": " + what);
    };
    std::vector<std::string> parts = items(text);
    // Must come before the items are indexed below.
    if (parts.size() != 4)
        throw fail("expected four items, baud,parity,data bits,stop bits (such as "
                   "115200,N,8,1), found " +
                   std::to_string(parts.size()));

    LineSettings settings;
    if (!wholeNumber(parts[0], settings.baud) || settings.baud <= 0)
        throw fail("baud rate " + numbers::quoted(parts[0]) + " is not a positive whole number");

    const std::string& parity = parts[1];
    if (parity.size() != 1)
        throw fail("parity " + numbers::quoted(parity) + " is not one of N, E, O, M, S");
    // Either case is taken: "n" reads as N.
    switch (std::toupper(static_cast<unsigned char>(parity[0]))) {
    case 'N':
        settings.parity = LineSettings::Parity::None;
        break;
    case 'E':
        settings.parity = LineSettings::Parity::Even;
        break;
    case 'O':
        settings.parity = LineSettings::Parity::Odd;
        break;
    case 'M':
        settings.parity = LineSettings::Parity::Mark;
        break;
    case 'S':
        settings.parity = LineSettings::Parity::Space;
        break;
    default:
        throw fail("parity " + numbers::quoted(parity) + " is not one of N, E, O, M, S");
    }

    // Read as a number, so "08" passes as 8.
    if (!wholeNumber(parts[2], settings.dataBits) || settings.dataBits < 5 || settings.dataBits > 8)
        throw fail("data bits " + numbers::quoted(parts[2]) + " is not one of 5, 6, 7, 8");

    // Compared as text, unlike the data bits: "1.0" and "01" are refused.
    if (parts[3] == "1")
        settings.stopBits = LineSettings::StopBits::One;
    else if (parts[3] == "1.5")
        settings.stopBits = LineSettings::StopBits::OneAndHalf;
    else if (parts[3] == "2")
        settings.stopBits = LineSettings::StopBits::Two;
    else
        throw fail("stop bits " + numbers::quoted(parts[3]) + " is not one of 1, 1.5, 2");
    return settings;
}

} // namespace device
