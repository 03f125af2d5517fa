/*
 * Turns a run's row and a listing's query into what a database takes, and compares and stamps the
 * data behind them. selectionSql() builds the filter, order and limit as one text, gathering the
 * bound values beside it as it goes. kColumns fixes the order of the columns; rowValues() writes a
 * row in that order and the header's readRow() takes it back by counting, so the three must change
 * together. Lists go into single text columns as lines, through pairs of functions that undo each
 * other. Nothing here keeps state between calls.
 */
#include "catalogue/run_row.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <sys/stat.h>

namespace catalogue {

namespace {

// The one table behind sortName(), sortNamed() and sortNames(), so a word that is read, shown or
// offered in a usage text is the same. The order here is the order of the usage text. A new Sort
// also needs its case in selectionSql().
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

// A file that cannot be examined gives the same default stamp as one that is absent, size -1, so
// it never equals the stamp of a regular file.
FileStamp stampOf(const std::filesystem::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    // The seconds are widened to 64 bits before the multiplication, so the product is not formed
    // in a narrower type. A time of 2 s and 5 ns gives 2000000005.
    return {static_cast<std::int64_t>(info.st_size),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                static_cast<std::int64_t>(info.st_mtim.tv_nsec),
            static_cast<std::int64_t>(info.st_ino)};
}

namespace {

// A NaN is unequal even to itself, so without the second test two sets of figures that both lack a
// value would never compare equal. One NaN against a number is still a difference.
bool sameFigure(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

} // namespace

// Written out because a defaulted comparison would use plain == on the doubles and fail on NaN. A
// new field has to be added by hand, a double to both arrays at the same position, anything else
// to the final expression.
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
    // Reached only for a value outside the table, and then names the default order of RunQuery.
    return "date";
}

// The match is exact, so "Date" or an empty word gives nothing and the caller decides what to do
// about it.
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

// Works byte by byte, which leaves UTF-8 text whole, since the three escaped characters are ASCII
// and never occur inside a longer sequence. For example 5%_a becomes %5\%\_a%. The escapes only
// count where the SQL says ESCAPE '\', as selectionSql() does.
std::string containsPattern(std::string_view text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// `key` goes into the SQL as it stands, not as a bound value, so it must be a column name chosen
// by the program, present in both runs and run_tags. An empty query gives no WHERE at all, only
// the order.
SqlSelection selectionSql(const RunQuery& query, Placeholders placeholders, std::string_view key) {
    SqlSelection out;
    // Stores the value first and then returns its placeholder, so the size is already the number
    // from 1 that $n needs. With ? the database matches by position alone, so bind() must be
    // called in the order the placeholders appear in the final text. A label "a", since 100 and
    // limit 5 give $1 = %a%, $2 = 100, $3 = 5.
    auto bind = [&](std::variant<std::int64_t, std::string> value) {
        out.values.push_back(std::move(value));
        return placeholders == Placeholders::Question ? std::string("?")
                                                      : "$" + std::to_string(out.values.size());
    };
    std::vector<std::string> conditions;
    // Both sides are lowered because LIKE in PostgreSQL minds case. Lowering leaves the wildcards
    // and the escapes alone.
    if (!query.label.empty())
        conditions.push_back("lower(label) LIKE lower(" + bind(containsPattern(query.label)) +
                             ") ESCAPE '\\'");
    if (!query.motor.empty())
        conditions.push_back("lower(motor) LIKE lower(" + bind(containsPattern(query.motor)) +
                             ") ESCAPE '\\'");
    // Each tag gets its own EXISTS, and joining them with AND is what demands all of them; one
    // subquery with several equalities could never hold, as a run_tags row has a single tag.
    for (const std::string& tag : query.tags)
        conditions.push_back(
            "EXISTS (SELECT 1 FROM run_tags WHERE run_tags." + std::string(key) + " = runs." +
            std::string(key) + " AND run_tags.tag = " + bind(tag) + ")");
    // The range is half open, so adjoining ranges share no run: since 100 and until 200 take 100
    // to 199.
    if (query.since)
        conditions.push_back("start_unix >= " + bind(*query.since));
    if (query.until)
        conditions.push_back("start_unix < " + bind(*query.until));
    if (query.warned)
        conditions.push_back("warned = 1");
    for (std::size_t i = 0; i < conditions.size(); ++i)
        out.sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    out.sql += " ORDER BY ";
    // Each case ends in a comma because kNewestFirst always follows; Date adds nothing, as the
    // tie-break is already its order. NULLS LAST is spelt out since PostgreSQL would otherwise put
    // NULL first in a descending order.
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
        // The comparison is false for a labelled run and true for an unlabelled one, and false
        // sorts first, so runs without a label end up last instead of leading the alphabet.
        out.sql += "(label = '') ASC, lower(label) ASC, ";
        break;
    }
    out.sql += kNewestFirst;
    // Bound last, as LIMIT stands last in the text. The cap comes before the cast because a larger
    // count would turn negative, which SQLite takes as no limit.
    if (query.limit)
        out.sql += " LIMIT " + bind(static_cast<std::int64_t>(
                                   std::min<std::uint64_t>(*query.limit, INT64_MAX)));
    return out;
}

namespace {

std::int64_t flag(bool value) {
    return value ? 1 : 0;
}

// The 23 columns from analysis_version to no_peak are the figures; readRow() skips exactly that
// many when analysis_version is NULL, so adding one there means changing its count too. The nine
// after them are three stamps of size, time and inode. selectionSql() also names some of these
// columns in its text.
constexpr std::array<RowColumn, 58> kColumns{{
    {"folder", ColumnKind::Text},
    {"uuid", ColumnKind::Text},
    {"start", ColumnKind::Text},
    {"start_unix", ColumnKind::Integer},
    {"stop", ColumnKind::Text},
    {"port", ColumnKind::Integer},
    {"device", ColumnKind::Text},
    {"line_settings", ColumnKind::Text},
    {"radius", ColumnKind::Text},
    {"weight", ColumnKind::Text},
    {"neutral", ColumnKind::Text},
    {"full_throttle", ColumnKind::Text},
    {"sample_interval", ColumnKind::Text},
    {"status", ColumnKind::Text},
    {"error", ColumnKind::Text},
    {"records", ColumnKind::Integer},
    {"recovered", ColumnKind::Integer},
    {"has_report", ColumnKind::Integer},
    {"label", ColumnKind::Text},
    {"notes", ColumnKind::Text},
    {"motor", ColumnKind::Text},
    {"esc", ColumnKind::Text},
    {"battery", ColumnKind::Text},
    {"propeller", ColumnKind::Text},
    {"tags", ColumnKind::Text},
    {"problem", ColumnKind::Text},
    {"analysis_version", ColumnKind::Integer},
    {"figures_log_size", ColumnKind::Integer},
    {"figures_log_mtime_ns", ColumnKind::Integer},
    {"figures_radius", ColumnKind::Text},
    {"figures_weight", ColumnKind::Text},
    {"main_pull", ColumnKind::Integer},
    {"corrected", ColumnKind::Integer},
    {"peak_power_w", ColumnKind::Real},
    {"peak_power_u95_w", ColumnKind::Real},
    {"peak_power_rpm", ColumnKind::Real},
    {"peak_torque_mnm", ColumnKind::Real},
    {"peak_torque_u95_mnm", ColumnKind::Real},
    {"peak_torque_rpm", ColumnKind::Real},
    {"motor_fitted", ColumnKind::Integer},
    {"kv_rpm_per_v", ColumnKind::Real},
    {"kv_u95", ColumnKind::Real},
    {"resistance_ohm", ColumnKind::Real},
    {"resistance_u95", ColumnKind::Real},
    {"no_load_current_a", ColumnKind::Real},
    {"no_load_current_u95", ColumnKind::Real},
    {"warnings", ColumnKind::Text},
    {"warned", ColumnKind::Integer},
    {"no_peak", ColumnKind::Text},
    {"run_json_size", ColumnKind::Integer},
    {"run_json_mtime_ns", ColumnKind::Integer},
    {"run_json_inode", ColumnKind::Integer},
    {"log_size", ColumnKind::Integer},
    {"log_mtime_ns", ColumnKind::Integer},
    {"log_inode", ColumnKind::Integer},
    {"report_size", ColumnKind::Integer},
    {"report_mtime_ns", ColumnKind::Integer},
    {"report_inode", ColumnKind::Integer},
}};

} // namespace

// The view is of a constant with static lifetime, so callers may keep it.
std::span<const RowColumn> rowColumns() {
    return kColumns;
}

std::string rowColumnList() {
    std::string list;
    for (const RowColumn& column : kColumns)
        list += (list.empty() ? "" : ", ") + std::string(column.name);
    return list;
}

// The tags "a" and "b" become "a\nb". A tag must hold no newline and not be empty to come back
// from splitLines() as it was.
std::string joinedTags(const std::vector<std::string>& tags) {
    std::string text;
    for (const std::string& tag : tags)
        text += (text.empty() ? "" : "\n") + tag;
    return text;
}

// An empty text gives no lines rather than one empty line, so a run without tags reads back
// without tags. A newline at the very end adds no line, while an empty line in the middle is kept.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return lines;
}

// The tab is written even when the text is empty, so each warning leaves something in the column.
// A code must hold no tab, and neither part a newline, or warningsOf() would divide them
// elsewhere.
std::string warningLines(const std::vector<FigureWarning>& warnings) {
    std::string text;
    for (const FigureWarning& w : warnings)
        text += (text.empty() ? "" : "\n") + w.code + "\t" + w.text;
    return text;
}

// Splits at the first tab only, so further tabs stay in the text. A line without a tab becomes a
// code with an empty text.
std::vector<FigureWarning> warningsOf(const std::string& text) {
    std::vector<FigureWarning> warnings;
    for (const std::string& line : splitLines(text)) {
        const std::size_t tab = line.find('\t');
        warnings.push_back(tab == std::string::npos
                               ? FigureWarning{line, {}}
                               : FigureWarning{line.substr(0, tab), line.substr(tab + 1)});
    }
    return warnings;
}

// A run without figures borrows the defaults of `none`: its reals go out as NaN, its warnings and
// no_peak as empty texts. The integers and the flywheel texts have no such mark, so whenKnown()
// makes them NULL, and the NULL analysis_version is what tells readRow() that there are no
// figures.
std::vector<ColumnValue> rowValues(const RunRow& r) {
    const RunFigures none;
    const RunFigures& f = r.figures ? *r.figures : none;
    const bool known = r.figures.has_value();
    auto whenKnown = [&](const ColumnValue& v) { return known ? v : ColumnValue(nullptr); };
    // The values follow kColumns one for one; a swap of two of the same kind would compile and
    // store them under each other's names. The record count is capped at INT64_MAX because the
    // column is signed.
    return {r.folder,
            r.uuid,
            r.start,
            r.startUnix,
            r.stop,
            std::int64_t{r.port},
            r.device,
            r.lineSettings,
            r.settings.radius,
            r.settings.weight,
            r.settings.neutral,
            r.settings.full,
            r.settings.interval,
            r.status,
            r.error,
            static_cast<std::int64_t>(std::min<std::uint64_t>(r.records, INT64_MAX)),
            flag(r.recovered),
            flag(r.hasReport),
            r.label,
            r.notes,
            r.motor,
            r.esc,
            r.battery,
            r.propeller,
            joinedTags(r.tags),
            r.problem,
            whenKnown(std::int64_t{f.analysisVersion}),
            whenKnown(f.log.size),
            whenKnown(f.log.mtimeNs),
            whenKnown(f.radius),
            whenKnown(f.weight),
            whenKnown(flag(f.mainPull)),
            whenKnown(flag(f.corrected)),
            f.peakPowerW,
            f.peakPowerU95W,
            f.peakPowerRpm,
            f.peakTorqueMNm,
            f.peakTorqueU95MNm,
            f.peakTorqueRpm,
            whenKnown(flag(f.motorFitted)),
            f.kvRpmPerV,
            f.kvU95,
            f.resistanceOhm,
            f.resistanceU95,
            f.noLoadCurrentA,
            f.noLoadCurrentU95,
            warningLines(f.warnings),
            flag(r.warned()),
            f.noPeak,
            r.runJson.size,
            r.runJson.mtimeNs,
            r.runJson.inode,
            r.log.size,
            r.log.mtimeNs,
            r.log.inode,
            r.report.size,
            r.report.mtimeNs,
            r.report.inode};
}


} // namespace catalogue
