#include "run/file_descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace run {

FileDescriptor::~FileDescriptor() {
    close();
}

FileDescriptor::FileDescriptor(FileDescriptor&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)) {}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

FileDescriptor FileDescriptor::open(const std::string& path, int flags) {
    int fd = -1;
    do {
        fd = ::open(path.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return FileDescriptor(fd);
}

int FileDescriptor::close() noexcept {
    if (m_fd < 0)
        return 0;
    const int fd = std::exchange(m_fd, -1);
    // After an interrupted close(2) the descriptor is gone on Linux; retrying could close a
    // descriptor another part of the program has just been given.
    if (::close(fd) != 0 && errno != EINTR)
        return errno;
    return 0;
}

} // namespace run
