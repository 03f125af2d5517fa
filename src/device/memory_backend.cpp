/*
 * Plays a serial device in memory: open keeps the caller's sink, and deliver and loseDevice call
 * straight into it, so the sink has dealt with the bytes or the loss before they return.
 */
#include "device/memory_backend.h"

namespace device {

void MemoryBackend::open(int commPort, const std::string& settings, SerialSink& sink) {
    m_opens.push_back({commPort, settings});
    // The refusal is cleared before the throw, so it stops one open only; that attempt is already
    // in m_opens.
    if (m_refusal) {
        std::string reason = std::move(*m_refusal);
        m_refusal.reset();
        throw PortError("cannot open port " + std::to_string(commPort) + ": " + reason);
    }
    m_sink = &sink;
    m_open = true;
}

void MemoryBackend::close() {
    if (!m_open)
        return;
    m_open = false;
    ++m_closes;
}

void MemoryBackend::refuseNextOpen(std::string reason) {
    m_refusal = std::move(reason);
}

void MemoryBackend::deliver(const std::vector<std::uint8_t>& bytes) {
    deliver(bytes.data(), bytes.size());
}

void MemoryBackend::deliver(const std::uint8_t* data, std::size_t size) {
    if (m_open)
        m_sink->bytesArrived(data, size);
}

void MemoryBackend::loseDevice(const std::string& reason) {
    if (m_sink)
        m_sink->deviceLost(reason);
}

} // namespace device
