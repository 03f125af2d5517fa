/*
 * Turns a port number into a device path, with a note when the choice may surprise. Mappings come
 * in through map, mapKept or addMapping, and m_kept marks the numbers whose mapping counts only
 * while its device exists. route tries the mapping, then the USB folder, then the conventional
 * name, and gathers its notes on the way.
 */
#include "device/port_map.h"
#include "numbers/quoted.h"

#include "device/serial_backend.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

namespace device {

void PortMap::map(int commPort, std::string path) {
    m_paths[commPort] = std::move(path);
    // Without its kept mark, the mapping is used by route with no check that the device exists.
    m_kept.erase(commPort);
}

void PortMap::mapKept(int commPort, std::string path) {
    m_paths[commPort] = std::move(path);
    m_kept.insert(commPort);
}

void PortMap::unmap(int commPort) {
    m_paths.erase(commPort);
    m_kept.erase(commPort);
}

std::pair<int, std::string> PortMap::readMapping(const std::string& text) {
    auto fail = [&](const std::string& what) {
        return std::invalid_argument("port mapping " + numbers::quoted(text) + ": " + what +
                                     " (expected N=PATH, such as 3=/dev/ttyUSB0)");
    };
    // The first "=" splits the text, so a path may itself contain one.
    std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw fail("no \"=\"");
    std::string number = text.substr(0, equals);
    if (number.empty())
        throw fail("no port number before \"=\"");
    // from_chars would accept a minus sign, so "-3" is turned away here, as are "+3" and " 3".
    for (char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw fail("port number " + numbers::quoted(number) + " is not a whole number");
    int port = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), port);
    // A number too big for int sets ec and gets the same range message as 0 or 17; "03" passes as
    // 3.
    if (ec != std::errc() || end != number.data() + number.size() || port < kFirstPort ||
        port > kLastPort)
        throw fail("port number " + numbers::quoted(number) + " is outside " +
                   std::to_string(kFirstPort) + " to " + std::to_string(kLastPort) +
                   ", the ports of the list");
    return {port, text.substr(equals + 1)};
}

void PortMap::addMapping(const std::string& text) {
    auto [port, path] = readMapping(text);
    if (path.empty())
        throw std::invalid_argument("port mapping " + numbers::quoted(text) +
                                    ": no device path after \"=\" (expected N=PATH, such as "
                                    "3=/dev/ttyUSB0)");
    map(port, std::move(path));
}

PortMap::Route PortMap::route(int commPort) const {
    Route route;
    const std::string port = "port " + std::to_string(commPort);
    if (auto it = m_paths.find(commPort); it != m_paths.end()) {
        std::error_code error;
        // Only a kept mapping is looked up on disk. With the error argument, a lookup that fails
        // gives false instead of throwing, so the device counts as missing.
        if (!m_kept.contains(commPort) || std::filesystem::exists(it->second, error)) {
            route.path = it->second;
            return route;
        }
        route.keptDeviceMissing = true;
        route.note = port + "'s device " + it->second + ", kept from an earlier --com " +
                     std::to_string(commPort) + "=" + it->second + ", is missing (--com " +
                     std::to_string(commPort) + "= forgets it)";
    }
    // Checked after the mappings, so a mapped number below 1 still gets its path. Numbers above
    // kLastPort pass too: 20 becomes /dev/ttyS19 outside Windows.
    if (commPort < 1)
        throw PortError("port number " + std::to_string(commPort) + " names no serial device");
    auto addNote = [&route](const std::string& text) {
        route.note += (route.note.empty() ? "" : "; ") + text;
    };
    if (commPort == kUsbPort) {
        // Without a USB folder there is no result and no note, and port 3 quietly takes the
        // conventional name; an empty folder does leave a note.
        if (const std::optional<std::vector<std::string>> usb = usbDevices()) {
            if (usb->size() == 1)
                route.path = usb->front();
            else if (usb->empty())
                addNote("no USB serial adaptor was found in " + m_usbFolder->string());
            else
                addNote(std::to_string(usb->size()) + " USB serial adaptors are in " +
                        m_usbFolder->string() + ", and none of them is " + port + "'s");
        }
    }
    if (route.path.empty()) {
#ifdef _WIN32
        route.path = "COM" + std::to_string(commPort);
#else
        route.path = "/dev/ttyS" + std::to_string(commPort - 1);
#endif
    }
    // Also reached when a lone USB device replaces a missing kept one, so the note then names that
    // device as the fallback.
    if (!route.note.empty())
        addNote(port + " fell back to " + route.path);
    return route;
}

std::optional<std::vector<std::string>> PortMap::usbDevices() const {
    if (!m_usbFolder)
        return std::nullopt;
    // Folder errors end the loop instead of throwing: a folder that cannot be opened gives an
    // empty list, not nullopt.
    std::error_code error;
    std::filesystem::directory_iterator entry(*m_usbFolder, error);
    std::vector<std::string> found;
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error))
        if (!entry->path().filename().string().starts_with('.'))
            found.push_back(entry->path().string());
    // Directory order is unspecified, so sorting keeps the result repeatable.
    std::sort(found.begin(), found.end());
    return found;
}

std::optional<std::string> PortMap::loneUsbDevice() const {
    const std::optional<std::vector<std::string>> usb = usbDevices();
    if (!usb || usb->size() != 1)
        return std::nullopt;
    return usb->front();
}

} // namespace device
