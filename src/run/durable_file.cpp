/*
 * Replaces a file by writing a temporary neighbour, syncing it, renaming it over the target and
 * then syncing the folder; the order matters, since a rename that reached the disk before the data
 * could leave a partial file after a power cut. Failed system calls become ArchiveError through
 * one helper. The process id in the temporary name is the only record of who wrote it, and the
 * cleanup reads it back to decide what to delete.
 */
#include "run/durable_file.h"

#include "run/file_descriptor.h"
#include "run/run_archive.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace run {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, int error) {
    throw ArchiveError(what + ": " + std::strerror(error));
}

// Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists but
// belongs to another user. Ids of 0 or less are refused because kill(2) takes them as process
// groups.
bool processAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// The process id of a temporary file named `prefix` + digits; 0 for any other name.
pid_t writerOf(const std::string& name, const std::string& prefix) {
    // At least one digit and at most nine: 999999999 still fits a 32-bit pid_t, so the sum below
    // cannot overflow.
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.size() - prefix.size() > 9)
        return 0;
    pid_t pid = 0;
    for (std::size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9')
            return 0;
        pid = pid * 10 + (name[i] - '0');
    }
    return pid;
}

void removeStaleReplacements(const fs::path& dir, const std::string& prefix) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const pid_t pid = writerOf(entry.path().filename().string(), prefix);
        // This process's own temporary is left alone here; replaceFile() unlinks it itself before
        // writing.
        if (pid == 0 || pid == ::getpid())
            continue;
        std::error_code timeError;
        const auto written = fs::last_write_time(entry.path(), timeError);
        // The age limit covers an id that has since passed to an unrelated living process. When
        // the time cannot be read, only the process check decides.
        const bool old = !timeError && now - written > kStaleReplacementAge;
        if (old || !processAlive(pid))
            ::unlink(entry.path().c_str());
    }
}

} // namespace

void writeAllTo(int fd, const char* data, std::size_t size, const std::string& path) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("cannot write " + path, errno);
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

void syncFile(int fd, const std::string& path) {
    if (::fsync(fd) != 0)
        fail("cannot write " + path + " to disk", errno);
}

void syncFolder(const fs::path& dir) {
    FileDescriptor fd = FileDescriptor::open(dir.string(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!fd.isOpen())
        fail("cannot open the folder " + dir.string(), errno);
    syncFile(fd.get(), dir.string());
}

void writeNewFile(const fs::path& path, std::string_view content) {
    FileDescriptor fd =
        FileDescriptor::open(path.string(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC);
    if (!fd.isOpen())
        fail("cannot create " + path.string(), errno);
    writeAllTo(fd.get(), content.data(), content.size(), path.string());
    syncFile(fd.get(), path.string());
    // Closed by hand because the destructor would drop the error.
    if (const int error = fd.close(); error != 0)
        fail("cannot write " + path.string(), error);
}

void removeAbandonedReplacements(const fs::path& path) noexcept {
    try {
        const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
        removeStaleReplacements(dir, "." + path.filename().string() + ".tmp-");
    } catch (const std::exception&) {
        // Left for the next writer of the file, which removes them too.
    }
}

void replaceFile(const fs::path& path, std::string_view content) {
    const fs::path dir = path.parent_path().empty() ? fs::path(".") : path.parent_path();
    // Built by appending: GCC 12 at -O3 takes `"." + std::string&&` for an overlapping copy
    // (-Wrestrict, a false alarm that fails the build with warnings as errors).
    std::string prefix = ".";
    prefix += path.filename().string();
    prefix += ".tmp-";
    removeStaleReplacements(dir, prefix);
    // In the target's own folder, so the rename stays within one file system. A leftover under the
    // same id is unlinked first, or O_EXCL would make the creation fail.
    const fs::path temporary = dir / (prefix + std::to_string(::getpid()));
    ::unlink(temporary.c_str());
    try {
        writeNewFile(temporary, content);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        // Saved before unlink, which may overwrite errno.
        const int error = errno;
        ::unlink(temporary.c_str());
        fail("cannot replace " + path.string(), error);
    }
    // If this throws, the path already holds the new content.
    syncFolder(dir);
}

} // namespace run
