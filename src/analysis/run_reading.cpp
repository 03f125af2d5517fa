// Reading a run for analysis: a run log with the flywheel given, a run report with the flywheel
// from its footer, or a kept run's folder. Line by line through the run files' own reader, so
// that a malformed file is reported with its line and item as every run file is.

#include "analysis/analysis.h"
#include "numbers/number_text.h"
#include "numbers/quoted.h"
#include "run/json_file.h"
#include "run/path_in_folder.h"
#include "run/run_archive.h"
#include "run/run_file_reader.h"
#include "run/run_files.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <iterator>
#include <span>
#include <string_view>
#include <variant>

namespace analysis {

namespace fs = std::filesystem;

namespace {

using run::kRunLogItems;
// A report row: the run log's four items, then what the export worked out from them.
constexpr const char* kReportItems[] = {"run time", "voltage",      "current",     "speed",
                                        "torque",   "output power", "input power", "efficiency"};
constexpr const char* kFooterItems[] = {"flywheel radius", "flywheel weight"};

// A run file read line by line through the run files' own reader, its failures turned into
// AnalysisError with the reader's words ("<path> (line N): item K (name) ...").
class RunFileLines {
public:
    explicit RunFileLines(const fs::path& file) : m_file(file) {
        try {
            m_reader.open(file.string());
        } catch (const run::RunFileError& e) {
            throw AnalysisError("cannot read " + file.string() + ": " + e.cause());
        }
    }
    bool next(std::vector<run::Item>& items, std::span<const char* const> names) {
        try {
            return m_reader.readLine(items, names);
        } catch (const run::RunFileError& e) {
            throw AnalysisError(e.what());
        }
    }
    // Item `index` of the line read last as a number, or the line as a run-log record.
    double number(const std::vector<run::Item>& items, std::size_t index,
                  std::span<const char* const> names) const {
        try {
            return m_reader.numberItem(items, index, names);
        } catch (const run::RunFileError& e) {
            throw AnalysisError(e.what());
        }
    }
    Sample record(const std::vector<run::Item>& items) const {
        try {
            const std::array<double, 4> r = m_reader.record(items);
            return {r[0], r[1], r[2], r[3]};
        } catch (const run::RunFileError& e) {
            throw AnalysisError(e.what());
        }
    }
    long line() const { return m_reader.line(); }
    bool complete() const { return m_reader.lineComplete(); }
    bool cutOff() const { return m_reader.lineCutOff(); }
    // "<path> (line N)" of the line read last, as every run-file error of the program begins.
    std::string where() const { return m_file.string() + " (line " + std::to_string(line()) + ")"; }
    const fs::path& file() const { return m_file; }

private:
    const fs::path& m_file;
    run::RunFileReader m_reader{"analysis reader"};
};

// A report row's record: its first four items.
Sample sampleOf(const RunFileLines& lines, const std::vector<run::Item>& items) {
    return {lines.number(items, 0, kReportItems), lines.number(items, 1, kReportItems),
            lines.number(items, 2, kReportItems), lines.number(items, 3, kReportItems)};
}

// The records of a run log. A last line without its line end is taken as the export takes it,
// when the log is finished and the line reads as a whole record; in a log that may still be
// growing (`growing`), or when it is less than a record, it is left out with a note.
std::vector<Sample> runLogSamples(const fs::path& file, bool growing,
                                  std::vector<std::string>& warnings) {
    RunFileLines lines(file);
    std::vector<Sample> samples;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (!ec)
        samples.reserve(static_cast<std::size_t>(size / 20));
    std::vector<run::Item> items;
    while (lines.next(items, kRunLogItems)) {
        if (!lines.complete()) {
            if (!growing && !lines.cutOff() && items.size() == std::size(kRunLogItems)) {
                samples.push_back(lines.record(items));
            } else if (growing && (!items.empty() || lines.cutOff())) {
                warnings.push_back(lines.where() +
                                   ": the last line has no line end yet (the run is still going, "
                                   "or its recording program was killed) and is left out");
            } else if (!items.empty() || lines.cutOff()) {
                warnings.push_back(lines.where() +
                                   ": the last record is incomplete (the run log ends inside it) "
                                   "and is left out");
            }
            break;
        }
        if (!items.empty())
            samples.push_back(lines.record(items));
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
double settingsNumber(const fs::path& file, const nlohmann::ordered_json& settings,
                      const char* key) {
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

} // namespace

double Flywheel::inertia() const {
    const double r = radiusMm / 1000.0;
    const double m = weightG / 1000.0;
    return 0.5 * m * r * r;
}

namespace {

RunData readLog(const fs::path& tempDat, Flywheel flywheel, bool growing) {
    RunData run;
    run.source = tempDat;
    run.samplesFile = tempDat;
    run.label = fileLabel(tempDat);
    run.flywheel = flywheel;
    run.samples = runLogSamples(tempDat, growing, run.warnings);
    return run;
}

} // namespace

RunData readRunLog(const fs::path& tempDat, Flywheel flywheel) {
    // Only the application folder's own run log is written by a recording program.
    const bool growing = tempDat.filename() == run::kRunLogName &&
                         run::runInProgress(fs::absolute(tempDat).parent_path());
    return readLog(tempDat, flywheel, growing);
}

RunData readReport(const fs::path& saveCsv) {
    RunFileLines lines(saveCsv);
    RunData run;
    run.source = saveCsv;
    run.samplesFile = saveCsv;
    run.label = fileLabel(saveCsv);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(saveCsv, ec);
    if (!ec)
        run.samples.reserve(static_cast<std::size_t>(size / 40));
    std::vector<run::Item> items;
    const auto header = [&] {
        try {
            return lines.next(items, {}) && !items.empty();
        } catch (const AnalysisError&) {
            return false;
        }
    };
    if (!header() || !std::holds_alternative<std::string>(items[0]) ||
        std::get<std::string>(items[0]) != "Run Time (sec)")
        throw AnalysisError(saveCsv.string() + " (line 1)" +
                            ": not a run report (its first line is not the report's header)");
    bool footer = false;
    while (lines.next(items, kReportItems) && lines.complete()) {
        if (items.empty()) {
            footer = true;
            break;
        }
        if (items.size() != std::size(kReportItems))
            throw AnalysisError(lines.where() + ": " + std::to_string(items.size()) +
                                " items; a report row has 8");
        run.samples.push_back(sampleOf(lines, items));
    }
    if (!footer || !lines.next(items, {}) || !lines.next(items, kFooterItems))
        throw AnalysisError(saveCsv.string() +
                            ": the report ends without its footer (flywheel radius and weight)");
    if (items.size() < 2)
        throw AnalysisError(lines.where() + ": the footer needs the flywheel radius and weight");
    run.flywheel.radiusMm = lines.number(items, 0, kFooterItems);
    run.flywheel.weightG = lines.number(items, 1, kFooterItems);
    return run;
}

namespace {

// A kept run's folder; `flywheel`, when given, stands for the settings of run.json.
RunData readFolder(const fs::path& dir, std::optional<Flywheel> flywheel) {
    const fs::path json = dir / run::kRunJsonName;
    nlohmann::ordered_json meta;
    try {
        meta = run::readJsonObject(json.string());
    } catch (const run::JsonFileError& e) {
        throw AnalysisError(e.what());
    }
    const fs::path log = dir / run::kRunLogName;
    const fs::path report = dir / run::kRunReportName;
    RunData run;
    if (fs::exists(log)) {
        if (!flywheel) {
            const nlohmann::ordered_json settings =
                meta.value("settings", nlohmann::ordered_json::object());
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
        // A kept run's log is finished: its recording program closed it before keeping it.
        run = flywheel ? readLog(log, *flywheel, false) : readReport(report);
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
    run::SheetReading sheet = run::sheetOfRun(meta, json.string());
    run.sheet = sheet.sheet;
    for (std::string& problem : sheet.problems)
        run.warnings.push_back(std::move(problem));
    if (meta.contains("start") && meta["start"].is_string())
        run.startTime = meta["start"].get<std::string>();
    return run;
}

} // namespace

bool isReportName(const fs::path& path) {
    return run::lowerCaseExtension(path) == ".csv";
}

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
