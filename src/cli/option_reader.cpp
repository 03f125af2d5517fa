/*
 * Reads a command line against a program's table of options and runs the program's body with the
 * result. read() goes through the arguments once, left to right, sorting them into options,
 * positionals and dividers, and throws UsageError at the first one it cannot accept. The accessors
 * then search what was gathered, in the order given. run() ties it together: it answers help and
 * version itself, calls the body otherwise, and turns exceptions into a message and an exit
 * status.
 */
#include "cli/option_reader.h"
#include "numbers/quoted.h"

#include "version/version.h"

#include <algorithm>
#include <ostream>

namespace cli {

namespace {

// The pointer is into the caller's table and lasts as long as that does.
const Option* find(std::span<const Option> table, std::string_view name) {
    const auto it = std::find_if(table.begin(), table.end(),
                                 [name](const Option& o) { return o.name == name; });
    return it == table.end() ? nullptr : &*it;
}

} // namespace

bool Arguments::has(std::string_view name) const {
    return std::any_of(m_options.begin(), m_options.end(),
                       [name](const auto& given) { return given.first == name; });
}

// An option given with an empty value returns an empty text, which differs from nothing, so
// required() accepts it. For a repeated option this is the first value; values() has them all.
std::optional<std::string> Arguments::value(std::string_view name) const {
    for (const auto& [given, text] : m_options) {
        if (given == name)
            return text;
    }
    return std::nullopt;
}

std::string Arguments::required(std::string_view name) const {
    std::optional<std::string> text = value(name);
    if (!text)
        throw UsageError("option --" + std::string(name) + " is required");
    return *text;
}

std::vector<std::string> Arguments::values(std::string_view name) const {
    std::vector<std::string> texts;
    for (const auto& [given, text] : m_options) {
        if (given == name)
            texts.push_back(text);
    }
    return texts;
}

// The result counts the positionals before the divider: for "a b --div c" it is 2, so the second
// group starts at index 2.
std::optional<std::size_t> Arguments::dividedAt(std::string_view name) const {
    for (const auto& [given, at] : m_dividers) {
        if (given == name)
            return at;
    }
    return std::nullopt;
}

Arguments read(std::span<const std::string> arguments, std::span<const Option> table) {
    Arguments args;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // An option that takes its value from the next argument consumes it below, so a "--" in
        // that place is a value and does not end the options.
        if (arg == "--") {
            args.m_positional.insert(args.m_positional.end(), arguments.begin() + i + 1,
                                     arguments.end());
            break;
        }
        // Reading stops here, so later mistakes go unreported, while an earlier one has already
        // thrown. The test must precede the one for single dashes, which would refuse -h.
        if (arg == "--help" || arg == "-h") {
            args.m_help = true;
            break;
        }
        if (arg == "--version") {
            args.m_version = true;
            break;
        }
        // A lone "-" and an empty argument count as positionals; "-5" does not, and needs a "--"
        // before it.
        if (arg.size() < 2 || arg[0] != '-') {
            args.m_positional.push_back(arg);
            continue;
        }
        if (arg[1] != '-')
            throw UsageError("unknown option " + numbers::escaped(arg));

        // Only the first equals sign divides: "--label=a=b" has it at 7, so the name is the 5
        // characters from 2 and the value is "a=b".
        const std::size_t equals = arg.find('=');
        const std::string name = arg.substr(2, equals == std::string::npos ? arg.npos : equals - 2);
        const std::string shown = "--" + name;
        const Option* option = find(table, name);
        if (option == nullptr)
            throw UsageError("unknown option " + numbers::escaped(shown));
        if (!option->repeats && args.has(name))
            throw UsageError("option " + numbers::escaped(shown) + " given twice");
        std::string text;
        if (option->kind == Option::Kind::Divider) {
            if (equals != std::string::npos)
                throw UsageError("option " + numbers::escaped(shown) + " takes no value");
            // Noted as a position here and as an option below, so has() and the check for repeats
            // see dividers too.
            args.m_dividers.emplace_back(name, args.m_positional.size());
        } else if (option->kind == Option::Kind::Flag) {
            if (equals != std::string::npos)
                throw UsageError("option " + numbers::escaped(shown) + " takes no value");
        } else if (equals != std::string::npos) {
            text = arg.substr(equals + 1);
        } else if (i + 1 < arguments.size()) {
            // Taken whatever it looks like, even with leading dashes, and the index moves on so it
            // is not read again as an argument.
            text = arguments[++i];
        } else {
            throw UsageError("option " + shown + " needs a value");
        }
        args.m_options.emplace_back(name, std::move(text));
    }
    return args;
}

Arguments read(int argc, char** argv, std::span<const Option> table) {
    // Skips the program's name; with argc 0 the range is empty instead of starting past its end.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    return read(arguments, table);
}

int reportUsageError(std::string_view program, std::string_view reason, std::ostream& errors) {
    errors << program << ": " << reason << "\nTry '" << program << " --help'.\n";
    return kUsageStatus;
}

void printVersion(std::string_view program, std::ostream& out) {
    // Only the first word of the program's name is printed, so "tool list" shows as "tool"; a name
    // without a space is kept whole.
    out << program.substr(0, program.find(' ')) << ' ' << version::kProject << '\n';
}

int run(const Command& command, int argc, char** argv, std::ostream& out, std::ostream& errors,
        const std::function<int(const Arguments&)>& body) {
    // The body runs inside the try as well, so a UsageError from required() gets the same hint and
    // status as one from read(). Other standard exceptions give their reason and status 1.
    try {
        const Arguments args = read(argc, argv, command.options);
        if (args.help()) {
            out << command.usage;
            return 0;
        }
        if (args.version()) {
            printVersion(command.program, out);
            return 0;
        }
        return body(args);
    } catch (const UsageError& e) {
        return reportUsageError(command.program, e.what(), errors);
    } catch (const std::exception& e) {
        errors << command.program << ": " << e.what() << '\n';
        return 1;
    }
}

} // namespace cli
