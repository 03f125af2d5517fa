/*
 * Turns a run folder or a save.csv into a list entry with its texts, notes and analysis, or with
 * the problem that prevented it. loadRun() sets fallback names, lets a folder's run.json fill in
 * what it holds, then reads and analyses the samples and cuts the curves to the pull. Sample
 * indices are shifted along with the curves, so the segments of a cut analysis count from its own
 * first sample. The remaining functions turn an entry, a motor sheet or peaks into text for the
 * window, and the sheet's texts back into numbers.
 */
#include "curves/run_entry.h"
#include "run/user_texts.h"

#include "output/curve_columns.h"
#include "run/run_archive.h"
#include "vocabulary/window.h"

#include <nlohmann/json.hpp>

#include "numbers/quoted.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace curves {

namespace fs = std::filesystem;

// A key that is absent and a key with an empty value both give an empty string; with a repeated
// key the first one counts.
std::string RunEntry::text(const std::string& key) const {
    for (const auto& [k, v] : texts)
        if (k == key)
            return v;
    return {};
}

std::optional<double> settingNumber(std::string text) {
    // Every comma becomes a point, so grouped digits are refused rather than misread: "1,234.5"
    // turns into "1.234.5", and the second point is left over as trailing text.
    std::replace(text.begin(), text.end(), ',', '.');
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str() + begin, &end);
    while (end != nullptr && *end == ' ')
        ++end;
    // The whole text has to be used up, spaces aside, so "12 mm" fails at the m. When strtod reads
    // nothing, end stays on the first character and fails the same test; the finite check drops
    // "inf", "nan" and overflow.
    if (end == nullptr || *end != '\0' || !std::isfinite(v) || v <= 0)
        return std::nullopt;
    return v;
}

bool usableSetting(const std::string& text) {
    return settingNumber(text).has_value();
}

namespace {

void readKeptTexts(RunEntry& entry) {
    const run::KeptRun kept = run::readKeptRun(entry.source);
    if (!kept.problem.empty()) {
        entry.problem = kept.problem;
        return;
    }
    // Set only once the folder was read without a problem, and withdrawn below if run.json cannot
    // be parsed into texts and sheet.
    entry.editable = true;
    entry.tags = kept.tags;
    // This is a first judgement from the settings' texts. loadRun() clears it when the analysis
    // succeeds, so it lasts only for a run that could not be analysed.
    entry.needsFlywheel =
        !usableSetting(kept.settings.radius) || !usableSetting(kept.settings.weight);
    if (!kept.start.empty())
        entry.time = kept.start;
    try {
        const nlohmann::ordered_json json = run::readRunJson(entry.source);
        entry.texts = run::userTextsOf(json);
        entry.sheet = run::sheetOfRun(json, (entry.source / run::kRunJsonName).string()).sheet;
    } catch (const std::exception& e) {
        entry.problem = e.what();
        entry.editable = false;
        return;
    }
    // A missing report is a note, not a problem, and loading goes on. The error status is tested
    // first, so a run that is both failed and recovered is described by its error.
    if (!kept.hasReport) {
        std::string note = "no save.csv";
        if (kept.status == window::kStatusError)
            note += ": the run ended in \"Error!\"" +
                    (kept.error.empty() ? std::string() : " (" + kept.error + ")");
        else if (kept.recovered)
            note += ": the run was recovered after the recording program was killed";
        entry.notes.push_back(note + "; the curves come from Temp.dat");
    }
}

// `a`'s pull and coast counted from the sample `begin`, its pull made [0, end - begin), as its
// curves over the pull [begin, end) are.
void countFromPull(analysis::Analysis& a, std::size_t begin, std::size_t end) {
    // With a pull of [100, 250) and a coast of [250, 400), the pull becomes [0, 150) and the coast
    // [150, 300). A coast index before the pull is held at 0, since the unsigned subtraction would
    // wrap round.
    const auto shifted = [begin](std::size_t i) { return i >= begin ? i - begin : 0; };
    a.pull = {0, end - begin};
    a.coast = {shifted(a.coast.begin), shifted(a.coast.end)};
    a.curves.first = 0;
}

// `a`'s curves made the pull's samples of `from` (the whole run's curves of the same analysis),
// its segments counted from the pull's first sample.
void cutToPull(analysis::Analysis& a, const analysis::Curves& from) {
    const std::size_t n = from.timeS.size();
    const std::size_t begin = std::min(a.pull.begin, n);
    // Both ends are held within the samples that exist, and an empty pull gives end equal to
    // begin, which makes every cut empty.
    const std::size_t end = a.pull.empty() ? begin : std::min(a.pull.end, n);
    const auto cut = [&](const auto& v) {
        using V = std::decay_t<decltype(v)>;
        // A column shorter than the pull's end, such as one that was never filled, comes out empty
        // instead of being read past its end.
        return v.size() >= end ? V(v.begin() + static_cast<std::ptrdiff_t>(begin),
                                   v.begin() + static_cast<std::ptrdiff_t>(end))
                               : V();
    };
    analysis::Curves& c = a.curves;
    // The table of curve columns drives the copy, so a column added there is cut without a change
    // here; the uncertain marks are cut on their own line below.
    for (const output::CurveColumn& column : output::curveColumns())
        c.*column.values = cut(from.*column.values);
    c.uncertain = cut(from.uncertain);
    // This comes last because it overwrites a.pull, from which begin and end were taken.
    countFromPull(a, begin, end);
}

} // namespace

RunEntry loadRun(const fs::path& source, const analysis::Options& options, Keep keep) {
    RunEntry entry;
    entry.source = source;
    entry.name = source.filename().string();
    // A path with a trailing separator has an empty last part: "runs/abc/" takes its name from the
    // parent path, giving "abc".
    if (entry.name.empty())
        entry.name = source.parent_path().filename().string();
    // The name stands in for time and label until run.json or the run's data supplies better, so
    // an entry that fails early still has something to show.
    entry.time = entry.name;
    entry.label = entry.name;
    // The error code keeps is_directory() from throwing; a path that cannot be examined counts as
    // a file and fails in the reading below.
    std::error_code ec;
    const bool folder = fs::is_directory(source, ec);
    if (folder) {
        readKeptTexts(entry);
        if (!entry.problem.empty())
            return entry;
    }
    try {
        std::shared_ptr<analysis::Analysis> whole;
        {
            // The raw samples live only inside this block, so their memory is released before the
            // curves are copied and cut.
            const analysis::RunData data = analysis::readRun(source);
            entry.label = data.label;
            entry.flywheel = data.flywheel;
            if (!data.startTime.empty())
                entry.time = data.startTime;
            analysis::Options applied = options;
            // When only the pull is kept, the analysis is asked for the pull's curves alone, and
            // the curves of the other samples need not be cut away afterwards.
            applied.curvesOverPull = keep == Keep::Pull;
            whole = std::make_shared<analysis::Analysis>(analysis::analyse(data, applied));
        }
        for (const std::string& w : whole->notes)
            entry.notes.push_back(w);
        if (keep == Keep::Whole) {
            // Everything but the curves copied, then the pull's part of the curves.
            analysis::Curves curves = std::move(whole->curves);
            auto pull = std::make_shared<analysis::Analysis>(*whole);
            whole->curves = std::move(curves);
            cutToPull(*pull, whole->curves);
            entry.analysis = std::move(pull);
            entry.whole = std::move(whole);
        } else {
            // The curves already begin at the pull here, so only the indices need shifting. An
            // empty pull passes its begin twice and becomes [0, 0).
            countFromPull(*whole, whole->pull.begin,
                          whole->pull.empty() ? whole->pull.begin : whole->pull.end);
            entry.analysis = std::move(whole);
        }
        entry.needsFlywheel = false;
    } catch (const std::exception& e) {
        // The analysis pointers are set only after everything that can fail, so an entry with a
        // problem from here has no curves. needsFlywheel keeps its value, by which the fields view
        // offers the radius and weight.
        entry.problem = e.what();
    }
    return entry;
}

analysis::Analysis pullOf(analysis::Analysis whole) {
    // Moving the curves out leaves the parameter free to receive the cut ones while the full set
    // is read.
    analysis::Curves curves = std::move(whole.curves);
    cutToPull(whole, curves);
    return whole;
}

bool warned(const RunEntry& entry) {
    return entry.analysis && !entry.analysis->warnings.empty();
}

std::string entryTip(const RunEntry& entry) {
    if (!entry.problem.empty())
        return entry.problem;
    std::string tip;
    // The line break goes before each line but the first, so the tip never ends in an empty line.
    const auto line = [&](const std::string& text) { tip += (tip.empty() ? "" : "\n") + text; };
    if (entry.analysis)
        for (const analysis::Warning& w : entry.analysis->warnings)
            line("\u26a0 " + w.text);
    for (const std::string& note : entry.notes)
        line(note);
    return tip;
}

std::vector<std::string> sheetTexts(const run::MotorSheet& sheet) {
    std::vector<std::string> texts;
    const auto fields = run::sheetFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::optional<double>& value = sheet.*fields[i].value;
        if (!value) {
            // A missing figure still takes its place as an empty text, because sheetOfTexts()
            // matches texts to fields by position.
            texts.emplace_back();
            continue;
        }
        std::array<char, 32> text{};
        // Ten significant digits: a resistance typed in mΩ reads back as typed, not as the
        // binary rounding of its division by 1000.
        const auto written =
            std::to_chars(text.data(), text.data() + text.size(), *value * kSheetFieldScale[i],
                          std::chars_format::general, 10);
        // to_chars writes no terminator, so the string is built up to the returned pointer.
        texts.emplace_back(text.data(), written.ptr);
    }
    return texts;
}

run::MotorSheet sheetOfTexts(const std::vector<std::string>& texts,
                             const std::vector<std::string>& captions) {
    run::MotorSheet sheet;
    const auto fields = run::sheetFields();
    for (std::size_t i = 0; i < fields.size() && i < texts.size(); ++i) {
        // A blank field means the figure is not given and leaves the optional unset; only text
        // that is present has to be a valid number.
        if (texts[i].find_first_not_of(' ') == std::string::npos)
            continue;
        const std::optional<double> value = settingNumber(texts[i]);
        if (!value)
            throw std::invalid_argument(
                "the sheet's " + (i < captions.size() ? captions[i] : std::string(fields[i].key)) +
                " must be a number above zero, not " + numbers::quoted(texts[i]));
        // The scale is undone here: a resistance field of "25" is stored as 0.025, which
        // sheetTexts() writes as 25 again.
        sheet.*fields[i].value = *value / kSheetFieldScale[i];
    }
    return sheet;
}

std::string peakText(const analysis::Peaks& peaks) {
    char text[64];
    // snprintf never writes past the buffer. 1234.56 W at 25300 RPM gives "1234.6 W at 25300 RPM".
    std::snprintf(text, sizeof text, "%.1f W at %.0f RPM", peaks.powerW, peaks.powerRpm);
    return text;
}

} // namespace curves
