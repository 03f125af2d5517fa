// `tx9 plot`: starts the tx9-plot program with the same arguments. It stands beside tx9 in the
// build folder, and in the installed program's libexec folder (TX9_PLOT_FROM_BIN, relative to
// tx9's folder).

#include "tx9_command.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tx9 {

int plotCommand(int argc, char** argv) {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    const std::filesystem::path folder = error ? std::filesystem::path(".") : self.parent_path();
    const std::filesystem::path candidates[] = {folder / "tx9-plot",
                                                folder / TX9_PLOT_FROM_BIN / "tx9-plot"};
    for (const std::filesystem::path& program : candidates) {
        if (::access(program.c_str(), X_OK) != 0)
            continue;
        std::vector<char*> args;
        args.push_back(const_cast<char*>(program.c_str()));
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(program.c_str(), args.data());
        std::cerr << "tx9 plot: cannot start " << program.string() << ": " << std::strerror(errno)
                  << '\n';
        return 1;
    }
    std::cerr << "tx9 plot: the drawing program tx9-plot is not installed (looked for "
              << candidates[0].string() << " and " << candidates[1].lexically_normal().string()
              << ")\n";
    return 1;
}

} // namespace tx9
