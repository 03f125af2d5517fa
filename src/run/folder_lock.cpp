#include "run/folder_lock.h"

#include "run/path_in_folder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/file.h>
#include <unistd.h>

namespace run {

namespace {

// The holder's process id as its lock file says it; empty when it has not been written yet.
std::string holderOf(int fd) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return {};
    std::string_view pid(text, static_cast<std::size_t>(n));
    while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' '))
        pid.remove_suffix(1);
    for (char c : pid)
        if (c < '0' || c > '9')
            return {};
    return std::string(pid);
}

} // namespace

FolderLock::FolderLock(std::string appDir) : m_appDir(std::move(appDir)) {}

FolderLock::~FolderLock() {
    release();
}

std::string FolderLock::path() const {
    return pathInFolder(m_appDir, kFileName);
}

FolderLock::Outcome FolderLock::acquire() {
    if (held())
        return Outcome::Taken;
    m_reason.clear();
    const std::string file = path();
    // Close-on-exec: a child process (the demo controller, a helper) must not keep the folder
    // locked after this program ends. A lock file that cannot be written (a read-only folder
    // where it was made earlier) still locks when opened for reading.
    bool writable = true;
    FileDescriptor fd = FileDescriptor::open(file, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW);
    if (!fd.isOpen()) {
        const int writeError = errno;
        writable = false;
        fd = FileDescriptor::open(file, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (!fd.isOpen()) {
            m_reason = "cannot open the lock file " + file + ": " + std::strerror(writeError);
            return Outcome::Unavailable;
        }
    }
    while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        const int error = errno;
        if (error == EWOULDBLOCK) {
            const std::string pid = holderOf(fd.get());
            m_reason = "another program is recording in " + (m_appDir.empty() ? "." : m_appDir) +
                       " (process " + (pid.empty() ? "unknown" : pid) + ")";
            return Outcome::Busy;
        }
        m_reason = "cannot lock " + file + ": " + std::strerror(error);
        return Outcome::Unavailable;
    }
    if (writable) {
        const std::string pid = std::to_string(::getpid()) + "\n";
        // The pid is for the message of a program that finds the folder busy; a failure to
        // write it leaves the lock as good.
        if (::ftruncate(fd.get(), 0) == 0)
            (void)!::pwrite(fd.get(), pid.data(), pid.size(), 0);
    }
    m_fd = std::move(fd);
    m_writable = writable;
    return Outcome::Taken;
}

void FolderLock::release() noexcept {
    if (!m_fd.isOpen())
        return;
    // Emptied before it is unlocked, so a program that finds the folder busy later never reads
    // a pid of a holder that has gone.
    if (m_writable)
        (void)!::ftruncate(m_fd.get(), 0);
    ::flock(m_fd.get(), LOCK_UN);
    m_fd.close();
}

} // namespace run
