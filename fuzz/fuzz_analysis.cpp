// The analysis over arbitrary files: the same bytes as a run log (with a flywheel) and as a run
// report, each analysed when it reads. Every failure must be an AnalysisError, never a crash or
// undefined behaviour, and an analysis gives a curve value for every sample.
#include "analysis/analysis.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

void analyseWhenItReads(const std::filesystem::path& file, bool report) {
    try {
        const analysis::RunData run =
            report ? analysis::readReport(file) : analysis::readRunLog(file, {50, 500});
        const analysis::Analysis a = analysis::analyse(run);
        if (a.curves.torqueMNm.size() != run.samples.size() ||
            a.curves.uncertain.size() != run.samples.size() || a.pull.end > run.samples.size() ||
            a.coast.end > run.samples.size())
            std::abort();
    } catch (const analysis::AnalysisError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path folder = [] {
        auto p = std::filesystem::temp_directory_path() /
                 ("tx9-fuzz-analysis-" + std::to_string(::getpid()));
        std::filesystem::create_directories(p);
        return p;
    }();
    const std::filesystem::path file = folder / "run.txt";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    analyseWhenItReads(file, false);
    analyseWhenItReads(file, true);
    return 0;
}
