/*
 * Gathers one analysed run into a TestReportPage of finished texts. testReportPage() takes the
 * set-up from the run's record where the run is a folder, the figures, checks, warnings and method
 * from the analysis, and the size and digest from the samples file. The helpers append to the
 * page's lists, so the order of the calls is the order of the lines. The page's units must be set
 * before addFigures(), which reads them from there. A run record that cannot be read only changes
 * the set-up lines, but a samples file that is unknown or cannot be hashed ends in a ReportError.
 */
#include "output/test_report.h"

#include "output/peak_columns.h"
#include "output/sha256.h"
#include "run/run_archive.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace output {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr char kNotGiven[] = "(not given)";

// `digits` counts significant digits, not decimals, and trailing zeros are dropped: with 6 digits
// 12.5 stays "12.5" and 1234567 becomes "1.23457e+06". std::to_chars writes a point whatever the
// locale.
std::string general(double value, int digits) {
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::general, digits);
    return std::string(buffer.data(), result.ptr);
}

// Empty for a missing key, a null or a `json` that is no object, so callers test for emptiness
// alone. A number comes back as its JSON text: 1500 as "1500".
std::string textOf(const Json& json, const char* key) {
    if (!json.is_object() || !json.contains(key))
        return {};
    const Json& value = json[key];
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return value.dump();
}

std::string givenOr(const std::string& text, std::size_t chars = kReportTextChars,
                    std::size_t lines = 1) {
    return text.empty() ? std::string(kNotGiven) : elided(text, chars, lines);
}

// "2026-12-23T18:00:00+01:00" as "2026-12-23 18:00:00 +01:00"; anything else as it is.
std::string readableTime(std::string iso) {
    // Index 19 is where the UTC offset starts, right after the seconds. The length check keeps
    // other forms, such as one ending in "Z", from being split in the wrong place.
    if (iso.size() == 25 && iso[10] == 'T') {
        iso[10] = ' ';
        iso.insert(19, " ");
    }
    return iso;
}

// Empty when the time cannot be read, which the caller turns into "date not known".
std::string fileTime(const fs::path& file) {
    std::error_code ec;
    const fs::file_time_type written = fs::last_write_time(file, ec);
    if (ec)
        return {};
    // The file clock may have another epoch and tick than the system clock, so the time is
    // converted before it is formatted.
    const auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::chrono::file_clock::to_sys(written));
    return readableTime(run::isoLocalTime(system));
}

std::string flywheelText(const analysis::Flywheel& flywheel) {
    return "radius " + general(flywheel.radiusMm, 6) + " mm, weight " +
           general(flywheel.weightG, 6) + " g (inertia " + general(flywheel.inertia(), 4) +
           " kg\u00b7m\u00b2 as a solid disc)";
}

// The set-up as run.json records it: the user's texts, then what the recording program noted.
void addSetup(TestReportPage& page, const Json& json, const analysis::Analysis& a) {
    const std::pair<const char*, const char*> texts[] = {
        {"Motor", "motor"}, {"ESC", "esc"}, {"Battery", "battery"},
        {"Propeller/flywheel", "propeller"}};
    for (const auto& [caption, key] : texts)
        page.setup.push_back({caption, givenOr(textOf(json, key))});
    page.setup.push_back({"Flywheel", flywheelText(a.flywheel)});
    // Without settings this is an empty object, so the texts below come out empty and their lines
    // are left out.
    const Json settings = json.value("settings", Json::object());
    const std::string neutral = textOf(settings, "neutral");
    const std::string full = textOf(settings, "full");
    if (!neutral.empty() || !full.empty())
        page.setup.push_back({"ESC timing", "neutral " + elided(neutral, 20) +
                                                " \u00b5s, full throttle " + elided(full, 20) +
                                                " \u00b5s"});
    if (const std::string interval = textOf(settings, "interval"); !interval.empty())
        page.setup.push_back({"Sample interval", elided(interval, 20) + " ms"});
    std::string port = "port " + elided(textOf(json, "port"), 20);
    if (const std::string device = textOf(json, "device"); !device.empty())
        port += " on " + elided(device, 80);
    if (const std::string line = textOf(json, "line_settings"); !line.empty())
        port += ", " + elided(line, 40);
    page.setup.push_back({"Port and device", port});
    // A time of 25 characters is well under the limit of 40, so elided() leaves it whole for
    // readableTime() to recognise.
    std::string recorded = readableTime(elided(textOf(json, "start"), 40));
    if (const std::string stop = textOf(json, "stop"); !stop.empty())
        recorded += " to " + readableTime(elided(stop, 40));
    if (const std::string status = textOf(json, "status"); !status.empty())
        recorded += ", ended \"" + elided(status, 40) + "\"";
    if (const std::string error = textOf(json, "error"); !error.empty())
        recorded += " (" + elided(error, kReportTextChars) + ")";
    if (json.value("recovered", false))
        recorded += ", recovered after its recording program was stopped";
    page.setup.push_back({"Recorded", recorded});
    page.setup.push_back({"Recorded by", elided(textOf(json, "program"), 40) + " " +
                                             elided(textOf(json, "version"), 40)});
    page.setup.push_back(
        {"Notes", givenOr(textOf(json, "notes"), kReportNotesChars, kReportNotesLines)});
}

// Sorts the report's columns into page.peaks and page.motor, then writes the checks on the fit and
// on the flywheel.
void addFigures(TestReportPage& page, const analysis::Analysis& a) {
    // The list that took the latest figure, so that a speed column can find the figure it belongs
    // to. It points at a list of the page, not at an element, so a growing list does not
    // invalidate it.
    std::vector<ReportFigure>* last = nullptr;
    for (const PeakColumn& column : peakColumns()) {
        if ((column.places & kInReport) == 0)
            continue;
        const PeakCell cell = column.cell(a);
        if (column.atRpm) {
            // A speed gets no row of its own but joins the figure before it. A peak therefore has
            // to be placed in the report along with its speed, or the speed would land on an
            // earlier figure.
            if (last != nullptr && !last->empty() && cell.kind == PeakCell::Kind::Number)
                last->back().atRpm = cellText(column, a, page.units);
            continue;
        }
        // The group may be nullptr, which std::strcmp must not be given.
        const auto inGroup = [&](const char* group) {
            return column.group != nullptr && std::strcmp(column.group, group) == 0;
        };
        // The constants against the run's sheet stand with the constants, where it has one.
        const bool againstSheet = inGroup("sheet_comparison");
        // Only a missing comparison is dropped; other missing figures keep their row.
        if (againstSheet && cell.kind == PeakCell::Kind::Missing)
            continue;
        last = inGroup("motor") || againstSheet ? &page.motor : &page.peaks;
        // The unit is given for numbers only, so "-" or "not identifiable" stands without one.
        last->push_back({column.caption, cellText(column, a, page.units),
                         cell.kind == PeakCell::Kind::Number ? unitText(column, page.units) : "", "",
                         column.quantity == Quantity::Text || againstSheet});
    }
    std::string fit = a.motor.fitted ? "Fitted on " + std::to_string(a.motor.samples) +
                                           " full-throttle samples"
                                     : std::string("Not fitted");
    if (!a.motor.note.empty())
        fit += ": " + elided(a.motor.note, kReportTextChars);
    page.checks.push_back(fit + ".");
    if (a.check.checked) {
        std::string ratio = fixed(a.check.inertiaRatio, 3);
        // The interval is not finite when it is not known; the ratio then stands alone.
        if (std::isfinite(a.check.inertiaRatioU95))
            ratio += " \u00b1 " + fixed(a.check.inertiaRatioU95, 3);
        page.checks.push_back("Flywheel check: the run implies " + ratio +
                              " times the inertia set" +
                              (a.check.mismatch ? ": the flywheel settings look wrong."
                                                : ": the flywheel settings agree."));
    }
}

std::string methodOf(const analysis::Analysis& a) {
    std::string method = analysis::methodText(a.options);
    // Each part is added only when its values are known. The spacing is kept in seconds and shown
    // in milliseconds: 0.0025 gives "2.5 ms".
    if (a.windowPoints > 0 && a.sampleSpacingS > 0)
        method += "; " + std::to_string(a.windowPoints) + " samples at " +
                  general(a.sampleSpacingS * 1000.0, 4) + " ms";
    if (std::isfinite(a.timeConstantS) && std::isfinite(a.climbRpmPerS))
        method += "; the rise's time constant " + general(a.timeConstantS, 3) + " s, climb " +
                  fixed(a.climbRpmPerS, 0) + " RPM/s";
    return method;
}

} // namespace

// Cuts a text to `chars` characters and `lines` lines, whichever limit comes first, and marks the
// cut with an ellipsis that is not counted in `chars`. A line break counts as a character too.
std::string elided(const std::string& text, std::size_t chars, std::size_t lines) {
    std::size_t shown = 0;
    std::size_t lineCount = 1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // UTF-8 continuation bytes have the form 10xxxxxx. Skipping them counts characters rather
        // than bytes and keeps a cut from falling inside one.
        if ((byte & 0xC0u) == 0x80u)
            continue; // inside a character
        // Tested when a further character begins, so a text of exactly `chars` characters stays
        // whole: with a limit of 3, "abc" is unchanged and "abcd" becomes "abc…".
        if (shown == chars || (text[i] == '\n' && lineCount == lines)) {
            std::string out = text.substr(0, i);
            while (!out.empty() && (out.back() == ' ' || out.back() == '\n'))
                out.pop_back();
            return out + "\u2026";
        }
        ++shown;
        if (text[i] == '\n')
            ++lineCount;
    }
    return text;
}

TestReportPage testReportPage(const AnalysedRun& run, const std::string& madeBy,
                              const output::Units& units) {
    // The run must come with an analysis; the pointer is not checked.
    const analysis::Analysis& a = *run.analysis;
    TestReportPage page;
    page.units = units;
    page.label = run.label;
    page.run = run.run;
    page.madeBy = madeBy;
    if (a.samplesFile.empty())
        throw ReportError("cannot make the report of " + run.run +
                          ": the file its samples came from is not known");

    const fs::path source(run.run);
    std::error_code ec;
    // With the error code, a path that does not exist or cannot be examined counts as no folder
    // instead of throwing.
    if (fs::is_directory(source, ec)) {
        try {
            // Read before anything is added, so if this throws an ArchiveError the set-up list is
            // still empty and the handler's lines are the only ones.
            const Json json = run::readRunJson(source);
            page.date = readableTime(elided(textOf(json, "start"), 40));
            addSetup(page, json, a);
        } catch (const run::ArchiveError& e) {
            page.setup.push_back({"Set-up", std::string("not recorded: ") + e.what()});
            page.setup.push_back({"Flywheel", flywheelText(a.flywheel)});
        }
    } else {
        page.setup.push_back(
            {"Set-up", "not recorded: the run was given as a file, without its run folder"});
        page.setup.push_back({"Flywheel", flywheelText(a.flywheel)});
    }
    // Reached without a date when there is no record or when its start is missing; the samples
    // file's time then stands in, worded so that it is not taken for the recording time.
    if (page.date.empty()) {
        const std::string written = fileTime(a.samplesFile);
        page.date = written.empty() ? "date not known" : "file written " + written;
    }

    addFigures(page, a);
    for (const analysis::Warning& w : a.warnings)
        page.warnings.push_back(warningText(w));
    // At most kReportNotes notes are shown, plus one line with the number left out: with 3 notes
    // too many it reads "and 3 more".
    for (std::size_t i = 0; i < a.notes.size() && i < kReportNotes; ++i)
        page.notes.push_back(elided(a.notes[i], kReportTextChars));
    if (a.notes.size() > kReportNotes)
        page.notes.push_back("and " + std::to_string(a.notes.size() - kReportNotes) +
                             " more (`tx9 analyse` lists them all)");
    page.method = methodOf(a);

    std::string digest;
    try {
        digest = fileSha256Hex(a.samplesFile);
    } catch (const std::exception& e) {
        // The digest ties the page to its data, so no page is made without it. The cause, which
        // names the file, is passed on in the message.
        throw ReportError("cannot make the report of " + run.run + ": " + e.what());
    }
    // A failure here costs only the figure, shown as "?". The call sets or clears ec itself, so an
    // error left from the folder test above does not count.
    const std::uintmax_t bytes = fs::file_size(a.samplesFile, ec);
    page.data.push_back({"Samples from", a.samplesFile.string()});
    page.data.push_back({"Size", (ec ? std::string("?") : std::to_string(bytes)) + " bytes, " +
                                     std::to_string(a.samples) + " samples"});
    page.data.push_back({"SHA-256", digest});
    return page;
}

} // namespace output
