// `tx9 plot` and `tx9 report`: each starts its Qt program (tx9-plot, tx9-report) with the same
// arguments. They stand beside tx9 in the build folder, and in the installed program's libexec
// folder (TX9_QT_PROGRAMS_FROM_BIN, relative to tx9's folder).

#include "tx9_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tx9 {

namespace {

// Replaces this process with `name` (found beside tx9 or in the libexec folder) given argv[1..];
// returns only when it could not, with the reason on standard error, as exit status 1.
int startQtProgram(const char* name, const char* command, int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
    const std::filesystem::path candidates[] = {folder / name,
                                                folder / TX9_QT_PROGRAMS_FROM_BIN / name};
    for (const std::filesystem::path& program : candidates) {
        if (::access(program.c_str(), X_OK) != 0)
            continue;
        std::vector<char*> args;
        args.push_back(const_cast<char*>(program.c_str()));
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(program.c_str(), args.data());
        std::cerr << command << ": cannot start " << program.string() << ": "
                  << std::strerror(errno) << '\n';
        return 1;
    }
    std::cerr << command << ": the program " << name << " is not installed (looked for "
              << candidates[0].string() << " and " << candidates[1].lexically_normal().string()
              << ")\n";
    return 1;
}

} // namespace

int plotCommand(int argc, char** argv) {
    return startQtProgram("tx9-plot", "tx9 plot", argc, argv);
}

int reportCommand(int argc, char** argv) {
    return startQtProgram("tx9-report", "tx9 report", argc, argv);
}

} // namespace tx9
