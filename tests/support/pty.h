#pragma once

#include "sim/unclaimed_pty.h"

#include <pty.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace tx9test {

// A pseudo-terminal standing in for the controller's serial adaptor. The test holds the master
// end and writes the controller's bytes into it; the code under test opens slavePath() as its
// serial port. The slave is kept open by this object (so bytes written before the port opens
// are not refused) until closeSlave() or destruction; closeMaster() is an unplugged adaptor.
// The line is set raw, so every byte crosses unchanged (0x00, 0x0D, 0xFA included).
class Pty {
public:
    Pty() {
        if (sim::openUnclaimedPty(m_master, m_slave, m_slavePath) != 0)
            throw std::runtime_error(std::string("openpty failed: ") + std::strerror(errno));
        termios tio{};
        if (::tcgetattr(m_slave, &tio) == 0) {
            ::cfmakeraw(&tio);
            ::tcsetattr(m_slave, TCSANOW, &tio);
        }
        ::fcntl(m_master, F_SETFD, FD_CLOEXEC);
        ::fcntl(m_slave, F_SETFD, FD_CLOEXEC);
    }
    ~Pty() {
        closeMaster();
        closeSlave();
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    int masterFd() const { return m_master; }
    const std::string& slavePath() const { return m_slavePath; }
    bool masterOpen() const { return m_master >= 0; }

    // Writes every byte to the master end (the controller sending). Throws on failure.
    void write(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            ssize_t n = ::write(m_master, data, size);
            if (n < 0) {
                if (errno == EINTR || errno == EAGAIN)
                    continue;
                throw std::runtime_error(std::string("write to pty master failed: ") +
                                         std::strerror(errno));
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
    }
    void write(const std::vector<std::uint8_t>& bytes) { write(bytes.data(), bytes.size()); }
    void write(const std::string& bytes) {
        write(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }

    // Writes what the line takes now without waiting and returns how many bytes that was (0 when
    // the pseudo-terminal's buffer is full). A single-threaded test that sends more than the
    // buffer holds alternates this with running its event loop, so the reader can drain it.
    std::size_t writeSome(const std::uint8_t* data, std::size_t size) {
        int flags = ::fcntl(m_master, F_GETFL);
        ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
        ssize_t n = ::write(m_master, data, size);
        int error = errno;
        ::fcntl(m_master, F_SETFL, flags);
        if (n < 0) {
            if (error == EAGAIN || error == EINTR)
                return 0;
            throw std::runtime_error(std::string("write to pty master failed: ") +
                                     std::strerror(error));
        }
        return static_cast<std::size_t>(n);
    }

    // Reads what the code under test wrote to the port, as much as is waiting (non-blocking).
    std::vector<std::uint8_t> readAvailable() {
        std::vector<std::uint8_t> out;
        int flags = ::fcntl(m_master, F_GETFL);
        ::fcntl(m_master, F_SETFL, flags | O_NONBLOCK);
        std::uint8_t buf[4096];
        for (;;) {
            ssize_t n = ::read(m_master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.insert(out.end(), buf, buf + n);
        }
        ::fcntl(m_master, F_SETFL, flags);
        return out;
    }

    // The adaptor unplugged: the slave side sees a hang-up.
    void closeMaster() {
        if (m_master >= 0) {
            ::close(m_master);
            m_master = -1;
        }
    }
    // Lets go of the slave end this object keeps open, so that only the port under test holds it.
    void closeSlave() {
        if (m_slave >= 0) {
            ::close(m_slave);
            m_slave = -1;
        }
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_slavePath;
};

} // namespace tx9test
