// tx9 runs, tx9 label RUN TEXT and tx9 tag RUN TAG...: the kept runs of an application folder
// (listed, filtered and sorted through the run catalogue), a run's label and its tags.

#include "numbers/quoted.h"
#include "tx9_analysed_runs.h"
#include "tx9_command.h"

#include "analysis/analysis.h"
#include "catalogue/catalogue.h"
#include "cli/option_reader.h"
#include "output/peak_columns.h"
#include "run/run_archive.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace tx9 {

namespace fs = std::filesystem;

namespace {

const char* const kRunsUsage =
    "usage: tx9 runs [--app-dir DIR] [--label TEXT] [--motor TEXT] [--tag TAG]... [--since DATE]\n"
    "                [--until DATE] [--warned] [--sort date|peak_power|peak_torque|kv|label]\n"
    "                [--limit N] [--json | --csv] [--store ADDRESS] [--torque-unit U]\n"
    "                [--power-unit U]\n"
    "\n"
    "Lists the runs kept in DIR/runs/, newest first: the run (its folder, named after its local\n"
    "start time), the records of its run log, the peak output power of its main pull (the\n"
    "full-throttle pull with the highest peak power) with the half-width of its 95 % interval\n"
    "and the RPM of that peak, its label and its tags. \"!\" marks a run whose figures carry\n"
    "warnings (tx9 analyse gives them). A run that was never stopped (its program was killed) and\n"
    "was kept at the next Start is marked [recovered]. \"-\" stands where a run has no peak, and\n"
    "the reason follows its label (too short, no flywheel settings, no full-throttle pull); a run\n"
    "whose run.json cannot be read is listed with the reason. Control characters in a run's name\n"
    "or label are shown escaped (\\n), one run a line.\n"
    "\n"
    "The runs are listed from the run catalogue, DIR/runs/catalogue.sqlite, an index that is made\n"
    "and brought up to date from the run folders at every listing (a folder added, removed or\n"
    "edited is seen) and never holds anything the folders do not; a damaged one is made again,\n"
    "with a line on standard error saying so. A run's figures are kept in its run.json once it\n"
    "was analysed, and analysed again only when its run log, its flywheel settings or the\n"
    "analysis change.\n"
    "\n"
    "  --app-dir DIR   the application folder (default: the recording program's own; installed,\n"
    "                  $XDG_DATA_HOME/kavra-tx9-data, by default ~/.local/share/kavra-tx9-data)\n"
    "  --label TEXT    only runs whose label holds TEXT (A-Z in either case)\n"
    "  --motor TEXT    only runs whose motor text holds TEXT (A-Z in either case)\n"
    "  --tag TAG       only runs tagged TAG (tx9 tag); given again, runs with every TAG given\n"
    "  --since DATE    only runs started at or after DATE: YYYY-MM-DD (local midnight) or\n"
    "                  YYYY-MM-DDTHH:MM[:SS] (local time, or with Z or +HH:MM)\n"
    "  --until DATE    only runs started no later than DATE (a day: to its end)\n"
    "  --warned        only runs whose figures carry warnings\n"
    "  --sort ORDER    date (newest first, the default), peak_power, peak_torque, kv (highest\n"
    "                  first; runs without the figure last) or label (A to Z)\n"
    "  --limit N       the first N runs of that order\n"
    "  --json          a JSON list, one object a run (every field the catalogue holds)\n"
    "  --csv           CSV with a header line, one row a run, the same fields (CR LF line ends)\n"
    "  --store ADDRESS the runs of the shared store instead (tx9 push --help), with the same\n"
    "                  filters and orders; each run as the newest of its benches' edits shows it\n"
    "  --power-unit U  the unit of the table's peak power, as tx9 analyse --help lists them\n"
    "                  (--json and --csv keep W; --torque-unit U is taken too, so that one\n"
    "                  command line can give both to every command)\n"
    "\n"
    "Exit status: 0 success, 1 the runs could not be listed, 2 usage error.\n";

const char* const kLabelUsage =
    "usage: tx9 label RUN TEXT [--app-dir DIR]\n"
    "\n"
    "Sets the label of a kept run, shown by tx9 runs and on the curves of tx9 plot. RUN is a run\n"
    "folder, or the name of one in DIR/runs/ as tx9 runs shows it. Only the label changes: the\n"
    "rest of the run's run.json stays as it was.\n"
    "\n"
    "  --app-dir DIR   the application folder (default: the recording program's own; installed,\n"
    "                  $XDG_DATA_HOME/kavra-tx9-data, by default ~/.local/share/kavra-tx9-data)\n"
    "\n"
    "Exit status: 0 success, 1 the label could not be written, 2 usage error.\n";

const char* const kTagUsage =
    "usage: tx9 tag RUN TAG... [--untag] [--app-dir DIR]\n"
    "\n"
    "Tags a kept run: each TAG is added to the run's tags (kept in its run.json, listed by tx9 runs\n"
    "and found by tx9 runs --tag), or with --untag taken off. RUN is a run folder, or the name of\n"
    "one in DIR/runs/ as tx9 runs shows it. A tag is 1 to 64 bytes with no control characters\n"
    "and no space at either end. Only the tags change: the rest of the run's run.json stays as\n"
    "it was.\n"
    "\n"
    "  --untag         take the tags off instead\n"
    "  --app-dir DIR   the application folder (default: the recording program's own; installed,\n"
    "                  $XDG_DATA_HOME/kavra-tx9-data, by default ~/.local/share/kavra-tx9-data)\n"
    "\n"
    "Exit status: 0 success, 1 the tags could not be written, 2 usage error.\n";

constexpr std::array kOptions = {cli::value("app-dir")};
constexpr std::array kRunsOptions = {
    cli::value("app-dir"), cli::value("label"),  cli::value("motor"), cli::repeatedValue("tag"),
    cli::value("since"),   cli::value("until"),  cli::flag("warned"), cli::value("sort"),
    cli::value("limit"),   cli::flag("json"),    cli::flag("csv"),    cli::value("store"),
    kUnitOptions[0],       kUnitOptions[1]};
constexpr std::array kTagOptions = {cli::value("app-dir"), cli::flag("untag")};

// A text of the user's (a label) on one line of a table: line ends, tabs and other control
// characters written as escapes.
std::string oneLine(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (byte < 0x20 || byte == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            out += escape;
        } else
            out += c;
    }
    return out;
}

// A whole number of the command line, at least 0.
std::uint64_t countOption(const std::string& option, const std::string& text) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        throw cli::UsageError("--" + option + " needs a whole number, not " + numbers::quoted(text));
    return value;
}

// --since and --until: YYYY-MM-DD (a local day: from its start, or to its end) or
// YYYY-MM-DDTHH:MM[:SS] (a space for the T too), local time or with Z or +HH:MM; as seconds
// since the epoch, `until` one past the last second it takes in.
std::int64_t dateOption(const std::string& option, const std::string& text, bool until) {
    const auto refuse = [&]() -> std::int64_t {
        throw cli::UsageError("--" + option + " needs a date, YYYY-MM-DD or YYYY-MM-DDTHH:MM[:SS], not " +
                              numbers::quoted(text));
    };
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10)
        return refuse();
    std::string_view rest = std::string_view(text).substr(10);
    const bool dayOnly = rest.empty();
    std::int64_t past = 1;
    if (!dayOnly) {
        if (rest[0] != 'T' && rest[0] != ' ')
            return refuse();
        int n = 0;
        if (std::sscanf(text.c_str() + 11, "%2d:%2d%n", &hour, &minute, &n) != 2 || n != 5)
            return refuse();
        rest = rest.substr(6);
        past = 60;
        if (!rest.empty() && rest[0] == ':') {
            if (std::sscanf(text.c_str() + 17, "%2d%n", &second, &n) != 1 || n != 2)
                return refuse();
            rest = rest.substr(3);
            past = 1;
        }
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60 ||
        hour < 0 || minute < 0 || second < 0)
        return refuse();
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day + (dayOnly && until ? 1 : 0);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    std::int64_t seconds = 0;
    if (rest.empty()) {
        tm.tm_isdst = -1;
        seconds = static_cast<std::int64_t>(std::mktime(&tm));
    } else {
        int offset = 0;
        if (rest != "Z") {
            int zh = 0, zm = 0, n = 0;
            if (rest.size() != 6 || (rest[0] != '+' && rest[0] != '-') ||
                std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d%n", &zh, &zm, &n) != 2 ||
                n != 5)
                return refuse();
            offset = (rest[0] == '-' ? -1 : 1) * (zh * 3600 + zm * 60);
        }
        seconds = static_cast<std::int64_t>(::timegm(&tm)) - offset;
    }
    return seconds + (until && !dayOnly ? past : 0);
}

catalogue::RunQuery queryOf(const cli::Arguments& args) {
    catalogue::RunQuery query;
    query.label = args.value("label").value_or("");
    query.motor = args.value("motor").value_or("");
    query.tags = args.values("tag");
    if (const auto since = args.value("since"))
        query.since = dateOption("since", *since, false);
    if (const auto until = args.value("until"))
        query.until = dateOption("until", *until, true);
    query.warned = args.has("warned");
    if (const auto sort = args.value("sort")) {
        const std::optional<catalogue::Sort> named = catalogue::sortNamed(*sort);
        if (!named)
            throw cli::UsageError("--sort is one of " + catalogue::sortNames() + ", not " +
                                  numbers::quoted(*sort));
        query.sort = *named;
    }
    if (const auto limit = args.value("limit"))
        query.limit = countOption("limit", *limit);
    return query;
}

bool filtered(const catalogue::RunQuery& q) {
    return !q.label.empty() || !q.motor.empty() || !q.tags.empty() || q.since || q.until || q.warned;
}

// A figure as JSON: null where the run has none.
nlohmann::ordered_json numberJson(double value) {
    return std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

nlohmann::ordered_json rowJson(const catalogue::RunRow& r, const fs::path& runs) {
    using Json = nlohmann::ordered_json;
    Json j = Json::object();
    j["run"] = r.folder;
    j["dir"] = runs.empty() ? Json(nullptr) : Json((runs / r.folder).string());
    j["id"] = r.uuid;
    j["problem"] = r.problem.empty() ? Json(nullptr) : Json(r.problem);
    j["start"] = r.start;
    j["stop"] = r.stop;
    j["port"] = r.port;
    j["device"] = r.device;
    j["line_settings"] = r.lineSettings;
    j["settings"] = Json{{"radius", r.settings.radius},
                         {"weight", r.settings.weight},
                         {"neutral", r.settings.neutral},
                         {"full", r.settings.full},
                         {"interval", r.settings.interval}};
    j["status"] = r.status;
    j["error"] = r.error;
    j["records"] = r.records;
    j["recovered"] = r.recovered;
    j["report"] = r.hasReport;
    j["label"] = r.label;
    j["notes"] = r.notes;
    j["motor"] = r.motor;
    j["esc"] = r.esc;
    j["battery"] = r.battery;
    j["propeller"] = r.propeller;
    j["tags"] = r.tags;
    const catalogue::RunFigures none;
    const catalogue::RunFigures& f = r.figures ? *r.figures : none;
    j["analysis_version"] = r.figures ? Json(f.analysisVersion) : Json(nullptr);
    j["corrected"] = f.corrected;
    j["peak_power_W"] = numberJson(f.peakPowerW);
    j["peak_power_W_u95"] = numberJson(f.peakPowerU95W);
    j["peak_power_rpm"] = numberJson(f.peakPowerRpm);
    j["peak_torque_mNm"] = numberJson(f.peakTorqueMNm);
    j["peak_torque_mNm_u95"] = numberJson(f.peakTorqueU95MNm);
    j["peak_torque_rpm"] = numberJson(f.peakTorqueRpm);
    j["motor_constants"] = !f.motorFitted ? Json(nullptr)
                                          : Json{{"kv_rpm_per_V", numberJson(f.kvRpmPerV)},
                                                 {"kv_u95", numberJson(f.kvU95)},
                                                 {"resistance_ohm", numberJson(f.resistanceOhm)},
                                                 {"resistance_u95", numberJson(f.resistanceU95)},
                                                 {"no_load_current_A", numberJson(f.noLoadCurrentA)},
                                                 {"no_load_current_u95", numberJson(f.noLoadCurrentU95)}};
    Json warnings = Json::array();
    for (const catalogue::FigureWarning& w : f.warnings)
        warnings.push_back(Json{{"code", w.code}, {"text", w.text}});
    j["warnings"] = warnings;
    j["no_peak"] = f.noPeak.empty() || f.mainPull ? Json(nullptr) : Json(f.noPeak);
    return j;
}

constexpr const char* kCsvColumns[] = {
    "run", "id", "problem", "start", "stop", "port", "device", "status", "records", "recovered",
    "report", "label", "motor", "esc", "battery", "propeller", "notes", "tags", "peak_power_W",
    "peak_power_W_u95", "peak_power_rpm", "peak_torque_mNm", "peak_torque_mNm_u95",
    "peak_torque_rpm", "kv_rpm_per_V", "kv_u95", "resistance_ohm", "resistance_u95",
    "no_load_current_A", "no_load_current_u95", "corrected", "warnings", "no_peak"};

// A CSV item: quoted when it holds a comma, a quote or a line end, its quotes doubled.
std::string csvItem(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// The shortest text that reads back as the same double, with a point; empty for NaN.
std::string csvNumber(double value) {
    if (!std::isfinite(value))
        return {};
    std::array<char, 32> text{};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), written.ptr);
}

std::string joined(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (const std::string& item : items)
        text += (text.empty() ? "" : separator) + item;
    return text;
}

void writeCsv(std::ostream& out, const std::vector<catalogue::RunRow>& rows) {
    std::vector<std::string> header(std::begin(kCsvColumns), std::end(kCsvColumns));
    out << joined(header, ",") << "\r\n";
    for (const catalogue::RunRow& r : rows) {
        const catalogue::RunFigures none;
        const catalogue::RunFigures& f = r.figures ? *r.figures : none;
        std::vector<std::string> codes;
        for (const catalogue::FigureWarning& w : f.warnings)
            codes.push_back(w.code);
        const std::vector<std::string> items = {
            r.folder, r.uuid, r.problem, r.start, r.stop, std::to_string(r.port), r.device,
            r.status, std::to_string(r.records), r.recovered ? "1" : "0", r.hasReport ? "1" : "0",
            r.label, r.motor, r.esc, r.battery, r.propeller, r.notes, joined(r.tags, ";"),
            csvNumber(f.peakPowerW), csvNumber(f.peakPowerU95W), csvNumber(f.peakPowerRpm),
            csvNumber(f.peakTorqueMNm), csvNumber(f.peakTorqueU95MNm), csvNumber(f.peakTorqueRpm),
            csvNumber(f.kvRpmPerV), csvNumber(f.kvU95), csvNumber(f.resistanceOhm),
            csvNumber(f.resistanceU95), csvNumber(f.noLoadCurrentA), csvNumber(f.noLoadCurrentU95),
            r.figures ? (f.corrected ? "1" : "0") : "", joined(codes, ";"),
            f.mainPull ? std::string() : f.noPeak};
        std::string line;
        for (std::size_t i = 0; i < items.size(); ++i)
            line += (i == 0 ? "" : ",") + csvItem(items[i]);
        out << line << "\r\n";
    }
}

struct Row {
    std::string run, records, power, rpm, label;
};

void writeTable(std::ostream& out, const std::vector<catalogue::RunRow>& found,
                const output::Units& units) {
    const output::PeakColumn& power = output::peakColumn("peak_power_W");
    const output::PeakColumn& powerRpm = output::peakColumn("peak_power_rpm");
    const auto cell = [](double value, double u95) {
        output::PeakCell c;
        if (std::isfinite(value)) {
            c.kind = output::PeakCell::Kind::Number;
            c.value = value;
            c.u95 = u95;
        }
        return c;
    };
    bool anyUncorrected = false;
    bool anyWarned = false;
    std::vector<Row> rows{{"run", "records", "peak power", "at RPM", "label"}};
    for (const catalogue::RunRow& k : found) {
        Row row{oneLine(k.folder), "-", "-", "-", ""};
        if (!k.problem.empty()) {
            row.label = "(cannot read: " + oneLine(k.problem) + ")";
            rows.push_back(row);
            continue;
        }
        row.records = std::to_string(k.records);
        std::string noPeak;
        if (k.figures && k.figures->mainPull) {
            const catalogue::RunFigures& f = *k.figures;
            std::string marks = std::string(f.corrected ? "" : "*") + (f.warnings.empty() ? "" : "!");
            marks.resize(2, ' ');
            row.power = output::cellText(cell(f.peakPowerW, f.peakPowerU95W), power, units) + " " +
                        output::unitText(power, units) + marks;
            row.rpm =
                output::cellText(cell(f.peakPowerRpm, NAN), powerRpm.textScale, powerRpm.decimals);
            anyUncorrected = anyUncorrected || !f.corrected;
        } else {
            noPeak = k.figures ? k.figures->noPeak : "not analysed";
        }
        anyWarned = anyWarned || k.warned();
        row.label = oneLine(k.label);
        if (k.recovered)
            row.label += row.label.empty() ? "[recovered]" : " [recovered]";
        if (!k.tags.empty())
            row.label += (row.label.empty() ? "(tags: " : " (tags: ") + oneLine(joined(k.tags, ", ")) + ")";
        if (!noPeak.empty())
            row.label += (row.label.empty() ? "(no peak: " : " (no peak: ") + oneLine(noPeak) + ")";
        rows.push_back(row);
    }
    std::size_t width[4] = {};
    for (const Row& r : rows) {
        width[0] = std::max(width[0], output::displayWidth(r.run));
        width[1] = std::max(width[1], r.records.size());
        width[2] = std::max(width[2], output::displayWidth(r.power));
        width[3] = std::max(width[3], r.rpm.size());
    }
    auto left = [](const std::string& s, std::size_t w) {
        return s + std::string(w - output::displayWidth(s), ' ');
    };
    auto right = [](const std::string& s, std::size_t w) {
        return std::string(w - output::displayWidth(s), ' ') + s;
    };
    for (const Row& r : rows) {
        std::string line = left(r.run, width[0]) + "  " + right(r.records, width[1]) + "  " +
                           right(r.power, width[2]) + "  " + right(r.rpm, width[3]) + "  " +
                           r.label;
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    }
    out << "\npeak power: " << analysis::methodText(analysis::Options{})
        << ", rundown losses added from the coast-down";
    if (anyUncorrected)
        out << " (* a run without a usable coast-down: not corrected)";
    out << '\n';
    if (anyWarned)
        out << "! a run whose figures carry warnings: tx9 analyse RUN gives them\n";
}

int runs(const cli::Arguments& args) {
    if (!args.positional().empty())
        throw cli::UsageError("unexpected argument " + numbers::quoted(args.positional().front()));
    if (args.has("json") && args.has("csv"))
        throw cli::UsageError("--json and --csv cannot be given together");
    const catalogue::RunQuery query = queryOf(args);
    const output::Units units = unitsOf(args);
    const fs::path appDir = applicationFolder(args);
    const fs::path runsDir = appDir / run::kRunsFolderName;
    std::vector<catalogue::RunRow> found;
    std::error_code ec;
    if (const std::optional<std::string> address = args.value("store")) {
        if (args.has("app-dir"))
            throw cli::UsageError("--store lists the shared store's runs; --app-dir is for the "
                                  "runs kept here");
        found = storeRows(*address, query);
    } else if (fs::exists(runsDir, ec) || fs::is_symlink(runsDir, ec)) {
        if (!fs::is_directory(runsDir, ec))
            throw run::ArchiveError("cannot list " + runsDir.string() + ": not a folder");
        catalogue::Catalogue kept(appDir);
        kept.update();
        kept.addFigures();
        found = kept.rows(query);
        for (const std::string& note : kept.notes())
            std::cerr << "tx9 runs: " << note << '\n';
    }
    if (args.has("json")) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const catalogue::RunRow& r : found)
            list.push_back(rowJson(r, args.has("store") ? fs::path() : runsDir));
        std::cout << list.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
                  << '\n';
    } else if (args.has("csv")) {
        writeCsv(std::cout, found);
    } else if (found.empty()) {
        const std::string where = args.has("store") ? "the store" : runsDir.string();
        std::cout << (filtered(query) ? "no kept run in " + where + " matches"
                                      : "no runs kept in " + where)
                  << '\n';
    } else {
        writeTable(std::cout, found, units);
    }
    std::cout.flush();
    return std::cout ? 0 : 1;
}

// The run catalogue told of an edit of a run; it is a cache that the next listing brings up to
// date from the folder's stamps anyway, so a failure here is said and the edit stands.
void updateCatalogue(const fs::path& dir) {
    try {
        catalogue::tellEdit(dir);
    } catch (const std::exception& e) {
        std::cerr << "the run catalogue was not told of the change: " << e.what() << '\n';
    }
}

int label(const cli::Arguments& args) {
    if (args.positional().size() != 2)
        throw cli::UsageError("a run and the label's text are needed");
    const fs::path dir = keptRunFolder(args.positional()[0], applicationFolder(args));
    run::setRunText(dir, "label", args.positional()[1]);
    updateCatalogue(dir);
    return 0;
}

int tag(const cli::Arguments& args) {
    if (args.positional().size() < 2)
        throw cli::UsageError("a run and at least one tag are needed");
    const fs::path dir = keptRunFolder(args.positional()[0], applicationFolder(args));
    const std::vector<std::string> tags(args.positional().begin() + 1, args.positional().end());
    for (const std::string& t : tags) {
        try {
            run::checkTag(t);
        } catch (const run::ArchiveError& e) {
            throw cli::UsageError(e.what());
        }
    }
    run::setRunTags(dir, tags, !args.has("untag"));
    updateCatalogue(dir);
    return 0;
}

} // namespace

fs::path keptRunFolder(const std::string& runText, const std::string& appDir) {
    std::error_code ec;
    if (fs::is_directory(runText, ec))
        return runText;
    // A bare name as tx9 runs shows it; anything with a separator is a path and was not found.
    if (!runText.empty() && runText.find('/') == std::string::npos && runText[0] != '.') {
        fs::path named = fs::path(appDir) / run::kRunsFolderName / runText;
        if (fs::is_directory(named, ec))
            return named;
    }
    throw run::ArchiveError("no kept run " + runText + " (a run folder, or the name of one in " +
                            (fs::path(appDir) / run::kRunsFolderName).string() + ")");
}

int runsCommand(int argc, char** argv) {
    return cli::run({"tx9 runs", kRunsUsage, kRunsOptions}, argc, argv, std::cout, std::cerr, runs);
}

int labelCommand(int argc, char** argv) {
    return cli::run({"tx9 label", kLabelUsage, kOptions}, argc, argv, std::cout, std::cerr, label);
}

int tagCommand(int argc, char** argv) {
    return cli::run({"tx9 tag", kTagUsage, kTagOptions}, argc, argv, std::cout, std::cerr, tag);
}

} // namespace tx9
