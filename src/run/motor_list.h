#pragma once
// The motor list of an application folder, `motors.json`: motors by name with their makers'
// sheets, so a run's sheet is chosen by the motor's name instead of typed again for every run.
//
//   {"format": 1, "motors": [{"name": "2207 1750", "sheet": {"kv_rpm_per_V": 1750, ...}}, ...]}
//
// The list is the user's: keys this program does not know (in the file, in a motor, in a sheet)
// are kept when it is written again. A list that cannot be read is refused with the reason and
// never written over: the user's file stays as it is until they mend or remove it.

#include "run/motor_sheet.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace run {

inline constexpr const char* kMotorListName = "motors.json";

// The motor list cannot be read (not JSON, not a list of named motors, a name twice, a sheet
// figure that is no number above zero) or written; the message names the file and the reason.
class MotorListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct NamedMotor {
    std::string name;
    MotorSheet sheet;
    bool operator==(const NamedMotor&) const = default;
};

class MotorList {
public:
    // An empty list, as a folder without motors.json has.
    MotorList();

    // Reads `file` within the limits of a run's JSON file (json_file.h); a file that does not
    // exist is an empty list. Throws MotorListError.
    static MotorList read(const std::filesystem::path& file);

    // The motors in the file's order.
    const std::vector<NamedMotor>& motors() const { return m_motors; }
    // The motor of that name (names are told apart exactly), or null.
    const NamedMotor* find(const std::string& name) const;
    // Adds the motor, or gives the motor of that name this sheet (its place and its other keys
    // kept). Throws MotorListError for an empty name.
    void put(const NamedMotor& motor);
    // Removes the motor of that name; returns whether there was one.
    bool remove(const std::string& name);

    // The list as motors.json holds it (two-space indent, a line end after).
    std::string text() const;

private:
    nlohmann::ordered_json m_json; // the file as read, with every key of others
    std::vector<NamedMotor> m_motors;
};

// Reads the folder's motor list as it now stands, hands it to `edit` and writes it back in place
// (a new file renamed over the old, see durable_file.h), with the folder locked so two editors
// take turns. A list that cannot be read is not edited: MotorListError, the file untouched.
// Returns the list as written.
MotorList editMotorList(const std::filesystem::path& appDir,
                        const std::function<void(MotorList&)>& edit);

} // namespace run
