#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace run {

// A run.json (or the recording note) that is refused: unreadable, not a regular file, larger or
// nested deeper than such a file can be, or no JSON object. The message names the file.
class JsonFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a run's JSON file may be. The program writes some 1 KB nested two deep; the limits leave
// room for long notes and for others' keys, and bound the memory and time any file can cost.
inline constexpr std::size_t kMaxJsonFileBytes = 1 << 20;
inline constexpr std::size_t kMaxJsonDepth = 64;

// `text` as a JSON object, its keys in the order they came (a key given twice keeps its first
// place and its last value), in time linear in its length. Throws JsonFileError naming `file`
// for text that is no JSON, no object, or nested deeper than kMaxJsonDepth.
nlohmann::ordered_json parseJsonObject(std::string_view text, const std::string& file);

// The regular file `file` (at most kMaxJsonFileBytes) as parseJsonObject() reads it. Throws
// JsonFileError.
nlohmann::ordered_json readJsonObject(const std::string& file);

} // namespace run
