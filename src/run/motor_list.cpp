/*
 * Keeps the motor list in two forms side by side: the JSON document as read and a vector of parsed
 * motors for lookup. Entry i of the vector stands for element i of the "motors" array, so reading,
 * adding and removing keep both in step. The text to be written comes from the JSON alone, so a
 * change made only to the vector would be lost on disk. editMotorList() runs the whole cycle: lock
 * the folder, read, edit, replace the file.
 */
#include "run/motor_list.h"

#include "numbers/quoted.h"
#include "run/durable_file.h"
#include "run/file_descriptor.h"
#include "run/json_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>

namespace run {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

constexpr int kFormat = 1;
constexpr const char* kMotorsKey = "motors";

[[noreturn]] void refuse(const fs::path& file, const std::string& why) {
    throw MotorListError(file.string() + ": " + why +
                         "; the motor list is left as it is until it is mended or removed");
}

} // namespace

MotorList::MotorList() : m_json({{"format", kFormat}, {kMotorsKey, Json::array()}}) {}

MotorList MotorList::read(const fs::path& file) {
    std::error_code ec;
    // The link itself is looked at, not its target: a link to nowhere counts as present and goes
    // on to the reader instead of passing for an empty list.
    if (!fs::exists(fs::symlink_status(file, ec)))
        return {};
    MotorList list;
    try {
        list.m_json = readJsonObject(file.string());
    } catch (const JsonFileError& e) {
        throw MotorListError(std::string(e.what()) +
                             "; the motor list is left as it is until it is mended or removed");
    }
    const Json& json = list.m_json;
    // A file without "format" is accepted, and so is any whole number up to kFormat; 2 is refused
    // before its motors are looked at.
    if (const auto format = json.find("format"); format != json.end()) {
        if (!format->is_number_integer())
            refuse(file, "\"format\" is not a whole number");
        if (format->get<std::int64_t>() > kFormat)
            refuse(file,
                   "format " + format->dump() + " is newer than this program reads (format 1)");
    }
    const auto motors = json.find(kMotorsKey);
    if (motors == json.end()) {
        // put() and remove() take the array for granted, so a file without one gets it here. A
        // "motors" that is there but null is refused below.
        list.m_json[kMotorsKey] = Json::array();
        return list;
    }
    if (!motors->is_array())
        refuse(file, "\"motors\" is not a list");
    for (std::size_t i = 0; i < motors->size(); ++i) {
        const Json& m = (*motors)[i];
        const std::string which = "motor " + std::to_string(i + 1);
        if (!m.is_object())
            refuse(file, which + " is not an object");
        const auto name = m.find("name");
        if (name == m.end() || !name->is_string() || name->get<std::string>().empty())
            refuse(file, which + " has no name");
        NamedMotor motor{name->get<std::string>(), {}};
        // put() and remove() act on the first motor of a name, so a second one could never be
        // reached. The search covers the motors read so far, which is enough to catch the later of
        // two.
        if (list.find(motor.name) != nullptr)
            refuse(file, "the name " + numbers::quoted(motor.name) + " is given twice");
        const auto sheet = m.find("sheet");
        if (sheet != m.end()) {
            SheetReading reading = readSheet(*sheet, numbers::quoted(motor.name));
            // readSheet() only leaves a bad figure out; here the first problem refuses the whole
            // file. A Kv of -5 would otherwise vanish from the JSON at the next put() of that
            // motor.
            if (!reading.problems.empty())
                refuse(file, reading.problems.front());
            motor.sheet = reading.sheet;
        }
        // Each element is either added here or refuses the file, none is skipped; this keeps the
        // vector's places equal to the array's.
        list.m_motors.push_back(std::move(motor));
    }
    return list;
}

// The pointer leads into the vector, so a later put() or remove() can leave it dangling.
const NamedMotor* MotorList::find(const std::string& name) const {
    const auto it = std::find_if(m_motors.begin(), m_motors.end(),
                                 [&](const NamedMotor& m) { return m.name == name; });
    return it == m_motors.end() ? nullptr : &*it;
}

void MotorList::put(const NamedMotor& motor) {
    if (motor.name.empty())
        throw MotorListError("a motor of the list needs a name");
    Json& motors = m_json[kMotorsKey];
    const auto it = std::find_if(m_motors.begin(), m_motors.end(),
                                 [&](const NamedMotor& m) { return m.name == motor.name; });
    if (it == m_motors.end()) {
        Json entry = {{"name", motor.name}};
        Json sheet;
        writeSheet(sheet, motor.sheet);
        entry["sheet"] = std::move(sheet);
        motors.push_back(std::move(entry));
        m_motors.push_back(motor);
        return;
    }
    // The place in the vector is the place in the array: for the third motor the difference is 2,
    // which picks motors[2].
    Json& entry = motors[static_cast<std::size_t>(it - m_motors.begin())];
    // Starting from the old sheet keeps the keys this program does not know; without one,
    // writeSheet() makes an object of the null.
    Json sheet = entry.contains("sheet") ? entry["sheet"] : Json();
    writeSheet(sheet, motor.sheet);
    entry["sheet"] = std::move(sheet);
    it->sheet = motor.sheet;
}

bool MotorList::remove(const std::string& name) {
    const auto it = std::find_if(m_motors.begin(), m_motors.end(),
                                 [&](const NamedMotor& m) { return m.name == name; });
    if (it == m_motors.end())
        return false;
    Json& motors = m_json[kMotorsKey];
    // The array goes first because the place is worked out from `it`, which the vector's erase
    // makes invalid.
    motors.erase(motors.begin() + (it - m_motors.begin()));
    m_motors.erase(it);
    return true;
}

std::string MotorList::text() const {
    // By default dump() throws on text that is not valid UTF-8; with `replace` the bad bytes
    // become the replacement character and the list can still be written.
    return m_json.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

MotorList editMotorList(const fs::path& appDir, const std::function<void(MotorList&)>& edit) {
    // Two windows editing the list take turns on the application folder, so neither writes back
    // a list that misses the other's edit.
    FileDescriptor folder =
        FileDescriptor::open(appDir.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!folder.isOpen())
        throw MotorListError("cannot open the folder " + appDir.string() + ": " +
                             std::strerror(errno));
    // The call waits for the other holder. A signal can break the wait with EINTR, which is no
    // failure, so it is tried again.
    while (::flock(folder.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            throw MotorListError("cannot lock the folder " + appDir.string() + ": " +
                                 std::strerror(errno));
    const fs::path file = appDir / kMotorListName;
    MotorList list = MotorList::read(file);
    // An exception from the read or from `edit` leaves before replaceFile(), so the file keeps its
    // old content. An edit that changes nothing still writes the file.
    edit(list);
    try {
        replaceFile(file, list.text());
    } catch (const std::exception& e) {
        throw MotorListError(e.what());
    }
    return list;
}

} // namespace run
