/*
 * Checks the reading of command lines against a table of known options, and the wrapper that runs
 * a command with them. The reader goes from left to right and sorts arguments into flags, values,
 * repeated values and positional ones; it throws a usage error naming the option it can't use.
 * Help and version end the reading early. The wrapper turns the outcome into an exit status and
 * the texts for the two output streams, which the tests catch in string streams.
 */
#include "cli/option_reader.h"

#include "version/version.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// One option of each kind: demo takes no value, app-dir takes one and may be given once, com may
// be given again and again.
constexpr std::array kTable = {cli::flag("demo"), cli::value("app-dir"),
                               cli::repeatedValue("com")};

TEST(OptionReader, TakesAValueAfterTheNameOrAfterAnEqualsSign) {
    for (const Args& args : {Args{"--app-dir", "/data"}, Args{"--app-dir=/data"}}) {
        const cli::Arguments read = cli::read(args, kTable);
        EXPECT_EQ(read.value("app-dir"), "/data") << args.front();
    }
    // Nothing after the equals sign is an empty value, not a missing one; an option that wasn't
    // given reads as nullopt.
    EXPECT_EQ(cli::read(Args{"--app-dir="}, kTable).value("app-dir"), "");
    // The argument after a value option is its value even when it looks like an option, so demo
    // isn't set here.
    EXPECT_EQ(cli::read(Args{"--app-dir", "--demo"}, kTable).value("app-dir"), "--demo");
    // The name ends at the first equals sign and later ones belong to the value: com gets
    // "3=/dev/ttyUSB0".
    EXPECT_EQ(cli::read(Args{"--com=3=/dev/ttyUSB0"}, kTable).values("com"),
              Args{"3=/dev/ttyUSB0"});
}

TEST(OptionReader, KeepsRepeatedValuesAndPositionalArgumentsInOrder) {
    // A single "-" is an ordinary positional argument. "--" is dropped and makes everything after
    // it positional, so "--app-dir" lands among the positional arguments and the option stays
    // unset.
    const cli::Arguments read = cli::read(
        Args{"a", "--com", "3=/x", "--demo", "-", "--com=5=/y", "--", "--app-dir", "b"}, kTable);
    EXPECT_EQ(read.values("com"), (Args{"3=/x", "5=/y"}));
    EXPECT_TRUE(read.has("demo"));
    EXPECT_FALSE(read.has("app-dir"));
    EXPECT_EQ(read.value("app-dir"), std::nullopt);
    EXPECT_EQ(read.positional(), (Args{"a", "-", "--app-dir", "b"}));
    EXPECT_FALSE(read.help());
}

TEST(OptionReader, ADividerSplitsThePositionalArgumentsWhereverTheOptionsAre) {
    constexpr std::array kDivided = {cli::divider("vs"), cli::flag("json"), cli::value("window")};
    struct Case {
        Args args;
        // The number of positional arguments before the divider, or nullopt if there was none. In
        // the second case 90 is the value of window, so only a1 counts and the result is 1. A
        // divider in front gives 0, which is why has is checked separately.
        std::optional<std::size_t> at;
        Args positional;
    };
    const std::vector<Case> cases = {
        {{"a1", "a2", "--vs", "b1", "b2"}, 2, {"a1", "a2", "b1", "b2"}},
        {{"--json", "a1", "--window", "90", "--vs", "b1"}, 1, {"a1", "b1"}},
        {{"a1", "--window=90", "a2", "--vs", "--json", "b1"}, 2, {"a1", "a2", "b1"}},
        {{"--vs", "b1"}, 0, {"b1"}},
        {{"a1", "--vs"}, 1, {"a1"}},
        {{"a1", "--", "--vs", "b1"}, std::nullopt, {"a1", "--vs", "b1"}}, // "--" ends the options
        {{"a1", "a2"}, std::nullopt, {"a1", "a2"}},
    };
    for (const Case& c : cases) {
        const std::string shown = ::testing::PrintToString(c.args);
        const cli::Arguments read = cli::read(c.args, kDivided);
        EXPECT_EQ(read.dividedAt("vs"), c.at) << shown;
        EXPECT_EQ(read.has("vs"), c.at.has_value()) << shown;
        EXPECT_EQ(read.positional(), c.positional) << shown;
    }
    // A second divider would leave the split unclear, and a divider takes no value; both are
    // refused.
    EXPECT_THROW(cli::read(Args{"a", "--vs", "b", "--vs", "c"}, kDivided), cli::UsageError);
    EXPECT_THROW(cli::read(Args{"a", "--vs=b"}, kDivided), cli::UsageError);
}

TEST(OptionReader, RefusesWhatItCannotUseNamingTheOption) {
    struct Case {
        Args args;
        // Compared with the whole message, not searched for in it, so a change of wording fails
        // the test.
        std::string reason;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--bogus=1"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"--app"}, "unknown option --app"}, // no abbreviations
        {{"--app-dir"}, "option --app-dir needs a value"},
        {{"--demo=yes"}, "option --demo takes no value"},
        {{"--app-dir", "/a", "--app-dir=/b"}, "option --app-dir given twice"},
        {{"--demo", "--demo"}, "option --demo given twice"},
    };
    for (const Case& c : cases) {
        try {
            cli::read(c.args, kTable);
            ADD_FAILURE() << "accepted " << c.args.front();
        } catch (const cli::UsageError& e) {
            EXPECT_EQ(e.what(), c.reason);
        }
    }
    // Reading without app-dir is fine in itself; the error comes when a command asks for it as
    // required.
    EXPECT_THROW(cli::read(Args{}, kTable).required("app-dir"), cli::UsageError);
}

TEST(OptionReader, HelpAndVersionStopTheReading) {
    // The unknown option after --help is never reached. The other way round, below, it is met
    // first and refused, and as the value of app-dir "--help" isn't a request for help.
    EXPECT_TRUE(cli::read(Args{"--demo", "--help", "--bogus"}, kTable).help());
    EXPECT_TRUE(cli::read(Args{"-h"}, kTable).help());
    EXPECT_TRUE(cli::read(Args{"--version", "--demo", "--demo"}, kTable).version());
    EXPECT_THROW(cli::read(Args{"--bogus", "--help"}, kTable), cli::UsageError);
    EXPECT_EQ(cli::read(Args{"--app-dir", "--help"}, kTable).value("app-dir"), "--help");
}

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Takes the arguments by value because a program name is put in front and argv needs writable
// characters. The name goes in before the pointers are gathered, since inserting may move the
// strings. The pointers stay good until the function returns.
Outcome runCommand(Args args, const std::function<int(const cli::Arguments&)>& body) {
    args.insert(args.begin(), "cmd");
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    std::ostringstream out;
    std::ostringstream err;
    Outcome result;
    result.status = cli::run({"tool cmd", "usage: tool cmd [--demo]\n", kTable},
                          static_cast<int>(argv.size()), argv.data(), out, err, body);
    result.out = out.str();
    result.err = err.str();
    return result;
}

TEST(OptionReader, RunGivesEveryCommandTheSameAnswers) {
    const auto succeeds = [](const cli::Arguments&) { return 0; };
    struct Case {
        Args args;
        // Called only when the reading succeeded and neither help nor version was asked for, so in
        // the first three cases its 0 isn't what decides the status.
        std::function<int(const cli::Arguments&)> body;
        Outcome expected;
    };
    // A usage error gives status 2 and a hint to --help, whether the reader or the command's body
    // threw it. Another exception gives 1 with its message alone. Otherwise the body's own number
    // is passed on, as the 7 shows.
    const std::vector<Case> cases = {
        {{"--help"}, succeeds, {0, "usage: tool cmd [--demo]\n", ""}},
        {{"--version"}, succeeds, {0, std::string("tool ") + version::kProject + "\n", ""}},
        {{"--bogus"}, succeeds, {2, "", "tool cmd: unknown option --bogus\nTry 'tool cmd --help'.\n"}},
        {{},
         [](const cli::Arguments&) -> int { throw cli::UsageError("a file is needed"); },
         {2, "", "tool cmd: a file is needed\nTry 'tool cmd --help'.\n"}},
        {{},
         [](const cli::Arguments&) -> int { throw std::runtime_error("disk full"); },
         {1, "", "tool cmd: disk full\n"}},
        {{"--demo"}, [](const cli::Arguments& a) { return a.has("demo") ? 7 : 0; }, {7, "", ""}},
    };
    for (const Case& c : cases) {
        const Outcome run = runCommand(c.args, c.body);
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(run.status, c.expected.status) << shown;
        EXPECT_EQ(run.out, c.expected.out) << shown;
        EXPECT_EQ(run.err, c.expected.err) << shown;
    }
}

} // namespace
