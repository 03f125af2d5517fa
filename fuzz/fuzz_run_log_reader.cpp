// The run-log reader over arbitrary files: records are read until the end of the file or a
// failure, then the same file line by line as a report reader takes it; every failure must be a
// RunFileError (or a number that does not read), never a crash.
#include "numbers/number_error.h"
#include "run/run_files.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("tx9-fuzz-reader-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    {
        std::ofstream out(folder / run::kRunLogName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    run::RunFiles files(folder.string());
    try {
        files.runLogReader().open(files.pathOf(run::kRunLogName));
        while (!files.runLogReader().atEnd()) {
            for (int item = 0; item < 4; ++item)
                (void)files.runLogReader().readNumber();
        }
    } catch (const run::RunFileError&) {
    } catch (const numbers::NumberError&) {
    }
    files.closeAll();
    try {
        run::RunFileReader lines((folder / run::kRunLogName).string(), "report reader");
        for (std::vector<run::Item> items; lines.readLine(items);) {
        }
    } catch (const run::RunFileError&) {
    }
    return 0;
}
