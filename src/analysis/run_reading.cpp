// Reading a run for analysis: a run log with the flywheel given, a run report with the flywheel
// from its footer, or a kept run's folder. Line by line, so that a malformed file is reported
// with its line and item; numbers are read with the run files' own number reader.

#include "analysis/analysis.h"
#include "numbers/quoted.h"
#include "numbers/number_text.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string_view>

namespace analysis {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRunLogItems[] = {"run time", "voltage", "current", "speed"};
constexpr std::size_t kReportItems = 8;

std::string readWhole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw AnalysisError("cannot read " + path.string() + ": " + std::strerror(errno));
    std::string text;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size > 0) {
        text.resize(static_cast<std::size_t>(size));
        in.read(text.data(), size);
        text.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad())
        throw AnalysisError("cannot read " + path.string() + ": " + std::strerror(errno));
    return text;
}

// One line of a run file at a time, CR LF or LF ended; the last line may lack its end.
class Lines {
public:
    explicit Lines(std::string_view text) : m_text(text) {}
    bool next(std::string_view& line) {
        if (m_at >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_at);
        m_ended = end != std::string_view::npos;
        if (!m_ended)
            end = m_text.size();
        line = m_text.substr(m_at, end - m_at);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_at = m_ended ? end + 1 : end;
        ++m_number;
        return true;
    }
    long number() const { return m_number; }
    // The line last given ended with a line end (false for an unfinished last line).
    bool ended() const { return m_ended; }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    long m_number = 0;
    bool m_ended = true;
};

struct Item {
    std::string_view text;
    bool quoted = false;
};

// The items of a line: separated by commas, a text between double quotes with a doubled quote
// inside standing for one (texts are not needed here, so it is kept as it stands).
void splitItems(std::string_view line, std::vector<Item>& items) {
    items.clear();
    std::size_t at = 0;
    while (true) {
        Item item;
        if (at < line.size() && line[at] == '"') {
            std::size_t close = at + 1;
            while (close < line.size()) {
                if (line[close] == '"') {
                    if (close + 1 < line.size() && line[close + 1] == '"') {
                        close += 2;
                        continue;
                    }
                    break;
                }
                ++close;
            }
            item.text = line.substr(at + 1, std::min(close, line.size()) - at - 1);
            item.quoted = true;
            at = std::min(close + 1, line.size());
            std::size_t comma = line.find(',', at);
            at = comma == std::string_view::npos ? line.size() + 1 : comma + 1;
        } else {
            std::size_t comma = line.find(',', at);
            std::size_t end = comma == std::string_view::npos ? line.size() : comma;
            item.text = line.substr(at, end - at);
            at = end + 1;
        }
        items.push_back(item);
        if (at > line.size())
            break;
    }
}

// "<path> (line N)", as every run-file error of the program begins.
std::string where(const fs::path& file, long line) {
    return file.string() + " (line " + std::to_string(line) + ")";
}

double numberItem(const fs::path& file, long line, const std::vector<Item>& items,
                  std::size_t index, const char* name) {
    const Item& item = items[index];
    auto fail = [&](const char* why) {
        return AnalysisError(where(file, line) + ": item " + std::to_string(index + 1) + " (" +
                             name + ") " + numbers::quoted(item.text) + " " + why);
    };
    if (item.quoted)
        throw fail("is a text, not a number");
    try {
        double value = numbers::readFileReal(item.text).value();
        if (!std::isfinite(value))
            throw fail("is not a number");
        return value;
    } catch (const numbers::NumberError&) {
        throw fail("is not a number");
    }
}

Sample sampleOf(const fs::path& file, long line, const std::vector<Item>& items) {
    return {numberItem(file, line, items, 0, kRunLogItems[0]),
            numberItem(file, line, items, 1, kRunLogItems[1]),
            numberItem(file, line, items, 2, kRunLogItems[2]),
            numberItem(file, line, items, 3, kRunLogItems[3])};
}

std::vector<Sample> runLogSamples(const fs::path& file, std::vector<std::string>& warnings) {
    const std::string text = readWhole(file);
    std::vector<Sample> samples;
    samples.reserve(text.size() / 20);
    Lines lines(text);
    std::string_view line;
    std::vector<Item> items;
    while (lines.next(line)) {
        if (line.find_first_not_of(" \t") == std::string_view::npos)
            continue;
        // Every record ends with its line end: a last line without one is half a record of a
        // run log still being written (even when what is there reads as four numbers).
        if (!lines.ended()) {
            warnings.push_back(where(file, lines.number()) +
                               ": the last record is incomplete (the run may still be going) "
                               "and is left out");
            break;
        }
        splitItems(line, items);
        if (items.size() != 4)
            throw AnalysisError(where(file, lines.number()) + ": " +
                                std::to_string(items.size()) +
                                " items; a record has 4 (run time, voltage, current, speed)");
        samples.push_back(sampleOf(file, lines.number(), items));
    }
    return samples;
}

// A run's name when run.json gives none: the file's name, but the folder's for the run files'
// own names (every run's report is a save.csv, its log a Temp.dat: the folder tells them apart).
std::string fileLabel(const fs::path& path) {
    fs::path name = path.filename();
    if (name.empty())
        name = path.parent_path().filename();
    if (name == "save.csv" || name == "Temp.dat") {
        std::error_code ec;
        fs::path folder = fs::absolute(path, ec).lexically_normal().parent_path().filename();
        if (!ec && !folder.empty())
            return folder.string();
    }
    return name.string();
}

// A settings text of run.json as the window showed it: "." or "," as the decimal separator.
double settingsNumber(const fs::path& file, const nlohmann::json& settings, const char* key) {
    std::string context = file.string() + ": settings." + key;
    if (!settings.is_object() || !settings.contains(key) || !settings[key].is_string())
        throw AnalysisError(context + " is missing; give the flywheel radius and weight");
    std::string text = settings[key].get<std::string>();
    try {
        return numbers::readFieldReal(text, text.find(',') != std::string::npos ? "," : ".")
            .value();
    } catch (const numbers::NumberError&) {
        throw AnalysisError(context + " is " + numbers::quoted(text) +
                            ", not a number; give the flywheel radius and weight");
    }
}

bool isReportName(const fs::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".csv";
}

} // namespace

double Flywheel::inertia() const {
    const double r = radiusMm / 1000.0;
    const double m = weightG / 1000.0;
    return 0.5 * m * r * r;
}

RunData readRunLog(const fs::path& tempDat, Flywheel flywheel) {
    RunData run;
    run.source = tempDat;
    run.label = fileLabel(tempDat);
    run.flywheel = flywheel;
    run.samples = runLogSamples(tempDat, run.warnings);
    return run;
}

RunData readReport(const fs::path& saveCsv) {
    const std::string text = readWhole(saveCsv);
    RunData run;
    run.source = saveCsv;
    run.label = fileLabel(saveCsv);
    run.samples.reserve(text.size() / 40);
    Lines lines(text);
    std::string_view line;
    std::vector<Item> items;
    if (!lines.next(line) || (splitItems(line, items), items.empty()) || !items[0].quoted ||
        items[0].text != "Run Time (sec)")
        throw AnalysisError(where(saveCsv, 1) +
                            ": not a run report (its first line is not the report's header)");
    bool footer = false;
    while (lines.next(line)) {
        if (line.empty()) {
            footer = true;
            break;
        }
        splitItems(line, items);
        if (items.size() != kReportItems)
            throw AnalysisError(where(saveCsv, lines.number()) + ": " +
                                std::to_string(items.size()) + " items; a report row has 8");
        run.samples.push_back(sampleOf(saveCsv, lines.number(), items));
    }
    if (!footer || !lines.next(line) || !lines.next(line))
        throw AnalysisError(saveCsv.string() +
                            ": the report ends without its footer (flywheel radius and weight)");
    splitItems(line, items);
    if (items.size() < 2)
        throw AnalysisError(where(saveCsv, lines.number()) +
                            ": the footer needs the flywheel radius and weight");
    run.flywheel.radiusMm = numberItem(saveCsv, lines.number(), items, 0, "flywheel radius");
    run.flywheel.weightG = numberItem(saveCsv, lines.number(), items, 1, "flywheel weight");
    return run;
}

namespace {

// A kept run's folder; `flywheel`, when given, stands for the settings of run.json.
RunData readFolder(const fs::path& dir, std::optional<Flywheel> flywheel) {
    const fs::path json = dir / "run.json";
    nlohmann::json meta;
    try {
        meta = nlohmann::json::parse(readWhole(json));
    } catch (const nlohmann::json::exception& e) {
        throw AnalysisError(json.string() + ": not readable as JSON (" + e.what() + ")");
    }
    if (!meta.is_object())
        throw AnalysisError(json.string() + ": not a run description (no JSON object)");
    const fs::path log = dir / "Temp.dat";
    const fs::path report = dir / "save.csv";
    RunData run;
    if (fs::exists(log)) {
        if (!flywheel) {
            const nlohmann::json settings = meta.value("settings", nlohmann::json::object());
            try {
                flywheel = Flywheel{settingsNumber(json, settings, "radius"),
                                    settingsNumber(json, settings, "weight")};
            } catch (const AnalysisError&) {
                // A run whose settings never arrived has no report either; one that has a
                // report carries the flywheel in its footer.
                if (!fs::exists(report))
                    throw;
            }
        }
        run = flywheel ? readRunLog(log, *flywheel) : readReport(report);
    } else if (fs::exists(report)) {
        run = readReport(report);
    } else {
        throw AnalysisError(dir.string() + ": the run folder holds neither Temp.dat nor save.csv");
    }
    run.source = dir;
    std::string label = meta.contains("label") && meta["label"].is_string()
                            ? meta["label"].get<std::string>()
                            : std::string();
    run.label = label.empty() ? fileLabel(dir) : label;
    if (meta.contains("start") && meta["start"].is_string())
        run.startTime = meta["start"].get<std::string>();
    return run;
}

} // namespace

RunData readRunFolder(const fs::path& dir) {
    return readFolder(dir, std::nullopt);
}

RunData readRun(const fs::path& path, std::optional<Flywheel> flywheel) {
    RunData run;
    if (fs::is_directory(path)) {
        run = readFolder(path, flywheel);
    } else if (isReportName(path)) {
        run = readReport(path);
    } else {
        if (!flywheel)
            throw AnalysisError(path.string() +
                                ": a run log holds no flywheel radius and weight; give them");
        return readRunLog(path, *flywheel);
    }
    if (flywheel)
        run.flywheel = *flywheel;
    return run;
}

} // namespace analysis
