#pragma once

#include "device/serial_backend.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace device {

// A serial device that lives in memory, for tests and for the headless replay of a capture. It
// records every open and close, can refuse the next open, and lets its owner deliver bytes (one
// call is one arrival, so one receive event) and lose the device.
//
// MSComm owns its backend, so keep the raw pointer before moving the backend in:
//     auto backend = std::make_unique<MemoryBackend>();
//     MemoryBackend* device = backend.get();
//     MSComm port(std::move(backend));
class MemoryBackend : public SerialBackend {
public:
    struct OpenCall {
        int commPort;
        std::string settings;
    };

    void open(int commPort, const std::string& settings, SerialSink& sink) override;
    void close() override;

    // The next open throws PortError with this reason and leaves the device closed.
    void refuseNextOpen(std::string reason);

    bool isOpen() const { return m_open; }
    // Pushes the bytes into the port as one arrival; does nothing while closed (bytes sent to a
    // closed port are gone).
    void deliver(const std::vector<std::uint8_t>& bytes);
    void deliver(const std::uint8_t* data, std::size_t size);
    // The device went away. Reported to the port of the last open every time, open or closed,
    // as a lost device keeps raising its errors: the port's own state is what keeps it to one
    // report. Ignored before the first open.
    void loseDevice(const std::string& reason);

    const std::vector<OpenCall>& opens() const { return m_opens; }
    int closeCount() const { return m_closes; }

private:
    SerialSink* m_sink = nullptr; // of the last open
    bool m_open = false;
    std::optional<std::string> m_refusal;
    std::vector<OpenCall> m_opens;
    int m_closes = 0;
};

} // namespace device
