/*
 * Collects what is stored about a run from its folder in two stages. An unreadable run.json
 * refuses the run with RunRefused, whereas a failed analysis only leaves the figures unset.
 */
#include "store/run_facts.h"

#include "analysis/analysis.h"
#include "run/json_file.h"

#include <cmath>

namespace store {

namespace {

// A missing key or a value that is not a string gives empty text, so old or hand-edited files do
// not throw here.
std::string textOf(const nlohmann::ordered_json& json, const char* key) {
    const auto it = json.find(key);
    return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Keeps NaN and infinity out of the facts: a figure is either finite or absent.
std::optional<double> known(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

RunFacts runFacts(const std::filesystem::path& runDir) {
    nlohmann::ordered_json json;
    try {
        json = run::readJsonObject((runDir / "run.json").string());
    } catch (const std::exception& e) {
        throw RunRefused(e.what());
    }
    RunFacts facts;
    facts.start = textOf(json, "start");
    facts.label = textOf(json, "label");
    facts.motor = textOf(json, "motor");
    if (const auto tags = json.find("tags"); tags != json.end() && tags->is_array()) {
        for (const auto& tag : *tags) {
            if (tag.is_string())
                facts.tags.push_back(tag.get<std::string>());
        }
    }
    try {
        const analysis::Analysis a = analysis::analyse(analysis::readRunFolder(runDir));
        // Without a main pull the peaks stay unset, but Kv and the warnings are still taken.
        if (a.main() != nullptr) {
            facts.peakPowerW = known(a.peaks.powerW);
            facts.peakTorqueMNm = known(a.peaks.torqueMNm);
        }
        if (a.motor.kvRpmPerV.identifiable)
            facts.kvRpmPerV = known(a.motor.kvRpmPerV.value);
        facts.warned = !a.warnings.empty();
    } catch (const std::exception&) {
        // A run the analysis cannot read is still a run: it is stored, its figures unknown.
    }
    return facts;
}

} // namespace store
