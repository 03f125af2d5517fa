/*
 * Reads a growing file from a remembered offset and turns its complete lines into samples. A poll
 * opens the file afresh, compares its identity and size with what was read before, and starts over
 * if they do not fit. It then reads in pieces, each joined to the unfinished line left by the one
 * before; the lines are cut out, parsed one by one, and the remainder is carried to the next poll.
 * Offset, line count, pending text and the overlong mark describe one position in the file, so
 * they are reset together.
 */
#include "curves/live_tail.h"

#include "run/regular_file.h"

#include <algorithm>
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
    m_overlong = false;
    m_offset = 0;
    m_records = 0;
    m_lines = 0;
    m_pending.clear();
}

void LiveTail::takeLine(const char* begin, const char* end, Update& update) {
    // Counted before parsing, so blank and refused lines keep the numbers in later messages right.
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

// With a complete line of 30 bytes followed by 12 bytes of the next, it returns 30, and the caller
// keeps the 12 for the next piece.
std::size_t LiveTail::takeLines(const std::string& buffer, Update& update) {
    const char* const begin = buffer.data();
    const char* const end = begin + buffer.size();
    const char* line = begin;
    const auto overlong = [&] {
        ++m_lines;
        update.problems.push_back(m_path.string() + ", line " + std::to_string(m_lines) +
                                  ": longer than " + std::to_string(kMaxLineBytes) +
                                  " bytes, which no record is; skipped");
    };
    for (const char* nl; (nl = static_cast<const char*>(std::memchr(
                              line, '\n', static_cast<std::size_t>(end - line)))) != nullptr;
         line = nl + 1) {
        // This line was counted when it was named, so its end must not count it again.
        if (m_overlong)
            m_overlong = false; // the end of a line named already: the next one is read again
        else if (static_cast<std::size_t>(nl + 1 - line) > kMaxLineBytes)
            overlong();
        else
            takeLine(line, nl + 1, update);
    }
    // The rest has no line end yet but is already too long: it is named now, and the mark carries
    // over to later pieces and polls until the end turns up.
    if (!m_overlong && static_cast<std::size_t>(end - line) > kMaxLineBytes) {
        overlong();
        m_overlong = true;
    }
    // Within a line named already, nothing of it is kept.
    return static_cast<std::size_t>((m_overlong ? end : line) - begin);
}

LiveTail::Update LiveTail::poll() {
    Update update;
    run::FileDescriptor file;
    try {
        file = run::openRegularFile(m_path.string());
    } catch (const run::FileReadError& e) {
        // Gone between runs is no problem; anything else that is no run log is said once.
        std::error_code ec;
        // The link itself is asked about, not its target, so a link that leads nowhere counts as
        // there.
        const bool there = std::filesystem::exists(std::filesystem::symlink_status(m_path, ec));
        if (there && e.what() != m_refused)
            update.problems.push_back(e.what());
        // Cleared when the file is gone, so the same refusal is said again if it comes back. The
        // offset stays, for the next successful open to compare with.
        m_refused = there ? e.what() : std::string();
        return update;
    }
    m_refused.clear();
    const int fd = file.get();
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return update;
    // Device and inode tell a new file under the old name even when it is already longer than what
    // was read.
    const bool replaced = m_known && (static_cast<std::uint64_t>(st.st_dev) != m_device ||
                                      static_cast<std::uint64_t>(st.st_ino) != m_inode);
    if (replaced || static_cast<std::uint64_t>(st.st_size) < m_offset) {
        update.restarted = m_offset > 0 || replaced;
        reset();
    }
    m_known = true;
    m_device = static_cast<std::uint64_t>(st.st_dev);
    m_inode = static_cast<std::uint64_t>(st.st_ino);

    // In pieces, so that what is held at once stays bounded however much the file grew.
    std::string buffer = std::move(m_pending);
    m_pending.clear();
    // The size is taken once, so a writer that keeps appending cannot hold this poll; later bytes
    // wait for the next one.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    while (m_offset < size) {
        const std::size_t kept = buffer.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, size - m_offset));
        buffer.resize(kept + want);
        const ssize_t n = ::pread(fd, buffer.data() + kept, want, static_cast<off_t>(m_offset));
        if (n < 0 && errno == EINTR) {
            buffer.resize(kept);
            continue;
        }
        // Zero means the file became shorter since its size was taken. What was read stays valid,
        // and the next poll compares the sizes again.
        if (n <= 0) {
            buffer.resize(kept);
            break;
        }
        buffer.resize(kept + static_cast<std::size_t>(n));
        m_offset += static_cast<std::uint64_t>(n);
        // At most kMaxLineBytes are left over, so the buffer never holds more than that and one
        // piece.
        buffer.erase(0, takeLines(buffer, update));
    }
    m_pending = std::move(buffer);
    return update;
}

} // namespace curves
