#include "catalogue/run_row.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <sys/stat.h>

namespace catalogue {

namespace {

constexpr std::array<std::pair<Sort, std::string_view>, 5> kSorts{{
    {Sort::Date, "date"},
    {Sort::PeakPower, "peak_power"},
    {Sort::PeakTorque, "peak_torque"},
    {Sort::Kv, "kv"},
    {Sort::Label, "label"},
}};

// The order that breaks ties: newest first, and within one second the folder names as the
// archive lists them (-2 after the plain name, -10 after -9).
constexpr const char* kNewestFirst = "start_unix DESC, length(folder) DESC, folder DESC";

} // namespace

FileStamp stampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                static_cast<std::int64_t>(info.st_mtim.tv_nsec),
            static_cast<std::int64_t>(info.st_ino)};
}

namespace {

bool sameFigure(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

bool RunFigures::operator==(const RunFigures& o) const {
    const double mine[] = {peakPowerW,     peakPowerU95W, peakPowerRpm,     peakTorqueMNm,
                           peakTorqueU95MNm, peakTorqueRpm, kvRpmPerV,       kvU95,
                           resistanceOhm,  resistanceU95, noLoadCurrentA,   noLoadCurrentU95};
    const double theirs[] = {o.peakPowerW,     o.peakPowerU95W, o.peakPowerRpm,
                             o.peakTorqueMNm,  o.peakTorqueU95MNm, o.peakTorqueRpm,
                             o.kvRpmPerV,      o.kvU95,         o.resistanceOhm,
                             o.resistanceU95,  o.noLoadCurrentA, o.noLoadCurrentU95};
    for (std::size_t i = 0; i < std::size(mine); ++i)
        if (!sameFigure(mine[i], theirs[i]))
            return false;
    return analysisVersion == o.analysisVersion && log == o.log && radius == o.radius &&
           weight == o.weight && mainPull == o.mainPull && corrected == o.corrected &&
           motorFitted == o.motorFitted && warnings == o.warnings && noPeak == o.noPeak;
}

std::string_view sortName(Sort sort) {
    for (const auto& [s, name] : kSorts)
        if (s == sort)
            return name;
    return "date";
}

std::optional<Sort> sortNamed(std::string_view name) {
    for (const auto& [s, n] : kSorts)
        if (n == name)
            return s;
    return std::nullopt;
}

std::string sortNames() {
    std::string names;
    for (const auto& [s, name] : kSorts)
        names += (names.empty() ? "" : "|") + std::string(name);
    return names;
}

std::string containsPattern(std::string_view text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

SqlSelection selectionSql(const RunQuery& query, Placeholders placeholders) {
    SqlSelection out;
    auto bind = [&](std::variant<std::int64_t, std::string> value) {
        out.values.push_back(std::move(value));
        return placeholders == Placeholders::Question ? std::string("?")
                                                      : "$" + std::to_string(out.values.size());
    };
    std::vector<std::string> conditions;
    if (!query.label.empty())
        conditions.push_back("lower(label) LIKE lower(" + bind(containsPattern(query.label)) +
                             ") ESCAPE '\\'");
    if (!query.motor.empty())
        conditions.push_back("lower(motor) LIKE lower(" + bind(containsPattern(query.motor)) +
                             ") ESCAPE '\\'");
    for (const std::string& tag : query.tags)
        conditions.push_back(
            "EXISTS (SELECT 1 FROM run_tags WHERE run_tags.folder = runs.folder AND run_tags.tag = " +
            bind(tag) + ")");
    if (query.since)
        conditions.push_back("start_unix >= " + bind(*query.since));
    if (query.until)
        conditions.push_back("start_unix < " + bind(*query.until));
    if (query.warned)
        conditions.push_back("warned = 1");
    for (std::size_t i = 0; i < conditions.size(); ++i)
        out.sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    out.sql += " ORDER BY ";
    switch (query.sort) {
    case Sort::Date:
        break;
    case Sort::PeakPower:
        out.sql += "peak_power_w DESC NULLS LAST, ";
        break;
    case Sort::PeakTorque:
        out.sql += "peak_torque_mnm DESC NULLS LAST, ";
        break;
    case Sort::Kv:
        out.sql += "kv_rpm_per_v DESC NULLS LAST, ";
        break;
    case Sort::Label:
        out.sql += "(label = '') ASC, lower(label) ASC, ";
        break;
    }
    out.sql += kNewestFirst;
    if (query.limit)
        out.sql += " LIMIT " + bind(static_cast<std::int64_t>(
                                   std::min<std::uint64_t>(*query.limit, INT64_MAX)));
    return out;
}

} // namespace catalogue
