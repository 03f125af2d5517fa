// A kept run's run.json of arbitrary bytes, through every reader and the editor:
//   - the bounded parser gives what nlohmann's own parser gives for every object it accepts
//     within the depth limit, and refuses what that parser refuses, with JsonFileError alone;
//   - the archive's reader (readKeptRun) never throws and says why when it cannot read;
//     readRunJson throws ArchiveError alone;
//   - the editor sets a label and keeps every other key and its place, or refuses with
//     ArchiveError and leaves the file as it was;
//   - the analysis's reader of the run folder throws AnalysisError alone.
#include "analysis/analysis.h"
#include "run/json_file.h"
#include "run/run_archive.h"

#include "fuzz_support.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

using fuzzsupport::contentOf;
using fuzzsupport::finding;

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::size_t depthOf(const Json& json) {
    std::size_t deepest = 0;
    if (json.is_structured())
        for (const Json& member : json)
            deepest = std::max(deepest, depthOf(member));
    return json.is_structured() ? deepest + 1 : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path runDir = [] {
        const fs::path p = fs::temp_directory_path() /
                           ("tx9-fuzz-run-json-" + std::to_string(::getpid())) / "runs" /
                           "2026-12-24_10-00-00";
        fs::create_directories(p);
        std::ofstream(p / "Temp.dat", std::ios::binary) << "0.02,12.5,3,100\r\n0.04,12.4,3,200\r\n";
        return p;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const fs::path file = runDir / run::kRunJsonName;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    // The bounded parser against nlohmann's own.
    Json ours;
    bool oursRead = true;
    try {
        ours = run::parseJsonObject(text, file.string());
    } catch (const run::JsonFileError&) {
        oursRead = false;
    }
    Json theirs;
    bool theirsRead = true;
    try {
        theirs = Json::parse(text);
    } catch (const Json::exception&) {
        theirsRead = false;
    }
    const bool acceptable =
        theirsRead && theirs.is_object() && depthOf(theirs) <= run::kMaxJsonDepth;
    if (oursRead != acceptable)
        finding("the bounded parser and nlohmann's disagree on whether this is a run.json");
    if (oursRead && ours != theirs)
        finding("the bounded parser reads another value than nlohmann's");

    const run::KeptRun kept = run::readKeptRun(runDir);
    if (kept.problem.empty() && !oursRead)
        finding("readKeptRun took a run.json the parser refuses");
    if (!kept.problem.empty() && kept.problem.find(file.string()) == std::string::npos)
        finding("readKeptRun's problem does not name run.json");
    try {
        (void)run::readRunJson(runDir);
    } catch (const run::ArchiveError&) {
    }

    try {
        run::setRunText(runDir, "label", "fuzzed");
        if (!oursRead)
            finding("the editor wrote a run.json it could not read");
        Json edited = run::readRunJson(runDir);
        if (edited.value("label", std::string()) != "fuzzed")
            finding("the editor's label is not in run.json");
        Json expected = ours;
        expected["label"] = "fuzzed";
        // Texts that are not UTF-8 are written with U+FFFD: compare what survives a round trip.
        const auto written = [](const Json& j) {
            return j.dump(-1, ' ', false, Json::error_handler_t::replace);
        };
        if (written(edited) != written(expected))
            finding("the editor changed more than the label");
    } catch (const run::ArchiveError&) {
        if (oursRead && size <= run::kMaxJsonFileBytes)
            finding("the editor refused a run.json that reads");
        if (contentOf(file) != text)
            finding("a refused edit changed run.json");
    }

    try {
        (void)analysis::readRunFolder(runDir);
    } catch (const analysis::AnalysisError&) {
    }
    return 0;
}
