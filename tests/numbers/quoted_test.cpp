/*
 * Checks how quoted and escaped make text fit for display: control characters, quotes, backslashes
 * and bytes that are not valid UTF-8 become escapes, and a long text is cut to its start and its
 * length in bytes.
 */
#include "numbers/quoted.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(Quoted, EscapesWhatWouldNotShowAsItself) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // The s suffix keeps the zero byte inside the string. In "1\0002" the octal escape ends after
    // three digits, so the 2 is a character of its own.
    const Case cases[] = {
        {"", "\"\""},
        {"12,5", "\"12,5\""},
        {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
        {"1\0002"s, R"("1\02")"},
        {"a\nb\rc\td", R"("a\nb\rc\td")"},
        {"\x01\x1B[31m\x7F", R"("\x01\x1B[31m\x7F")"},
        {"50 \xC2\xB5m \xE2\x80\x94 \xF0\x9F\x94\xA7", "\"50 \xC2\xB5m \xE2\x80\x94 \xF0\x9F\x94\xA7\""},
        {"\xFF\xFE", R"("\xFF\xFE")"},
        {"\xC3", R"("\xC3")"},                 // a cut sequence
        {"\xC0\xAF", R"("\xC0\xAF")"},         // overlong
        {"\xED\xA0\x80", R"("\xED\xA0\x80")"}, // a surrogate
        {"\x80x", R"("\x80x")"},               // a stray continuation byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(numbers::quoted(c.text), c.quoted) << numbers::quoted(c.text);
}

TEST(Quoted, ShortensALongTextToItsStartAndItsLength) {
    const std::string digits(100000, '7');
    EXPECT_EQ(numbers::quoted(digits), "\"" + std::string(40, '7') + "\u2026\" (100000 bytes)");
    EXPECT_EQ(numbers::escaped(digits), std::string(40, '7') + "\u2026 (100000 bytes)");
    const std::string sixty(60, 'x');
    EXPECT_EQ(numbers::quoted(sixty), "\"" + sixty + "\"") << "up to 60 bytes are shown whole";
    // A character that the cut would split is left out whole.
    const std::string accents = std::string(39, 'a') + "\xC3\xA9" + std::string(30, 'b');
    // The 40-byte cut would fall inside the two-byte character after 39 letters, so 39 bytes
    // remain; the length still counts the whole text, 39 + 2 + 30 = 71.
    EXPECT_EQ(numbers::quoted(accents), "\"" + std::string(39, 'a') + "\u2026\" (71 bytes)");
}

TEST(Quoted, EscapedIsTheQuoteWithoutItsQuotes) {
    EXPECT_EQ(numbers::escaped("--bogus"), "--bogus");
    EXPECT_EQ(numbers::escaped("--a\nb"), R"(--a\nb)");
}

} // namespace
