/*
 * Stores the note as one JSON object that mixes the run's own keys with the note's. Reading splits
 * the note's keys off into members and leaves the rest as runJson; writing merges them into a copy
 * again. The settings and the start time are not held separately but looked up in runJson at each
 * call. The file also makes the run identities that the note carries.
 */
#include "run/recording_note.h"

#include "run/durable_file.h"

#include <array>
#include <cstdint>
#include <random>
#include <unistd.h>

namespace run {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr const char* kEndedKey = "ended";
constexpr const char* kReportKey = "report";
constexpr const char* kReportStartedKey = "report_started";

// Only a JSON true counts: a missing key, a number or the text "true" all give false.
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
    // Links are not followed, so a link in the note's place is refused below as not a regular
    // file.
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
    // The note's keys now live in the members alone, so runJson cannot hold a second, older value
    // of them.
    json.erase(kIdKey);
    json.erase(kEndedKey);
    json.erase(kReportKey);
    json.erase(kReportStartedKey);
    note.runJson = std::move(json);
    // start() looks in runJson, so this check must follow the move above. A start that is not text
    // counts as missing too.
    if (note.start().empty())
        throw ArchiveError(file.string() + " has no start time");
    return note;
}

void RecordingNote::write(const fs::path& runsDir) const {
    Json json = runJson;
    // The members are set last and win over keys of the same name in runJson.
    json[kIdKey] = id;
    json[kEndedKey] = ended;
    json[kReportKey] = reportWritten;
    // Left out when false, which flagAt() reads back as false.
    if (reportStarted)
        json[kReportStartedKey] = true;
    replaceFile(pathIn(runsDir), json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

void RecordingNote::remove(const fs::path& runsDir) noexcept {
    ::unlink(pathIn(runsDir).c_str());
}

std::string newRunId() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        // Each draw fills four bytes, lowest first: 0x11223344 gives 44, 33, 22, 11. Four draws
        // fill all sixteen.
        const std::uint32_t word = device();
        for (std::size_t k = 0; k < 4; ++k)
            bytes[i + k] = static_cast<unsigned char>(word >> (8 * k));
    }
    // The high bits are fixed and the low ones stay random: 0xab becomes 0x4b here, and 0xff
    // becomes 0xbf in the next line.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0f) | 0x40); // version 4: random
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3f) | 0x80); // the RFC 4122 variant
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            id += '-';
        id += kHex[bytes[i] >> 4];
        id += kHex[bytes[i] & 0x0f];
    }
    return id;
}

Json settingsJson(const RunSettings& settings) {
    return Json{{"radius", settings.radius},
                {"weight", settings.weight},
                {"neutral", settings.neutral},
                {"full", settings.full},
                {"interval", settings.interval}};
}

RunSettings settingsOf(const Json& settings) {
    // The texts are matched by position, not by name, so their order matters. A `settings` that is
    // not an object gives five empty texts, since textAt() checks for that.
    return {textAt(settings, "radius"), textAt(settings, "weight"), textAt(settings, "neutral"),
            textAt(settings, "full"), textAt(settings, "interval")};
}

} // namespace run
