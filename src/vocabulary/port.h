#pragma once

#include <string>

namespace window {

// What port selection sees of the port MSComm1: the port number and line settings that the two
// lists set, and the open state that a choice closes and reopens around. device::MSComm
// implements it. Each operation may throw (a reopen that the device refuses); port selection
// traps nothing.
class Port {
public:
    virtual ~Port() = default;
    // Applied at the next open.
    virtual void setCommPort(int port) = 0;
    virtual void setSettings(const std::string& settings) = 0;
    virtual bool portOpen() const = 0;
    virtual void setPortOpen(bool open) = 0;
};

} // namespace window
