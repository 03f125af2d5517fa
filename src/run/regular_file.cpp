/*
 * Opens and reads files on the condition that they are regular files within a size limit. The mode
 * is checked by name before the open and again on the open descriptor, and both checks use the
 * same table of reasons. The whole-file reader builds on the opener, then compares the size with
 * the limit before it reads. A failure noticed here is thrown as a FileReadError through one
 * helper, so the messages share one form.
 */
#include "run/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace run {

namespace {

// Why a file of this mode is not read, or nothing for a regular file.
const char* notRegular(mode_t mode) {
    if (S_ISREG(mode))
        return nullptr;
    if (S_ISDIR(mode))
        return "it is a folder, not a file";
    if (S_ISFIFO(mode))
        return "it is a FIFO, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "it is a device, not a regular file";
    if (S_ISSOCK(mode))
        return "it is a socket, not a regular file";
    return "it is not a regular file";
}

[[noreturn]] void refuse(const std::string& path, const std::string& cause) {
    throw FileReadError("cannot read " + path + ": " + cause, cause);
}

} // namespace

FileDescriptor openRegularFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        refuse(path, std::strerror(errno));
    if (const char* why = notRegular(info.st_mode))
        refuse(path, why);
    // Without waiting: the name may have been replaced by a FIFO since the look above.
    FileDescriptor fd =
        FileDescriptor::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (!fd.isOpen())
        refuse(path, std::strerror(errno));
    // This asks about the file that was really opened, not about the name, so a swap between the
    // stat and the open is noticed here.
    if (::fstat(fd.get(), &info) != 0)
        refuse(path, std::strerror(errno));
    if (const char* why = notRegular(info.st_mode))
        refuse(path, why);
    // O_NONBLOCK was needed just for the open; the caller gets a descriptor in the ordinary
    // blocking mode.
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

std::string readRegularFile(const std::string& path, std::size_t maxBytes, const char* what) {
    FileDescriptor fd = openRegularFile(path);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0)
        refuse(path, std::strerror(errno));
    const auto tooLarge = [&](std::uintmax_t size) {
        refuse(path, std::to_string(size) + " bytes, more than the " + std::to_string(maxBytes) +
                         " " + what + " can hold");
    };
    if (static_cast<std::uintmax_t>(info.st_size) > maxBytes)
        tooLarge(static_cast<std::uintmax_t>(info.st_size));
    // Read up to one byte past the limit: a file that grew since the look above is refused too.
    std::string text(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            if (text.size() > maxBytes)
                tooLarge(text.size());
            // Doubles, with at least 4096 and at most maxBytes + 1. A 100-byte file fills its
            // buffer, grows to 4096, reads 0 and is cut back to 100.
            text.resize(std::min(maxBytes + 1, std::max<std::size_t>(text.size() * 2, 4096)));
        }
        const ssize_t n = ::read(fd.get(), text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            refuse(path, std::strerror(errno));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes)
        tooLarge(got);
    text.resize(got);
    return text;
}

} // namespace run
