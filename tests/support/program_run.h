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
    std::string command = "cd " + shellQuoted(folder.str()) + " && " + environment + " " +
                          shellQuoted(program);
    for (const auto& a : args)
        command += " " + shellQuoted(a);
    command += " >" + shellQuoted(out) + " 2>" + shellQuoted(err);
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
