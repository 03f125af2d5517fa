#include "run/json_file.h"

#include "run/regular_file.h"

#include <unordered_map>
#include <vector>

namespace run {

namespace {

using Json = nlohmann::ordered_json;

// Builds the value as nlohmann's own parser does, with two differences: an object's keys are
// found through an index (the ordered object alone would look each new key up from its first,
// which makes a file of many keys cost the square of their number), and nesting past the limit
// stops the parse.
class BoundedBuilder : public nlohmann::json_sax<Json> {
public:
    // The root starts as null (the constructor that takes no value type and cannot throw).
    BoundedBuilder() : m_root(nullptr) {}
    ~BoundedBuilder() override = default;
    BoundedBuilder(const BoundedBuilder&) = delete;
    BoundedBuilder& operator=(const BoundedBuilder&) = delete;
    BoundedBuilder(BoundedBuilder&&) = delete;
    BoundedBuilder& operator=(BoundedBuilder&&) = delete;
    bool null() override { return place(nullptr); }
    bool boolean(bool value) override { return place(value); }
    bool number_integer(number_integer_t value) override { return place(value); }
    bool number_unsigned(number_unsigned_t value) override { return place(value); }
    bool number_float(number_float_t value, const string_t&) override { return place(value); }
    bool string(string_t& value) override { return place(std::move(value)); }
    bool binary(binary_t& value) override { return place(Json::binary(std::move(value))); }
    bool start_object(std::size_t) override { return open(Json::object()); }
    bool key(string_t& value) override {
        m_key = std::move(value);
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&,
                     const nlohmann::detail::exception& error) override {
        m_error = error.what();
        return false;
    }

    Json& root() { return m_root; }
    const std::string& error() const { return m_error; }
    bool tooDeep() const { return m_tooDeep; }

private:
    struct Open {
        Json* value;
        std::unordered_map<std::string, std::size_t> keys; // an object's keys and their places
    };

    // Where the next value goes: the root, the end of the open array, or the open object's
    // member of the last key.
    Json* slot() {
        if (m_open.empty())
            return &m_root;
        Open& top = m_open.back();
        if (top.value->is_array()) {
            top.value->get_ref<Json::array_t&>().emplace_back();
            return &top.value->get_ref<Json::array_t&>().back();
        }
        auto& members = static_cast<std::vector<std::pair<const std::string, Json>>&>(
            top.value->get_ref<Json::object_t&>());
        const auto [it, added] = top.keys.try_emplace(m_key, members.size());
        if (added)
            members.emplace_back(m_key, nullptr);
        return &members[it->second].second;
    }
    template <typename Value> bool place(Value&& value) {
        *slot() = Json(std::forward<Value>(value));
        return true;
    }
    bool open(Json empty) {
        if (m_open.size() >= kMaxJsonDepth) {
            m_tooDeep = true;
            return false;
        }
        Json* value = slot();
        *value = std::move(empty);
        m_open.push_back({value, {}});
        return true;
    }
    bool close() {
        m_open.pop_back();
        return true;
    }

    Json m_root;
    std::vector<Open> m_open;
    std::string m_key;
    std::string m_error;
    bool m_tooDeep = false;
};

} // namespace

Json parseJsonObject(std::string_view text, const std::string& file) {
    BoundedBuilder builder;
    const bool parsed = Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.tooDeep())
        throw JsonFileError(file + ": nested deeper than " + std::to_string(kMaxJsonDepth) +
                            " levels, more than a run's JSON file can be");
    if (!parsed)
        throw JsonFileError(file + ": not JSON: " + builder.error());
    if (!builder.root().is_object())
        throw JsonFileError(file + ": not a JSON object");
    return std::move(builder.root());
}

Json readJsonObject(const std::string& file) {
    std::string text;
    try {
        text = readRegularFile(file, kMaxJsonFileBytes, "a run's JSON file");
    } catch (const FileReadError& e) {
        throw JsonFileError(e.what());
    }
    return parseJsonObject(text, file);
}

} // namespace run
