#include "curves/run_entry.h"

#include "run/run_archive.h"
#include "window/window.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <system_error>

namespace curves {

namespace fs = std::filesystem;

std::string RunEntry::text(const std::string& key) const {
    for (const auto& [k, v] : texts)
        if (k == key)
            return v;
    return {};
}

namespace {

void readKeptTexts(RunEntry& entry) {
    const run::KeptRun kept = run::readKeptRun(entry.source);
    if (!kept.problem.empty()) {
        entry.problem = kept.problem;
        return;
    }
    entry.editable = true;
    if (!kept.start.empty())
        entry.time = kept.start;
    try {
        const nlohmann::ordered_json json = run::readRunJson(entry.source);
        for (const char* key : kEditableKeys) {
            const auto it = json.find(key);
            entry.texts.emplace_back(
                key, it != json.end() && it->is_string() ? it->get<std::string>() : std::string());
        }
    } catch (const std::exception& e) {
        entry.problem = e.what();
        entry.editable = false;
        return;
    }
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

} // namespace

RunEntry loadRun(const fs::path& source, const analysis::Options& options) {
    RunEntry entry;
    entry.source = source;
    entry.name = source.filename().string();
    if (entry.name.empty())
        entry.name = source.parent_path().filename().string();
    entry.time = entry.name;
    entry.label = entry.name;
    std::error_code ec;
    const bool folder = fs::is_directory(source, ec);
    if (folder) {
        readKeptTexts(entry);
        if (!entry.problem.empty())
            return entry;
    }
    try {
        analysis::RunData data = analysis::readRun(source);
        entry.label = data.label;
        entry.flywheel = data.flywheel;
        if (!data.startTime.empty())
            entry.time = data.startTime;
        auto analysed = std::make_shared<analysis::Analysis>(analysis::analyse(data, options));
        for (const std::string& w : analysed->warnings)
            entry.notes.push_back(w);
        entry.analysis = std::move(analysed);
    } catch (const std::exception& e) {
        entry.problem = e.what();
    }
    return entry;
}

analysis::RunData runDataOf(const analysis::Analysis& a, const analysis::Flywheel& flywheel) {
    analysis::RunData data;
    data.flywheel = flywheel;
    const analysis::Curves& c = a.curves;
    data.samples.resize(c.timeS.size());
    for (std::size_t i = 0; i < c.timeS.size(); ++i)
        data.samples[i] = {c.timeS[i], c.volts[i], c.amps[i], c.rpm[i]};
    return data;
}

std::shared_ptr<const analysis::Analysis> reanalyse(const analysis::Analysis& a,
                                                    const analysis::Flywheel& flywheel,
                                                    const analysis::Options& options) {
    return std::make_shared<analysis::Analysis>(analysis::analyse(runDataOf(a, flywheel), options));
}

std::string peakText(const analysis::Peaks& peaks) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f W at %.0f RPM", peaks.powerW, peaks.powerRpm);
    return text;
}

} // namespace curves
