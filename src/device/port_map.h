#pragma once

#include <map>
#include <string>

namespace device {

// Which host device a port number stands for. Mappings given on the command line
// (`--com N=PATH`) win; any other port N is the long-standing COM-to-tty convention,
// /dev/ttyS<N-1> on Linux (COMN on Windows).
class PortMap {
public:
    // Adds or replaces the mapping of one port number.
    void map(int commPort, std::string path);
    // Reads one "N=PATH" (N a whole number from 1, PATH not empty) and adds it. Throws
    // std::invalid_argument quoting the text and saying what is wrong.
    void addMapping(const std::string& text);

    // The device path for a port number. Throws PortError for a port number below 1, which names
    // no device.
    std::string devicePath(int commPort) const;

private:
    std::map<int, std::string> m_paths;
};

} // namespace device
