#include "analysis/analysis.h"

// Placeholder bodies so others can build against the interface; the real ones follow.
namespace analysis {
namespace {
[[noreturn]] void notImplemented(const char* what) {
    throw AnalysisError(std::string(what) + ": not implemented");
}
} // namespace

double Flywheel::inertia() const {
    const double r = radiusMm / 1000.0;
    const double m = weightG / 1000.0;
    return 0.5 * m * r * r;
}

RunData readRunLog(const std::filesystem::path&, Flywheel) { notImplemented("readRunLog"); }
RunData readReport(const std::filesystem::path&) { notImplemented("readReport"); }
RunData readRunFolder(const std::filesystem::path&) { notImplemented("readRunFolder"); }
RunData readRun(const std::filesystem::path&, std::optional<Flywheel>) { notImplemented("readRun"); }
std::string methodText(const Options&) { notImplemented("methodText"); }
Analysis analyse(const RunData&, const Options&) { notImplemented("analyse"); }
std::vector<double> savitzkyGolayDerivative(std::span<const double>, double, int, int) {
    notImplemented("savitzkyGolayDerivative");
}
Spread peakPowerSpread(std::span<const Analysis>) { notImplemented("peakPowerSpread"); }

} // namespace analysis
