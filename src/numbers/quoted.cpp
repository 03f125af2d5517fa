#include "numbers/quoted.h"

namespace numbers {

namespace {

// The length of the UTF-8 sequence that starts at text[at], or 0 when the bytes there are not
// one (a stray continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
std::size_t utf8Length(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    char32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size())
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return length;
}

void appendHex(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

// The first `shown` bytes of text with every byte escaped that would not show as itself.
std::string escapedStart(std::string_view text, std::size_t shown) {
    std::string out;
    std::size_t at = 0;
    while (at < shown) {
        const unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x80) {
            const std::size_t length = utf8Length(text, at);
            if (length > 0 && at + length <= shown) {
                out.append(text.substr(at, length));
                at += length;
                continue;
            }
            if (length > 0)
                break; // a character cut by the shortening: left out whole
            appendHex(out, byte);
        } else if (byte == '"' || byte == '\\') {
            out += '\\';
            out += static_cast<char>(byte);
        } else if (byte == '\0') {
            out += "\\0";
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            appendHex(out, byte);
        } else {
            out += static_cast<char>(byte);
        }
        ++at;
    }
    return out;
}

std::string lengthOf(std::string_view text) {
    return " (" + std::to_string(text.size()) + " bytes)";
}

} // namespace

// Built by appending: GCC 12 at -O3 takes `"\"" + std::string&&` for an overlapping copy
// (-Wrestrict, a false alarm that fails the build with warnings as errors).
std::string quoted(std::string_view text) {
    std::string out = "\"";
    if (text.size() <= kQuotedMax) {
        out += escapedStart(text, text.size());
        out += '"';
        return out;
    }
    out += escapedStart(text, kQuotedKeep);
    out += "\u2026\"";
    out += lengthOf(text);
    return out;
}

std::string escaped(std::string_view text) {
    if (text.size() <= kQuotedMax)
        return escapedStart(text, text.size());
    return escapedStart(text, kQuotedKeep) + "\u2026" + lengthOf(text);
}

} // namespace numbers
