#pragma once

#include "device/serial_backend.h"
#include "vocabulary/port.h"

#include <cstdint>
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
// once (the receive handler's error path); later errors of the same loss are not seen. This is
// the one place that keeps a loss to one report: backends pass on every loss they see.
//
// Port selection sets it up through window::Port.
class MSComm final : public window::Port, private SerialSink {
public:
    static constexpr int comEvReceive = 2;

    explicit MSComm(std::unique_ptr<SerialBackend> backend);
    ~MSComm() override;
    MSComm(const MSComm&) = delete;
    MSComm& operator=(const MSComm&) = delete;

    // Apply at the next open.
    void setCommPort(int port) override;
    int commPort() const { return m_commPort; }
    void setSettings(const std::string& settings) override;
    const std::string& settings() const { return m_settings; }

    // The device path the last open opened (see SerialBackend::openedPath).
    std::string devicePath() const { return m_backend->openedPath(); }

    bool portOpen() const override { return m_open; }
    // true opens with the current CommPort and Settings (throws PortError when it cannot, or
    // when already open); false closes (throws PortError when already closed). Opening empties
    // the receive buffer.
    void setPortOpen(bool open) override;

    int inBufferCount() const { return static_cast<int>(m_buffer.size() - m_readAt); }
    // Only 0 is meaningful: discards every waiting byte. Throws PortError when closed.
    void setInBufferCount(int count);

    void setInputLen(int length);
    int inputLen() const { return m_inputLen; }
    // Up to InputLen waiting bytes (all of them when InputLen is 0), removed from the buffer, in
    // order and unchanged. Throws PortError when the port is closed.
    std::vector<std::uint8_t> input();
    // The same read into the caller's storage, without an allocation: takes up to InputLen (all
    // when 0) and at most capacity waiting bytes into out, and returns how many it took. The
    // receive handler reads its frames this way.
    std::size_t input(std::uint8_t* out, std::size_t capacity);
    // Returns one byte taken by input() to the front of the receive buffer, for the next event.
    // The receive handler uses it for a header byte that it took while too few bytes waited to
    // finish its frame.
    void putBack(std::uint8_t byte);

    int commEvent() const { return m_commEvent; }
    // Runs the receive event with a CommEvent other than a receive (a modem-line change, for
    // instance). None of our backends raise such events; tests use it to check that the
    // receive handler ignores them.
    void raiseCommEvent(int commEvent);

    // Reports every write of CommPort, Settings, PortOpen and InBufferCount, in order, as
    // "CommPort=3", "Settings=115200,N,8,1", "PortOpen=true", "InBufferCount=0". Tests check
    // the sequence of port writes of port selection and run control with it.
    void setTrace(std::function<void(const std::string&)> trace) { m_trace = std::move(trace); }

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
    void runOnComm();
    void clearBuffer() {
        m_buffer.clear();
        m_readAt = 0;
    }
    void trace(const std::string& write) const {
        if (m_trace)
            m_trace(write);
    }

    std::unique_ptr<SerialBackend> m_backend;
    int m_commPort = 1;
    std::string m_settings = "9600,N,8,1";
    bool m_open = false;
    int m_inputLen = 0;
    int m_commEvent = 0;
    bool m_inOnComm = false;
    bool m_arrivedDuringOnComm = false;
    // The waiting bytes are m_buffer[m_readAt..]; the taken front is dropped now and then, so a
    // read costs no more than a copy of what it takes.
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_readAt = 0;
    std::function<void()> m_onComm;
    std::function<void(const std::string&)> m_onDeviceLost;
    std::function<void(const std::string&)> m_trace;
};

} // namespace device
