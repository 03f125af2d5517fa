#pragma once

#include <string>

namespace run {

// The one owner of an open file descriptor: closed when the owner goes, moved but never copied,
// so that a descriptor is closed exactly once.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept;
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;

    // Opens `path` with open(2)'s `flags` (new files get mode 0666 less the umask), going on
    // after an interrupted call. The result is not open when open(2) failed; errno tells why.
    static FileDescriptor open(const std::string& path, int flags);

    bool isOpen() const { return m_fd >= 0; }
    int get() const { return m_fd; }
    // Closes the descriptor; 0, or the errno of a failed close(2). Not open afterwards either way.
    int close() noexcept;

private:
    int m_fd = -1;
};

} // namespace run
