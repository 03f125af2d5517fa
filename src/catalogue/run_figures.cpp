/*
 * Turns the analysis of a kept run into a flat set of figures, and carries those figures to and
 * from the JSON object kept in the run's run.json. An analysis passes through analyseFigures and
 * figuresOf into a RunFigures, which keepFigures writes. figuresFrom reads such an object back,
 * and figuresCurrent then decides whether it still describes the run. For that check the figures
 * carry the analysis version, the run log's stamp and the radius and weight they were made with.
 * The writer and the reader share key names, so a key must change in both.
 */
#include "catalogue/run_figures.h"

#include "analysis/analysis.h"
#include "output/peak_columns.h"
#include "run/run_files.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>

namespace catalogue {

namespace {

using Json = nlohmann::ordered_json;

// JSON has no NaN or infinity, so both become null. readNumber turns null into NaN, which means an
// infinite value comes back as NaN.
Json number(double value) {
    return std::isfinite(value) ? Json(value) : Json(nullptr);
}

// A number of the figures: NaN for null; false when the key holds anything else.
bool readNumber(const Json& json, const char* key, double& value) {
    const auto it = json.find(key);
    // A missing key reads as NaN too, so an absent number does not refuse the figures, while
    // readValue does refuse a missing key.
    if (it == json.end() || it->is_null()) {
        value = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    if (!it->is_number())
        return false;
    value = it->get<double>();
    return true;
}

// A whole number, a text or a flag of the figures; false when the key is missing or holds
// another kind.
template <class T> bool readValue(const Json& json, const char* key, T& value) {
    const auto it = json.find(key);
    if (it == json.end())
        return false;
    bool kind = false;
    // The kind is checked first because get would convert between some kinds or throw on others. A
    // whole number must be stored as an integer: 3 is taken, 3.0 is refused.
    if constexpr (std::is_same_v<T, bool>)
        kind = it->is_boolean();
    else if constexpr (std::is_same_v<T, std::string>)
        kind = it->is_string();
    else
        kind = it->is_number_integer();
    if (!kind)
        return false;
    value = it->get<T>();
    return true;
}

// The value and interval of a peak column (output/peak_columns.h), NaN where it has none.
void cellOf(const analysis::Analysis& a, const char* key, double& value, double* u95 = nullptr) {
    // The figures come from the same column definitions as the output, so the two cannot differ in
    // how a value is derived.
    const output::PeakCell cell = output::peakColumn(key).cell(a);
    const bool isNumber = cell.kind == output::PeakCell::Kind::Number;
    value = isNumber ? cell.value : std::numeric_limits<double>::quiet_NaN();
    if (u95 != nullptr)
        *u95 = isNumber ? cell.u95 : std::numeric_limits<double>::quiet_NaN();
}

} // namespace

RunFigures figuresOf(const analysis::Analysis& a, const FileStamp& log, const std::string& radius,
                     const std::string& weight) {
    RunFigures f;
    f.analysisVersion = analysis::kVersion;
    f.log = log;
    f.radius = radius;
    f.weight = weight;
    f.mainPull = analysis::hasMainPull(a);
    f.corrected = a.corrected;
    cellOf(a, "peak_power_W", f.peakPowerW, &f.peakPowerU95W);
    cellOf(a, "peak_power_rpm", f.peakPowerRpm);
    cellOf(a, "peak_torque_mNm", f.peakTorqueMNm, &f.peakTorqueU95MNm);
    cellOf(a, "peak_torque_rpm", f.peakTorqueRpm);
    f.motorFitted = a.motor.fitted;
    cellOf(a, "kv_rpm_per_V", f.kvRpmPerV, &f.kvU95);
    cellOf(a, "resistance_ohm", f.resistanceOhm, &f.resistanceU95);
    cellOf(a, "no_load_current_A", f.noLoadCurrentA, &f.noLoadCurrentU95);
    for (const analysis::Warning& w : a.warnings)
        f.warnings.push_back({w.code, w.text});
    // Without a main pull the first warning's text serves as the reason, so the order of the
    // warnings matters here.
    if (!f.mainPull)
        f.noPeak = a.warnings.empty() ? "no pull found" : a.warnings.front().text;
    return f;
}

RunFigures analyseFigures(const std::filesystem::path& runDir, const run::KeptRun& kept,
                          bool& lasting) {
    // Stamped before the log is read: if the log changes during the analysis, the figures carry
    // the older stamp and figuresCurrent refuses them, rather than passing old figures off as the
    // new log's.
    const FileStamp log = stampOf(runDir / run::kRunLogName);
    lasting = true;
    try {
        analysis::Options options;
        // figuresOf takes only peaks, motor values and warnings, so the curves are not asked for.
        options.curves = false;
        return figuresOf(analysis::analyse(analysis::readRunFolder(runDir), options), log,
                         kept.settings.radius, kept.settings.weight);
    } catch (const analysis::AnalysisError& e) {
        // The analysis itself refused the run, which the same inputs would repeat. The result
        // therefore stays lasting and carries the full set of values figuresCurrent compares, so
        // the run need not be analysed again until one of them changes.
        RunFigures f;
        f.analysisVersion = analysis::kVersion;
        f.log = log;
        f.radius = kept.settings.radius;
        f.weight = kept.settings.weight;
        f.noPeak = e.what();
        return f;
    } catch (const std::exception& e) {
        // Any other failure may pass, such as a file that could not be opened, so the caller is
        // told not to treat this result as lasting.
        lasting = false;
        RunFigures f;
        f.analysisVersion = analysis::kVersion;
        f.log = log;
        f.noPeak = e.what();
        return f;
    }
}

Json figuresJson(const RunFigures& f) {
    Json warnings = Json::array();
    for (const FigureWarning& w : f.warnings)
        warnings.push_back(Json{{"code", w.code}, {"text", w.text}});
    return Json{{"analysis_version", f.analysisVersion},
                {"run_log_size", f.log.size},
                {"run_log_mtime_ns", f.log.mtimeNs},
                {"radius", f.radius},
                {"weight", f.weight},
                {"main_pull", f.mainPull},
                {"corrected", f.corrected},
                {"peak_power_W", number(f.peakPowerW)},
                {"peak_power_W_u95", number(f.peakPowerU95W)},
                {"peak_power_rpm", number(f.peakPowerRpm)},
                {"peak_torque_mNm", number(f.peakTorqueMNm)},
                {"peak_torque_mNm_u95", number(f.peakTorqueU95MNm)},
                {"peak_torque_rpm", number(f.peakTorqueRpm)},
                {"motor_fitted", f.motorFitted},
                {"kv_rpm_per_V", number(f.kvRpmPerV)},
                {"kv_u95", number(f.kvU95)},
                {"resistance_ohm", number(f.resistanceOhm)},
                {"resistance_u95", number(f.resistanceU95)},
                {"no_load_current_A", number(f.noLoadCurrentA)},
                {"no_load_current_u95", number(f.noLoadCurrentU95)},
                {"warnings", warnings},
                {"no_peak", f.noPeak}};
}

std::optional<RunFigures> figuresFrom(const Json& json) {
    if (!json.is_object())
        return std::nullopt;
    RunFigures f;
    std::int64_t version = 0;
    // The chain stops at the first value of the wrong kind, and the partly filled figures are then
    // dropped.
    bool ok = readValue(json, "analysis_version", version) &&
              readValue(json, "run_log_size", f.log.size) &&
              readValue(json, "run_log_mtime_ns", f.log.mtimeNs) &&
              readValue(json, "radius", f.radius) && readValue(json, "weight", f.weight) &&
              readValue(json, "main_pull", f.mainPull) && readValue(json, "corrected", f.corrected) &&
              readNumber(json, "peak_power_W", f.peakPowerW) &&
              readNumber(json, "peak_power_W_u95", f.peakPowerU95W) &&
              readNumber(json, "peak_power_rpm", f.peakPowerRpm) &&
              readNumber(json, "peak_torque_mNm", f.peakTorqueMNm) &&
              readNumber(json, "peak_torque_mNm_u95", f.peakTorqueU95MNm) &&
              readNumber(json, "peak_torque_rpm", f.peakTorqueRpm) &&
              readValue(json, "motor_fitted", f.motorFitted) &&
              readNumber(json, "kv_rpm_per_V", f.kvRpmPerV) && readNumber(json, "kv_u95", f.kvU95) &&
              readNumber(json, "resistance_ohm", f.resistanceOhm) &&
              readNumber(json, "resistance_u95", f.resistanceU95) &&
              readNumber(json, "no_load_current_A", f.noLoadCurrentA) &&
              readNumber(json, "no_load_current_u95", f.noLoadCurrentU95) &&
              readValue(json, "no_peak", f.noPeak);
    // The version is read as 64 bits and checked before narrowing, so 2147483648 is refused
    // instead of wrapping to a negative int.
    if (!ok || version < 0 || version > std::numeric_limits<int>::max())
        return std::nullopt;
    f.analysisVersion = static_cast<int>(version);
    const auto warnings = json.find("warnings");
    if (warnings == json.end() || !warnings->is_array())
        return std::nullopt;
    // One malformed warning refuses the whole set, so a caller never gets figures with some
    // warnings silently lost.
    for (const Json& w : *warnings) {
        FigureWarning warning;
        if (!w.is_object() || !readValue(w, "code", warning.code) ||
            !readValue(w, "text", warning.text))
            return std::nullopt;
        f.warnings.push_back(std::move(warning));
    }
    return f;
}

bool figuresCurrent(const RunFigures& f, const run::KeptRun& kept, const FileStamp& log) {
    // Stamps are compared for equality, not for newer or older, so a log restored with an earlier
    // time also counts as changed. Radius and weight compare as text: "10" and "10.0" differ.
    return f.analysisVersion == analysis::kVersion && f.log.size == log.size &&
           f.log.mtimeNs == log.mtimeNs && f.radius == kept.settings.radius &&
           f.weight == kept.settings.weight;
}

void keepFigures(const std::filesystem::path& runDir, const RunFigures& figures) {
    const Json json = figuresJson(figures);
    // Replaces the whole figures object and leaves the other keys as they are. The stamp inside is
    // the run log's, so this write to run.json does not make the figures stale.
    run::editRunJson(runDir, [&](Json& runJson) { runJson[kFiguresKey] = json; });
}

} // namespace catalogue
