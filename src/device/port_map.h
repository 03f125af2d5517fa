#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace device {

// Which host device a port number stands for, in this order:
//   1. a mapping of the port number (`--com N=PATH`), or one kept from an earlier start while
//      its device exists (a kept device that is gone is passed over, and route() says so);
//   2. port 3 alone, the list's default port: the one USB serial device when the folder of USB
//      serial devices (/dev/serial/by-id on Linux) holds exactly one, so a single adaptor works
//      with no option at all;
//   3. the long-standing COM-to-tty convention, /dev/ttyS<N-1> on Linux (COMN on Windows).
// The USB folder is looked at afresh for every device path, so an adaptor plugged in after the
// program started is found at the next Start.
class PortMap {
public:
    static constexpr int kFirstPort = 1;
    static constexpr int kLastPort = 16;
    // The port that a lone USB serial device stands for.
    static constexpr int kUsbPort = 3;

    // What a port number opens, and a note when it is not what the operator may expect: a kept
    // mapping whose device is missing, port 3 without its lone USB adaptor. The note names the
    // device the port fell back to: "no USB serial adaptor was found in /dev/serial/by-id; port
    // 3 fell back to /dev/ttyS2".
    struct Route {
        std::string path;
        std::string note;
        // The port has a kept mapping whose device is missing.
        bool keptDeviceMissing = false;
    };

    // Adds or replaces the mapping of one port number.
    void map(int commPort, std::string path);
    // Adds or replaces a mapping kept from an earlier start: used while its device exists.
    void mapKept(int commPort, std::string path);
    // Takes away the mapping of one port number, given or kept.
    void unmap(int commPort);
    // Reads one "N=PATH" (N a port of the list, 1 to 16), PATH possibly empty. Throws
    // std::invalid_argument quoting the text and saying what is wrong.
    static std::pair<int, std::string> readMapping(const std::string& text);
    // Reads one "N=PATH" (N a port of the list, 1 to 16; PATH not empty) and adds it. Throws
    // std::invalid_argument quoting the text and saying what is wrong.
    void addMapping(const std::string& text);
    // The mappings added, by port number.
    const std::map<int, std::string>& mappings() const { return m_paths; }

    // Where USB serial devices are listed by stable names; unset (the default), none is looked
    // for. The program sets /dev/serial/by-id; tests pass a folder of their own.
    void setUsbFolder(std::filesystem::path folder) { m_usbFolder = std::move(folder); }

    // The device path for a port number, route(commPort).path. Throws PortError for a port
    // number below 1, which names no device.
    std::string devicePath(int commPort) const { return route(commPort).path; }
    // The device path for a port number, with its note. Throws PortError as devicePath.
    Route route(int commPort) const;

    // The one device in the USB folder, when it holds exactly one; names starting with "." are
    // not devices.
    std::optional<std::string> loneUsbDevice() const;

private:
    // The USB folder's devices (names starting with "." are not), or nothing when there is no
    // USB folder to look in.
    std::optional<std::vector<std::string>> usbDevices() const;

    std::map<int, std::string> m_paths;
    std::set<int> m_kept;
    std::optional<std::filesystem::path> m_usbFolder;
};

} // namespace device
