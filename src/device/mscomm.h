#pragma once

#include "device/serial_backend.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace device {

// The serial port object MSComm1, with the operations the handlers use. It keeps its own
// receive buffer, so InBufferCount and Input are exact whatever the backend does; the backend
// pushes arriving bytes in and the port raises its receive event (OnComm) with CommEvent 2.
//
// A device lost while the port is open closes the port and reaches the lost-device handler
// once (the receive handler's error path); later errors of the same loss are not seen.
class MSComm : private SerialSink {
public:
    static constexpr int comEvReceive = 2;

    explicit MSComm(std::unique_ptr<SerialBackend> backend);
    ~MSComm() override;
    MSComm(const MSComm&) = delete;
    MSComm& operator=(const MSComm&) = delete;

    // Apply at the next open.
    void setCommPort(int port);
    int commPort() const { return m_commPort; }
    void setSettings(const std::string& settings);
    const std::string& settings() const { return m_settings; }

    bool portOpen() const { return m_open; }
    // true opens with the current CommPort and Settings (throws PortError when it cannot, or
    // when already open); false closes (throws PortError when already closed). Opening empties
    // the receive buffer.
    void setPortOpen(bool open);

    int inBufferCount() const { return static_cast<int>(m_buffer.size()); }
    // Only 0 is meaningful: discards every waiting byte. Throws PortError when closed.
    void setInBufferCount(int count);

    void setInputLen(int length);
    int inputLen() const { return m_inputLen; }
    // Up to InputLen waiting bytes (all of them when InputLen is 0), removed from the buffer, in
    // order and unchanged. Throws PortError when the port is closed.
    std::vector<std::uint8_t> input();
    // Returns one byte taken by input() to the front of the receive buffer, for the next event.
    // The receive handler uses it for a header byte that it took while too few bytes waited to
    // finish its frame.
    void putBack(std::uint8_t byte);

    int commEvent() const { return m_commEvent; }

    // The receive event, run on the handlers' thread after bytes have arrived.
    void setOnComm(std::function<void()> handler) { m_onComm = std::move(handler); }
    // Run once when the device is lost while open, after the port has been closed; the reason
    // is the backend's.
    void setOnDeviceLost(std::function<void(const std::string&)> handler) {
        m_onDeviceLost = std::move(handler);
    }

private:
    void bytesArrived(const std::uint8_t* data, std::size_t size) override;
    void deviceLost(const std::string& reason) override;

    std::unique_ptr<SerialBackend> m_backend;
    int m_commPort = 1;
    std::string m_settings = "9600,N,8,1";
    bool m_open = false;
    int m_inputLen = 0;
    int m_commEvent = 0;
    bool m_inOnComm = false;
    std::deque<std::uint8_t> m_buffer;
    std::function<void()> m_onComm;
    std::function<void(const std::string&)> m_onDeviceLost;
};

} // namespace device
