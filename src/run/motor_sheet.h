#pragma once
// The maker's sheet of a run's motor: what the motor's maker (or a shop, or the user) claims of
// it, kept in the run's run.json under "sheet" beside the other texts the user gives the run, so
// the analysis can set the motor as measured against it. Every figure is optional: a sheet may
// give Kv alone. Plain values; the JSON is read and written here, the comparison and the curves
// the sheet predicts are the analysis's (analysis/motor_sheet.h).

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace run {

struct MotorSheet {
    std::optional<double> kvRpmPerV;
    std::optional<double> resistanceOhm;
    std::optional<double> noLoadCurrentA;
    std::optional<double> noLoadVolts; // the voltage the no-load current was measured at
    std::optional<double> maxCurrentA;

    bool empty() const;
    bool operator==(const MotorSheet&) const = default;
};

// One figure of the sheet: its key in run.json and motors.json (in JSON's units), its caption and
// unit as a person reads them.
struct SheetField {
    const char* key; // "kv_rpm_per_V"
    const char* caption;
    const char* unit; // in JSON's units: "RPM/V", "Ω", "A", "V"
    std::optional<double> MotorSheet::*value;
};
// The figures in the order they are shown.
std::span<const SheetField> sheetFields();

// A sheet as a JSON object holds it, with what was refused: a figure that is not a number above
// zero is left out and said ("kv_rpm_per_V is not a number above zero (\"fast\")"), prefixed
// with `where` (the file); keys the sheet does not know are left alone. A value that is not an
// object gives an empty sheet and one problem.
struct SheetReading {
    MotorSheet sheet;
    std::vector<std::string> problems;
};
SheetReading readSheet(const nlohmann::ordered_json& object, const std::string& where);

// Sets the sheet's figures in `object` (a JSON object, or null for a new one): a figure given
// is written as a number, one not given is removed; every key the sheet does not know is kept.
void writeSheet(nlohmann::ordered_json& object, const MotorSheet& sheet);

// The sheet of a run.json (the "sheet" key; an empty sheet when there is none).
SheetReading sheetOfRun(const nlohmann::ordered_json& runJson, const std::string& where);

// Sets the sheet of a kept run in its run.json through editRunJson (nothing else there changes;
// others' keys inside "sheet" are kept). An empty sheet whose object holds nothing else removes
// the key. Throws ArchiveError naming the file and the reason.
void setRunSheet(const std::filesystem::path& runDir, const MotorSheet& sheet);

} // namespace run
