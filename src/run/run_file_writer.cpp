/*
 * Gathers the lines of a run file as text in m_pending and passes them on with write(2). Lines are
 * added through pendingFor(), which demands an open file, and handOver() empties the buffer at a
 * flush(), after a report line that fills a piece, and on closing. close() reports a failure while
 * closeQuietly() swallows it, and both end in release().
 */
#include "run/run_file_writer.h"

#include "numbers/number_text.h"
#include "run/run_file_error.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace run {

namespace {

// The run report is handed to the operating system in pieces of about this size; the run log
// goes at every flush() instead, so that each receive event costs one write.
constexpr std::size_t kReportPiece = 64 * 1024;

// Quotes inside are doubled, so a"b is written as "a""b", which RunFileReader::scanText() turns
// back into a"b.
void appendText(std::string& line, const std::string& text) {
    line += '"';
    for (char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void appendItem(std::string& line, const numbers::Number& value) {
    numbers::appendFileText(line, value);
}
void appendItem(std::string& line, const Item& item) {
    if (const auto* text = std::get_if<std::string>(&item))
        appendText(line, *text);
    else
        numbers::appendFileText(line, std::get<numbers::Number>(item));
}

} // namespace

RunFileWriter::~RunFileWriter() {
    closeQuietly();
}

void RunFileWriter::open(const std::string& path) {
    if (isOpen())
        throw RunFileError("cannot open " + path + ": the " + m_role + " is already open on " +
                           m_path);
    // Held in a local until it is known to be open, so that a failure leaves the members as they
    // were.
    FileDescriptor fd = FileDescriptor::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (!fd.isOpen())
        throw RunFileError("cannot open " + path + " for output: " + std::strerror(errno));
    m_fd = std::move(fd);
    m_path = path;
}

void RunFileWriter::close() {
    if (!isOpen())
        return;
    try {
        handOver();
    } catch (const RunFileError&) {
        release();
        throw;
    }
    // Copied because release() clears m_path, which the message still needs.
    const std::string path = m_path;
    if (const int error = release())
        throw RunFileError("cannot close " + path + ": " + std::strerror(error));
}

void RunFileWriter::closeQuietly() noexcept {
    if (!isOpen())
        return;
    try {
        handOver();
    } catch (const RunFileError&) {
        // What cannot be written is lost; the failure that led here has been reported already.
    }
    release();
}

int RunFileWriter::release() noexcept {
    m_path.clear();
    m_pending = {};
    return m_fd.close();
}

void RunFileWriter::notOpen(const char* operation) const {
    throw RunFileError(std::string("cannot ") + operation + ": the " + m_role + " is not open");
}

void RunFileWriter::handOver() {
    std::size_t done = 0;
    while (done < m_pending.size()) {
        const ssize_t n = ::write(m_fd.get(), m_pending.data() + done, m_pending.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write() that returns 0 sets no errno, and trying again could loop without
            // progress, so it counts as an I/O error.
            const int error = n < 0 ? errno : EIO;
            // Drops what has been written, so that a later call does not repeat it: of 100 bytes
            // with 60 written, 40 stay.
            m_pending.erase(0, done);
            throw RunFileError("cannot write " + m_path + ": " + std::strerror(error));
        }
        done += static_cast<std::size_t>(n);
    }
    m_pending.clear();
}

RunLogWriter::RunLogWriter()
    : RunFileWriter("run log writer (file 10)"), m_clock(std::chrono::steady_clock::now),
      m_sync(::fdatasync) {}

// Belongs before open(), which takes m_lastSync from the clock: times of two different clocks
// cannot be compared.
void RunLogWriter::setDiskSync(Clock clock, DiskSync sync) {
    m_clock = std::move(clock);
    m_sync = std::move(sync);
}

// RunFileWriter::open() is not virtual, so opening through a reference to the base would leave
// m_lastSync unset.
void RunLogWriter::open(const std::string& path) {
    RunFileWriter::open(path);
    m_lastSync = m_clock();
}

// The order of the fields is that of kRunLogItems, on which RunFileReader::record() depends.
void RunLogWriter::append(const device::RunLogRecord& record) {
    std::string& out = pendingFor("append a run-log record");
    numbers::appendFileText(out, record.runtime);
    out += ',';
    numbers::appendFileText(out, record.voltage);
    out += ',';
    numbers::appendFileText(out, record.current);
    out += ',';
    numbers::appendFileText(out, record.rpm);
    out += "\r\n";
}

void RunLogWriter::flush() {
    // Called only for its check that the file is open.
    pendingFor("flush the run log");
    handOver();
    const auto now = m_clock();
    if (now - m_lastSync < kDiskSyncInterval)
        return;
    // Set before the sync, so a failed one is not repeated until another interval has passed.
    // Opened at 0 s and flushed at 0.4, 1.1, 1.9 and 2.2 s, the file is synced at 1.1 and 2.2 s.
    m_lastSync = now;
    if (m_sync(descriptor()) != 0 && errno != EINVAL)
        throw RunFileError("cannot write " + path() + " to disk: " + std::strerror(errno));
}

RunReportWriter::RunReportWriter() : RunFileWriter("run report writer (file 11)") {}

void RunReportWriter::writeLine(const std::vector<Item>& items) {
    writeItems(items);
}

void RunReportWriter::writeNumberLine(std::span<const numbers::Number> values) {
    writeItems(values);
}

// No items give a bare CR LF, the empty line of a report.
template <typename Items> void RunReportWriter::writeItems(const Items& items) {
    std::string& out = pendingFor("write a line");
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += ',';
        first = false;
        appendItem(out, item);
    }
    out += "\r\n";
    // Tested after a whole line, so a piece handed over ends at a line end and may exceed 64 KiB.
    if (out.size() >= kReportPiece)
        handOver();
}

} // namespace run
