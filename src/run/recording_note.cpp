#include "run/recording_note.h"

#include "run/durable_file.h"

#include <chrono>
#include <random>
#include <sstream>
#include <unistd.h>

namespace run {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kEndedKey = "ended";
constexpr const char* kReportKey = "report";
constexpr const char* kReportStartedKey = "report_started";

bool flagAt(const Json& json, const char* key) {
    return json.contains(key) && json.at(key).is_boolean() && json.at(key).get<bool>();
}

std::string textAt(const Json& json, const char* key) {
    if (!json.is_object() || !json.contains(key) || !json.at(key).is_string())
        return {};
    return json.at(key).get<std::string>();
}

} // namespace

std::string RecordingNote::start() const {
    return textAt(runJson, "start");
}

RunSettings RecordingNote::settings() const {
    return runJson.contains("settings") ? settingsOf(runJson.at("settings")) : RunSettings{};
}

void RecordingNote::setSettings(const RunSettings& settings) {
    runJson["settings"] = settingsJson(settings);
}

fs::path RecordingNote::pathIn(const fs::path& runsDir) {
    return runsDir / kFileName;
}

std::optional<RecordingNote> RecordingNote::read(const fs::path& runsDir) {
    const fs::path file = pathIn(runsDir);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(file, ec);
    if (ec || status.type() == fs::file_type::not_found)
        return std::nullopt;
    if (status.type() != fs::file_type::regular)
        throw ArchiveError(file.string() + ": not a regular file");
    Json json = readJsonFile(file);
    RecordingNote note;
    note.id = textAt(json, kIdKey);
    note.ended = flagAt(json, kEndedKey);
    note.reportWritten = flagAt(json, kReportKey);
    note.reportStarted = flagAt(json, kReportStartedKey);
    json.erase(kIdKey);
    json.erase(kEndedKey);
    json.erase(kReportKey);
    json.erase(kReportStartedKey);
    note.runJson = std::move(json);
    if (note.start().empty())
        throw ArchiveError(file.string() + " has no start time");
    return note;
}

void RecordingNote::write(const fs::path& runsDir) const {
    Json json = runJson;
    json[kIdKey] = id;
    json[kEndedKey] = ended;
    json[kReportKey] = reportWritten;
    if (reportStarted)
        json[kReportStartedKey] = true;
    replaceFile(pathIn(runsDir), json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

void RecordingNote::remove(const fs::path& runsDir) noexcept {
    ::unlink(pathIn(runsDir).c_str());
}

std::string newRunId() {
    std::random_device device;
    const std::uint64_t random =
        (static_cast<std::uint64_t>(device()) << 32) ^ static_cast<std::uint64_t>(device());
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::ostringstream id;
    id << std::chrono::duration_cast<std::chrono::microseconds>(now).count() << '-' << ::getpid()
       << '-' << std::hex << random;
    return id.str();
}

Json settingsJson(const RunSettings& settings) {
    return Json{{"radius", settings.radius},
                {"weight", settings.weight},
                {"neutral", settings.neutral},
                {"full", settings.full},
                {"interval", settings.interval}};
}

RunSettings settingsOf(const Json& settings) {
    return {textAt(settings, "radius"), textAt(settings, "weight"), textAt(settings, "neutral"),
            textAt(settings, "full"), textAt(settings, "interval")};
}

} // namespace run
