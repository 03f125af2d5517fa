/*
 * Buffers the bytes a backend pushes in and runs the receive handler on them. bytesArrived appends
 * to m_buffer and calls runOnComm, whose handler can take bytes out through input and return one
 * with putBack. While m_open is false, arrivals and losses are dropped and reads throw.
 */
#include "device/mscomm.h"

#include <algorithm>

namespace device {

MSComm::MSComm(std::unique_ptr<SerialBackend> backend) : m_backend(std::move(backend)) {
    if (!m_backend)
        throw PortError("serial port created without a backend");
}

MSComm::~MSComm() {
    if (m_open)
        m_backend->close();
}

void MSComm::setCommPort(int port) {
    trace("CommPort=" + std::to_string(port));
    m_commPort = port;
}

void MSComm::setSettings(const std::string& settings) {
    trace("Settings=" + settings);
    m_settings = settings;
}

void MSComm::setPortOpen(bool open) {
    trace(open ? "PortOpen=true" : "PortOpen=false");
    if (open) {
        if (m_open)
            throw PortError("port " + std::to_string(m_commPort) + " is already open");
        clearBuffer();
        // m_open turns true only after this returns, so a throw leaves the port closed, and bytes
        // pushed in during the open are dropped.
        m_backend->open(m_commPort, m_settings, *this);
        m_open = true;
    } else {
        if (!m_open)
            throw PortError("port " + std::to_string(m_commPort) + " is already closed");
        m_open = false;
        m_backend->close();
        clearBuffer();
    }
}

void MSComm::setInBufferCount(int count) {
    trace("InBufferCount=" + std::to_string(count));
    if (!m_open)
        throw PortError("InBufferCount written while port " + std::to_string(m_commPort) +
                        " is closed");
    if (count != 0)
        throw PortError("InBufferCount can only be set to 0, not " + std::to_string(count));
    clearBuffer();
}

void MSComm::setInputLen(int length) {
    if (length < 0)
        throw PortError("InputLen cannot be negative: " + std::to_string(length));
    m_inputLen = length;
}

std::vector<std::uint8_t> MSComm::input() {
    // A closed port gets an empty vector, and the read below throws. With 10 bytes waiting and
    // InputLen 4, the vector starts at 10 and shrinks to 4.
    std::vector<std::uint8_t> bytes(m_open ? static_cast<std::size_t>(inBufferCount()) : 0);
    bytes.resize(input(bytes.data(), bytes.size()));
    return bytes;
}

std::size_t MSComm::input(std::uint8_t* out, std::size_t capacity) {
    if (!m_open)
        throw PortError("Input read while port " + std::to_string(m_commPort) + " is closed");
    std::size_t count = std::min(capacity, m_buffer.size() - m_readAt);
    if (m_inputLen > 0)
        count = std::min(count, static_cast<std::size_t>(m_inputLen));
    std::copy_n(m_buffer.data() + m_readAt, count, out);
    m_readAt += count;
    if (m_readAt == m_buffer.size())
        clearBuffer();
    return count;
}

void MSComm::putBack(std::uint8_t byte) {
    // Reuses the slot of the last byte taken; a read that emptied the buffer has reset m_readAt to
    // 0, so the byte is inserted instead.
    if (m_readAt > 0)
        m_buffer[--m_readAt] = byte;
    else
        m_buffer.insert(m_buffer.begin(), byte);
}

void MSComm::raiseCommEvent(int commEvent) {
    m_commEvent = commEvent;
    runOnComm();
}

void MSComm::bytesArrived(const std::uint8_t* data, std::size_t size) {
    if (!m_open || size == 0)
        return;
    // Drops the taken front once it is at least half the buffer: of 10 stored bytes, 4 taken stay,
    // but 5 taken are erased.
    if (m_readAt > 0 && m_readAt >= m_buffer.size() / 2) {
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_readAt));
        m_readAt = 0;
    }
    m_buffer.insert(m_buffer.end(), data, data + size);
    m_commEvent = comEvReceive;
    runOnComm();
}

// One receive event at a time: bytes that arrive while the handler runs (only possible when
// something inside it spins the event loop) are taken by one more event right after it.
void MSComm::runOnComm() {
    if (m_inOnComm) {
        m_arrivedDuringOnComm = true;
        return;
    }
    if (!m_onComm)
        return;
    m_inOnComm = true;
    try {
        do {
            // Cleared before each run, so however many arrivals come during it, they cause one
            // more run; a handler that closes the port ends the loop.
            m_arrivedDuringOnComm = false;
            m_onComm();
        } while (m_arrivedDuringOnComm && m_open);
    } catch (...) {
        // Without this reset, one throwing handler would block every later event.
        m_inOnComm = false;
        throw;
    }
    m_inOnComm = false;
}

// The port state guards the loss: a hot unplug raises many errors in a row, and only the first
// one while open closes the port and reaches the handler.
void MSComm::deviceLost(const std::string& reason) {
    if (!m_open)
        return;
    // Marked closed first, so a further loss reported during the close returns at the check above.
    m_open = false;
    m_backend->close();
    clearBuffer();
    if (m_onDeviceLost)
        m_onDeviceLost(reason);
}

} // namespace device
