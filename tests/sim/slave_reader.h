#pragma once

#include "sim/frame_encoding.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace simtest {

// The program's end of a simulated controller's pseudo-terminal: opens the slave and collects
// frames from it, waiting for bytes with poll (no sleeps), up to a generous time limit.
class SlaveReader {
public:
    explicit SlaveReader(const std::string& path)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)) {
        if (m_fd < 0)
            throw std::runtime_error("cannot open " + path + ": " + std::strerror(errno));
    }
    ~SlaveReader() { ::close(m_fd); }
    SlaveReader(const SlaveReader&) = delete;
    SlaveReader& operator=(const SlaveReader&) = delete;

    // Complete frames (header, 13 bytes, end byte 250) in arrival order, once `count` have come
    // or the limit has passed.
    std::vector<sim::FrameBytes>
    frames(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (found().size() < count) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                break;
            std::uint8_t buf[4096];
            ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                break;
            m_bytes.insert(m_bytes.end(), buf, buf + n);
        }
        return found();
    }
    const std::vector<std::uint8_t>& bytes() const { return m_bytes; }
    // Waits until more bytes have arrived and leaves them unread, as a program does that closes
    // the port while bytes are still on their way; false when none came within the limit.
    bool leaveBytesUnread(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(limit.count())) > 0 && (p.revents & POLLIN);
    }

private:
    std::vector<sim::FrameBytes> found() const {
        std::vector<sim::FrameBytes> out;
        for (std::size_t i = 0; i + 13 <= m_bytes.size();) {
            if (m_bytes[i] == 0xD9 && m_bytes[i + 1] == 0xAB && m_bytes[i + 12] == 250) {
                sim::FrameBytes f{};
                std::copy_n(m_bytes.begin() + static_cast<std::ptrdiff_t>(i), 13, f.begin());
                out.push_back(f);
                i += 13;
            } else {
                ++i;
            }
        }
        return out;
    }

    int m_fd;
    std::vector<std::uint8_t> m_bytes;
};

inline std::int32_t ticksOf(const sim::FrameBytes& f) {
    return 4096 * f[2] + 256 * f[3] + f[4];
}
inline bool isMeasurement(const sim::FrameBytes& f) {
    return f[11] == 64 || f[11] == 96;
}

} // namespace simtest
