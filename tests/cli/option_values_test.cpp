/*
 * Holds the command-line option readers to the values they accept and to the exact text of their
 * refusals. Literal texts go straight into readNumber, readWhole and readNumbers, and either the
 * value returned or the text of the UsageError thrown is compared. The last test starts a step
 * earlier: cli::read turns the argument words into Arguments by a table of options, and number and
 * whole then look one up by its name without the dashes. The tests share no state.
 */
#include "cli/option_values.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace {

// Every number option reads the same way: "." as the point, the whole text a number, the range
// kept, and a refusal that names the option, what it takes and the text.
TEST(OptionValues, NumbersTakeThePointAndTheirRangeAndNameTheOptionWhenRefused) {
    struct Case {
        const char* text;
        cli::Range range;
        std::optional<double> value; // nothing: refused
        const char* message = "";    // the refusal, whole
    };
    // {0, 1} takes both its limits, while above(0) refuses 0 itself. {} sets no limit, so its
    // refusals name none.
    const std::vector<Case> cases = {
        {"120", cli::above(0), 120},
        {"0.5", cli::above(0), 0.5},
        {".5", cli::above(0), 0.5},
        {"-2.25", {}, -2.25},
        {"1", {0, 1}, 1},
        {"0", {0, 1}, 0},
        {"0", cli::above(0), std::nullopt, "--x needs a number of seconds above 0, not \"0\""},
        {"1.5", {0, 1}, std::nullopt, "--x needs a number of seconds from 0 to 1, not \"1.5\""},
        {"-1", cli::atLeast(0), std::nullopt,
         "--x needs a number of seconds, 0 or more, not \"-1\""},
        {"1,5", cli::above(0), std::nullopt,
         "--x needs a number of seconds above 0, not \"1,5\" (\".\" is the point)"},
        {"1e3", {}, std::nullopt, "--x needs a number of seconds, not \"1e3\""},
        {"inf", {}, std::nullopt, "--x needs a number of seconds, not \"inf\""},
        {"nan", {}, std::nullopt, "--x needs a number of seconds, not \"nan\""},
        {"0x10", {}, std::nullopt, "--x needs a number of seconds, not \"0x10\""},
        {"", {}, std::nullopt, "--x needs a number of seconds, not \"\""},
        {"1.2.3", {}, std::nullopt, "--x needs a number of seconds, not \"1.2.3\""},
        {"5 s", {}, std::nullopt, "--x needs a number of seconds, not \"5 s\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        if (c.value) {
            // Compared without a tolerance, as 120, 0.5 and -2.25 are exact in binary.
            EXPECT_EQ(cli::readNumber("--x", c.text, "seconds", c.range), *c.value);
            continue;
        }
        try {
            cli::readNumber("--x", c.text, "seconds", c.range);
            ADD_FAILURE() << "taken";
        } catch (const cli::UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(OptionValues, WholeNumbersAreDigitsAloneWithinTheirRange) {
    // 2^64 - 1, which is 18446744073709551615. The refused list below holds that number plus one,
    // which must not wrap round to 0.
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(cli::readWhole("--seed", "0", ""), 0u);
    EXPECT_EQ(cli::readWhole("--seed", "18446744073709551615", ""), kMost);
    EXPECT_EQ(cli::readWhole("--chunk", "64", "bytes", 1), 64u);
    // strtoull would take several of these: "-1" wraps to the largest value, and the blank of " 1"
    // is skipped.
    for (const char* text : {"-1", "+1", "1.0", "1e3", "18446744073709551616", "", " 1", "x"}) {
        try {
            cli::readWhole("--seed", text, "");
            ADD_FAILURE() << text << " taken";
        } catch (const cli::UsageError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "--seed needs a whole number, not \"" + std::string(text) + "\"");
        }
    }
    // With a lowest value given, the refusal states the range, its upper end being the type's own
    // limit.
    try {
        cli::readWhole("--chunk", "0", "bytes", 1);
        ADD_FAILURE() << "0 taken";
    } catch (const cli::UsageError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "--chunk needs a whole number of bytes from 1 to 18446744073709551615, not \"0\"");
    }
}

TEST(OptionValues, AListHasExactlyItsNumbersAndShowsItsFormWhenRefused) {
    EXPECT_EQ(cli::readNumbers("--motor", "1000,0.05,1.5", {"KV", "OHMS", "NO_LOAD_A"}),
              (std::vector<double>{1000, 0.05, 1.5}));
    // One number short, one too many, an empty place, a word and no text at all: each gets the
    // same refusal, showing the whole form.
    for (const char* text : {"1000,0.05", "1000,0.05,1.5,2", "1000,,1.5", "1000,x,1.5", ""}) {
        try {
            cli::readNumbers("--motor", text, {"KV", "OHMS", "NO_LOAD_A"});
            ADD_FAILURE() << text << " taken";
        } catch (const cli::UsageError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "--motor needs KV,OHMS,NO_LOAD_A, not \"" + std::string(text) + "\"");
        }
    }
}

TEST(OptionValues, AnOptionNotGivenIsNothingAndOneGivenIsReadByItsName) {
    constexpr std::array kTable = {cli::value("window"), cli::value("seed")};
    const std::vector<std::string> given = {"--window=80"};
    const cli::Arguments args = cli::read(given, kTable);
    EXPECT_EQ(cli::number(args, "window", "milliseconds", cli::above(0)), 80);
    // In the table but not among the words: nothing rather than 0, so it differs from "--seed 0".
    EXPECT_EQ(cli::whole(args, "seed", ""), std::nullopt);
    // The value as a word of its own, where the case above joins it with "=".
    const std::vector<std::string> bad = {"--window", "0"};
    EXPECT_THROW(cli::number(cli::read(bad, kTable), "window", "milliseconds", cli::above(0)),
                 cli::UsageError);
}

} // namespace
