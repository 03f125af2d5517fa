#include "device/port_map.h"
#include "numbers/quoted.h"

#include "device/serial_backend.h"

#include <cctype>
#include <charconv>
#include <stdexcept>

namespace device {

void PortMap::map(int commPort, std::string path) {
    m_paths[commPort] = std::move(path);
}

void PortMap::addMapping(const std::string& text) {
    auto fail = [&](const std::string& what) {
        return std::invalid_argument("port mapping " + numbers::quoted(text) + ": " + what +
                                     " (expected N=PATH, such as 3=/dev/ttyUSB0)");
    };
    std::size_t equals = text.find('=');
    if (equals == std::string::npos)
        throw fail("no \"=\"");
    std::string number = text.substr(0, equals);
    std::string path = text.substr(equals + 1);
    if (number.empty())
        throw fail("no port number before \"=\"");
    for (char c : number)
        if (!std::isdigit(static_cast<unsigned char>(c)))
            throw fail("port number " + numbers::quoted(number) + " is not a whole number");
    int port = 0;
    auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), port);
    if (ec != std::errc() || end != number.data() + number.size() || port < kFirstPort ||
        port > kLastPort)
        throw fail("port number " + numbers::quoted(number) + " is outside " + std::to_string(kFirstPort) +
                   " to " + std::to_string(kLastPort) + ", the ports of the list");
    if (path.empty())
        throw fail("no device path after \"=\"");
    map(port, path);
}

std::string PortMap::devicePath(int commPort) const {
    auto it = m_paths.find(commPort);
    if (it != m_paths.end())
        return it->second;
    if (commPort < 1)
        throw PortError("port number " + std::to_string(commPort) + " names no serial device");
    if (commPort == kUsbPort)
        if (std::optional<std::string> usb = loneUsbDevice())
            return *usb;
#ifdef _WIN32
    return "COM" + std::to_string(commPort);
#else
    return "/dev/ttyS" + std::to_string(commPort - 1);
#endif
}

std::optional<std::string> PortMap::loneUsbDevice() const {
    if (!m_usbFolder)
        return std::nullopt;
    std::error_code error;
    std::filesystem::directory_iterator entry(*m_usbFolder, error);
    std::optional<std::string> found;
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        if (entry->path().filename().string().starts_with('.'))
            continue;
        if (found)
            return std::nullopt;
        found = entry->path().string();
    }
    return error ? std::nullopt : found;
}

} // namespace device
