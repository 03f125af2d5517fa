#include "curves/live_tail.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace curves {

LiveTail::LiveTail(std::filesystem::path runLog) : m_path(std::move(runLog)) {}

void LiveTail::reset() {
    m_offset = 0;
    m_records = 0;
    m_lines = 0;
    m_pending.clear();
}

void LiveTail::takeLine(const char* begin, const char* end, Update& update) {
    ++m_lines;
    m_lineReader.openText(std::string_view(begin, static_cast<std::size_t>(end - begin)),
                          m_path.native());
    try {
        while (m_lineReader.readLine(m_items, run::kRunLogItems)) {
            if (m_items.empty())
                continue; // a blank line holds no record, as in a kept run's log
            const std::array<double, 4> r = m_lineReader.record(m_items);
            update.added.push_back({r[0], r[1], r[2], r[3]});
            ++m_records;
        }
    } catch (const run::RunFileError& e) {
        update.problems.push_back(m_path.string() + ", line " + std::to_string(m_lines) + ": " +
                                  e.cause());
    }
}

LiveTail::Update LiveTail::poll() {
    Update update;
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return update;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return update;
    }
    const bool replaced = m_known && (static_cast<std::uint64_t>(st.st_dev) != m_device ||
                                      static_cast<std::uint64_t>(st.st_ino) != m_inode);
    if (replaced || static_cast<std::uint64_t>(st.st_size) < m_offset) {
        update.restarted = m_offset > 0 || replaced;
        reset();
    }
    m_known = true;
    m_device = static_cast<std::uint64_t>(st.st_dev);
    m_inode = static_cast<std::uint64_t>(st.st_ino);

    std::string buffer = std::move(m_pending);
    m_pending.clear();
    const std::size_t kept = buffer.size();
    const std::uint64_t available = static_cast<std::uint64_t>(st.st_size) - m_offset;
    buffer.resize(kept + available);
    std::size_t got = 0;
    while (got < available) {
        const ssize_t n = ::pread(fd, buffer.data() + kept + got, available - got,
                                  static_cast<off_t>(m_offset + got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buffer.resize(kept + got);
    m_offset += got;

    const char* begin = buffer.data();
    const char* end = begin + buffer.size();
    const char* line = begin;
    for (const char* nl; (nl = static_cast<const char*>(std::memchr(
                              line, '\n', static_cast<std::size_t>(end - line)))) != nullptr;
         line = nl + 1)
        takeLine(line, nl + 1, update);
    m_pending.assign(line, end);
    return update;
}

} // namespace curves
