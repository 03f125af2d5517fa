#pragma once

// The one option reader of every program and every tx9 command. A command describes its options
// in a small table; the reader takes `--name VALUE` and `--name=VALUE` alike, refuses an option
// given twice unless its row says it repeats, and knows --help (-h) and --version for everyone.
// Usage errors are answered the same way everywhere: "PROGRAM: reason", then
// "Try 'PROGRAM --help'.", exit status 2.

#include <functional>
#include <initializer_list>
#include <iosfwd>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cli {

// The exit status of a command line the program cannot use.
inline constexpr int kUsageStatus = 2;

// A command line the program cannot use; the message names the argument and what is wrong.
class UsageError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// One row of a command's option table.
struct Option {
    // A divider is a flag that splits the positional arguments in two: those given before it and
    // those after (`tx9 compare A1 A2 --vs B1 B2`).
    enum class Kind { Flag, Value, Divider };
    std::string_view name; // without the dashes: "app-dir" is read as --app-dir
    Kind kind = Kind::Flag;
    bool repeats = false; // may be given more than once; values() keeps them in order
};

constexpr Option flag(std::string_view name) {
    return {name, Option::Kind::Flag, false};
}
constexpr Option value(std::string_view name) {
    return {name, Option::Kind::Value, false};
}
constexpr Option repeatedValue(std::string_view name) {
    return {name, Option::Kind::Value, true};
}
constexpr Option divider(std::string_view name) {
    return {name, Option::Kind::Divider, false};
}

// What read() found, in the order given.
class Arguments {
public:
    bool help() const { return m_help; }
    bool version() const { return m_version; }

    // The option was given (a flag, or a value option with any value).
    bool has(std::string_view name) const;
    // The value of an option given at most once; nothing when it was not given.
    std::optional<std::string> value(std::string_view name) const;
    // As value(), but throws UsageError "option --NAME is required" when it was not given.
    std::string required(std::string_view name) const;
    // Every value of a repeating option, in the order given.
    std::vector<std::string> values(std::string_view name) const;
    // The options as given, name (without dashes) and value ("" for a flag).
    const std::vector<std::pair<std::string, std::string>>& options() const { return m_options; }
    // The arguments that are not options, in order.
    const std::vector<std::string>& positional() const { return m_positional; }
    // How many of positional() came before the divider NAME; nothing when it was not given.
    std::optional<std::size_t> dividedAt(std::string_view name) const;

private:
    friend Arguments read(std::span<const std::string>, std::span<const Option>);
    bool m_help = false;
    bool m_version = false;
    std::vector<std::pair<std::string, std::string>> m_options;
    std::vector<std::string> m_positional;
    std::vector<std::pair<std::string, std::size_t>> m_dividers;
};

// Reads the arguments after the program or command name by `table`. Options and positional
// arguments may come in any order; "--" ends the options, everything after it is positional, and
// so is a lone "-". Once --help or --version is met, nothing after it is read. Throws
// UsageError for an unknown option, a missing value, a value given to a flag and an option given
// twice that does not repeat.
Arguments read(std::span<const std::string> arguments, std::span<const Option> table);
// The same over main's argv: argv[0] (the program or command name) is skipped.
Arguments read(int argc, char** argv, std::span<const Option> table);

// Writes "PROGRAM: REASON" and "Try 'PROGRAM --help'." to `errors`; returns kUsageStatus.
int reportUsageError(std::string_view program, std::string_view reason, std::ostream& errors);

// Writes "NAME VERSION" with the project's version; NAME is the first word of `program`.
void printVersion(std::string_view program, std::ostream& out);

// A command: its name as it starts every message ("tx9 replay"), its --help text, its options.
struct Command {
    std::string_view program;
    std::string_view usage;
    std::span<const Option> options;
};

// The whole life of a command's command line: reads argv[1..] by the command's table; answers
// --help (the usage on `out`) and --version with status 0; else returns what `body` returns. A
// UsageError thrown by the reader or by `body` is reported by reportUsageError (status 2), any
// other exception as "PROGRAM: REASON" on `errors` with status 1.
int run(const Command& command, int argc, char** argv, std::ostream& out, std::ostream& errors,
        const std::function<int(const Arguments&)>& body);

} // namespace cli
