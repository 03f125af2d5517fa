#pragma once
// One of the project's programs run as a person runs it, through the shell: arguments, exit
// status, standard output and error.

#include "support/temp_folder.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tx9test {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string shellQuoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    return q + "'";
}

// Runs `program` with `args` in `folder` (its working folder); `environment` goes before the
// program on the shell's command line ("QT_QPA_PLATFORM= LC_ALL=C").
inline Outcome runProgram(const std::string& program, const TempFolder& folder,
                          const std::vector<std::string>& args, const std::string& environment = "") {
    const std::string out = folder.file(".out");
    const std::string err = folder.file(".err");
    // Built by appending: GCC 12 at -O3 reports an overlapping memcpy that cannot happen inside
    // the inlined `" " + std::string&&` (GCC bug 105329, a false -Wrestrict that a diagnostic
    // pragma here does not reach, as it fires in the inlined library code).
    std::string command;
    const auto add = [&command](const char* text, const std::string& word) {
        command += text;
        command += shellQuoted(word);
    };
    add("cd ", folder.str());
    command += " && " + environment;
    add(" ", program);
    for (const auto& a : args)
        add(" ", a);
    add(" >", out);
    add(" 2>", err);
    const int raw = std::system(command.c_str());
    Outcome o;
    o.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    o.out = readFileOrEmpty(out);
    o.err = readFileOrEmpty(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return o;
}

} // namespace tx9test
