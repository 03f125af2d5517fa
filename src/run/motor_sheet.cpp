/*
 * Carries a sheet between its struct and JSON by walking one table that pairs each JSON key with a
 * member of MotorSheet. Reading, writing and the test for emptiness all use that table, so they
 * agree on which figures exist. The run functions apply the same reading and writing to the sheet
 * inside a run.json.
 */
#include "run/motor_sheet.h"

#include "run/run_archive.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>

namespace run {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kSheetKey = "sheet";

// A new member of MotorSheet needs a row here: without one it is neither read nor written, and
// empty() overlooks it.
constexpr std::array kFields = {
    SheetField{"kv_rpm_per_V", "Kv", "RPM/V", &MotorSheet::kvRpmPerV},
    SheetField{"resistance_ohm", "resistance", "\u03a9", &MotorSheet::resistanceOhm},
    SheetField{"no_load_current_A", "no-load current", "A", &MotorSheet::noLoadCurrentA},
    SheetField{"no_load_volts", "no-load current at", "V", &MotorSheet::noLoadVolts},
    SheetField{"max_current_A", "max current", "A", &MotorSheet::maxCurrentA},
};

} // namespace

bool MotorSheet::empty() const {
    for (const SheetField& f : kFields)
        if ((this->*f.value).has_value())
            return false;
    return true;
}

std::span<const SheetField> sheetFields() {
    return kFields;
}

SheetReading readSheet(const Json& object, const std::string& where) {
    SheetReading reading;
    if (object.is_null())
        return reading;
    if (!object.is_object()) {
        reading.problems.push_back(where + ": \"sheet\" is not an object; the sheet is left out");
        return reading;
    }
    for (const SheetField& f : kFields) {
        const auto it = object.find(f.key);
        // Null means not given and is no problem, unlike 0, -3 or the text "1750", which are each
        // reported below.
        if (it == object.end() || it->is_null())
            continue;
        if (it->is_number()) {
            const double v = it->get<double>();
            if (std::isfinite(v) && v > 0) {
                reading.sheet.*f.value = v;
                continue;
            }
        }
        reading.problems.push_back(where + ": the sheet's " + f.key +
                                   " is not a number above zero (" + it->dump() +
                                   "); it is left out");
    }
    return reading;
}

void writeSheet(Json& object, const MotorSheet& sheet) {
    if (!object.is_object())
        object = Json::object();
    for (const SheetField& f : kFields) {
        // Erasing a key that is not there does nothing, so figures never given need no check.
        if (const std::optional<double>& v = sheet.*f.value)
            object[f.key] = *v;
        else
            object.erase(f.key);
    }
}

SheetReading sheetOfRun(const Json& runJson, const std::string& where) {
    const auto it = runJson.find(kSheetKey);
    return it == runJson.end() ? SheetReading{} : readSheet(*it, where);
}

void setRunSheet(const std::filesystem::path& runDir, const MotorSheet& sheet) {
    editRunJson(runDir, [&](Json& json) {
        Json object = json.contains(kSheetKey) ? json[kSheetKey] : Json();
        writeSheet(object, sheet);
        // writeSheet() has made this an object by now, so empty() means no figures and no keys of
        // others. With {"shop": "x"} and an empty sheet, the object stays.
        if (object.empty())
            json.erase(kSheetKey);
        else
            json[kSheetKey] = std::move(object);
    });
}

} // namespace run
