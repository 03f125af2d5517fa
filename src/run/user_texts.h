#pragma once

#include <nlohmann/json.hpp>

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace run {

// A text of a kept run that its user writes (label, motor, ...): its run.json key and its
// caption in the curves window, the mnemonic marked with '&'.
struct UserText {
    const char* key;
    const char* caption;
};

// Every such text, in the order the curves window shows them. The rest of run.json is the record
// of what happened and is never edited.
inline constexpr std::array<UserText, 6> kUserTexts{{
    {"label", "&Label"},
    {"motor", "&Motor"},
    {"esc", "&ESC"},
    {"battery", "&Battery"},
    {"propeller", "&Propeller/flywheel"},
    {"notes", "&Notes"},
}};

// Whether `key` is one of kUserTexts.
inline bool isUserText(std::string_view key) {
    for (const UserText& text : kUserTexts)
        if (key == text.key)
            return true;
    return false;
}

// The user's texts of a run.json object, each key of kUserTexts with its text ("" where it has
// none, or none that is a string).
inline std::vector<std::pair<std::string, std::string>>
userTextsOf(const nlohmann::ordered_json& runJson) {
    std::vector<std::pair<std::string, std::string>> texts;
    for (const UserText& text : kUserTexts) {
        const auto it = runJson.find(text.key);
        texts.emplace_back(text.key, it != runJson.end() && it->is_string()
                                         ? it->get<std::string>()
                                         : std::string());
    }
    return texts;
}

} // namespace run
