#include "tx9_analysed_runs.h"
#include "numbers/quoted.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

namespace tx9 {
namespace {

// A number as the user typed it, with a point or a comma.
std::optional<double> readNumber(std::string text) {
    std::replace(text.begin(), text.end(), ',', '.');
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

double positive(const std::string& option, const std::string& text) {
    const std::optional<double> value = readNumber(text);
    if (!value || *value <= 0)
        throw cli::UsageError("--" + option + " needs a number above 0, not " + numbers::quoted(text));
    return *value;
}

// A file that is neither a folder nor a report: a run log. A name that is not there is left to
// the reader, whose message says so.
bool isRunLog(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error) || std::filesystem::is_directory(path, error))
        return false;
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext != ".csv";
}

} // namespace

std::string runOptionsUsage() {
    std::array<char, 32> window{};
    const auto written =
        std::to_chars(window.data(), window.data() + window.size(), analysis::kDefaultWindowMs);
    return "RUN is a run folder (runs/<start time>/), a save.csv, or a Temp.dat; a Temp.dat holds no\n"
           "flywheel settings, so give them with --radius MM and --weight G (once for every Temp.dat,\n"
           "or once for each Temp.dat, in the same order).\n"
           "\n"
           "  --window MS       the smoothing window of the speed's derivative, milliseconds\n"
           "                    (default: " +
           std::string(window.data(), written.ptr) +
           ")\n"
           "  --no-correction   leave out the rundown-loss correction\n"
           "  --radius MM       flywheel radius of a Temp.dat, millimetres (\".\" or \",\" as the point)\n"
           "  --weight G        flywheel weight of a Temp.dat, grams\n";
}

analysis::Options analysisOptions(const cli::Arguments& args) {
    analysis::Options options;
    if (const auto window = args.value("window"))
        options.windowMs = positive("window", *window);
    options.correction = !args.has("no-correction");
    return options;
}

AnalysedRuns analyseRuns(const cli::Arguments& args) {
    const std::vector<std::string>& given = args.positional();
    if (given.empty())
        throw cli::UsageError("a RUN is needed (a run folder, a save.csv or a Temp.dat)");
    const analysis::Options options = analysisOptions(args);
    const std::vector<std::string> radii = args.values("radius");
    const std::vector<std::string> weights = args.values("weight");
    const std::size_t logs = static_cast<std::size_t>(
        std::count_if(given.begin(), given.end(), [](const std::string& g) { return isRunLog(g); }));
    if (radii.size() != weights.size())
        throw cli::UsageError("--radius and --weight go together: give as many of one as of the other");
    if (logs == 0 && !radii.empty())
        throw cli::UsageError("--radius and --weight are for a Temp.dat, and none was given");
    if (logs > 0 && radii.size() != 1 && radii.size() != logs)
        throw cli::UsageError("a Temp.dat holds no flywheel settings: give --radius MM --weight G "
                              "once for all of them or once for each (" + std::to_string(logs) +
                              " given)");

    AnalysedRuns out;
    out.analyses.reserve(given.size());
    std::vector<std::string> labels;
    std::size_t log = 0;
    for (const std::string& run : given) {
        std::optional<analysis::Flywheel> flywheel;
        if (isRunLog(run)) {
            const std::size_t k = radii.size() == 1 ? 0 : log;
            ++log;
            flywheel = analysis::Flywheel{positive("radius", radii[k]), positive("weight", weights[k])};
        }
        const analysis::RunData data = analysis::readRun(run, flywheel);
        out.analyses.push_back(analysis::analyse(data, options));
        labels.push_back(data.label);
    }
    for (std::size_t i = 0; i < given.size(); ++i)
        out.runs.push_back({given[i], labels[i], &out.analyses[i]});
    return out;
}

} // namespace tx9
