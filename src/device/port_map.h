#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace device {

// Which host device a port number stands for, in this order:
//   1. a mapping of the port number (`--com N=PATH`, or one saved from an earlier start);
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

    // Adds or replaces the mapping of one port number.
    void map(int commPort, std::string path);
    // Reads one "N=PATH" (N a port of the list, 1 to 16; PATH not empty) and adds it. Throws
    // std::invalid_argument quoting the text and saying what is wrong.
    void addMapping(const std::string& text);
    // The mappings added, by port number.
    const std::map<int, std::string>& mappings() const { return m_paths; }

    // Where USB serial devices are listed by stable names; unset (the default), none is looked
    // for. The program sets /dev/serial/by-id; tests pass a folder of their own.
    void setUsbFolder(std::filesystem::path folder) { m_usbFolder = std::move(folder); }

    // The device path for a port number. Throws PortError for a port number below 1, which names
    // no device.
    std::string devicePath(int commPort) const;

    // The one device in the USB folder, when it holds exactly one; names starting with "." are
    // not devices.
    std::optional<std::string> loneUsbDevice() const;

private:
    std::map<int, std::string> m_paths;
    std::optional<std::filesystem::path> m_usbFolder;
};

} // namespace device
