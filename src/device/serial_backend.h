#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace device {

// A port operation that failed: an open refused, a settings text that cannot be applied, a
// port operation on a closed port. The message names the device path and the reason.
class PortError : public std::runtime_error {
public:
    explicit PortError(const std::string& what) : std::runtime_error(what) {}
};

// Where a backend delivers what happens on an open port. Calls arrive on the thread that runs
// the handlers.
class SerialSink {
public:
    virtual ~SerialSink() = default;
    virtual void bytesArrived(const std::uint8_t* data, std::size_t size) = 0;
    // The device went away (a USB adaptor unplugged). A backend passes on every loss it sees and
    // does not tell the first from the rest: the sink (MSComm) alone decides that one loss of an
    // open reaches the handlers.
    virtual void deviceLost(const std::string& reason) = 0;
};

// The host side of MSComm1: opens a real serial device (QSerialPort) or stands in for one
// (memory). MSComm keeps the receive buffer; a backend only moves bytes.
class SerialBackend {
public:
    virtual ~SerialBackend() = default;
    // Opens port number commPort with a settings text such as "115200,N,8,1". Throws PortError
    // naming the device path and the reason when it cannot.
    virtual void open(int commPort, const std::string& settings, SerialSink& sink) = 0;
    // Closes; never throws, does nothing when closed. No bytes reach the sink after a close.
    virtual void close() = 0;
    // The device path the last successful open opened, such as "/dev/ttyUSB0"; empty before
    // any, and for a device that has no path.
    virtual std::string openedPath() const { return {}; }
};

} // namespace device
