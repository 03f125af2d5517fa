#pragma once

#include "device/run_log.h"
#include "numbers/kinds.h"
#include "run/file_descriptor.h"
#include "run/item.h"

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace run {

// An output run file in the exact line layout: items separated by a single comma, texts between
// double quotes (a double quote inside doubled), numbers in file text, CR LF after every line,
// nothing before the first line or after the last.
//
// What is written waits in a buffer until it is handed to the operating system (when, the two
// writers below say) and at close(); closeQuietly() and the destructor hand over what they can,
// so the lines written before a failure stay in the file. Errors carry the operating system's
// reason (a full disk, a folder that is not writable, a missing folder).
class RunFileWriter {
public:
    // `role` names the run file in messages, for example "run log writer (file 10)".
    explicit RunFileWriter(std::string role) : m_role(std::move(role)) {}
    ~RunFileWriter();
    RunFileWriter(const RunFileWriter&) = delete;
    RunFileWriter& operator=(const RunFileWriter&) = delete;

    const std::string& role() const { return m_role; }

    // Creates the file, or empties it when it exists. Throws RunFileError when this run file is
    // already open (naming the file it is open on) or the file cannot be opened; the run file
    // stays as it was then.
    void open(const std::string& path);
    bool isOpen() const { return m_fd.isOpen(); }
    // The open file's path; empty when closed.
    const std::string& path() const { return m_path; }
    // Hands the remaining lines to the operating system and closes the file; the run file is
    // closed afterwards even when that fails (RunFileError). One that is not open stays so.
    void close();
    // For the error paths: hands over what it can and closes, never throws; what cannot be
    // written is lost (the failure that led here has been reported already).
    void closeQuietly() noexcept;

protected:
    // The bytes written and not yet handed over; throws RunFileError naming `operation` (for
    // example "append a run-log record") when the run file is not open.
    std::string& pendingFor(const char* operation) {
        if (!isOpen())
            notOpen(operation);
        return m_pending;
    }
    // Hands every pending byte to the operating system: one write(2) loop that goes on after a
    // partial write or an interrupted call. On failure (RunFileError) the bytes not yet written
    // stay pending.
    void handOver();
    // The open file's descriptor; -1 when closed.
    int descriptor() const { return m_fd.get(); }

private:
    [[noreturn]] void notOpen(const char* operation) const;
    // Closes the file, forgets its path and gives the buffer of pending bytes back: 0, or the
    // errno of a failed close.
    int release() noexcept;

    std::string m_role;
    FileDescriptor m_fd;
    std::string m_path;
    std::string m_pending;
};

// Run file 10 on Temp.dat: one line of four numbers for every measurement the receive handler
// takes. The records of one receive event are handed to the operating system with one write at
// flush(), which the receive handler calls before the event returns; so a killed program loses
// no record taken.
//
// And the run log reaches the disk (fdatasync) at the first flush() once kDiskSyncInterval has
// passed since it last did (or since it was opened): a power cut or a failing disk costs at most
// the records of the last second before it. Not at every flush: at line rate that would be
// hundreds of disk writes a second.
class RunLogWriter : public RunFileWriter {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // fdatasync(2) of a descriptor: 0, or -1 with errno set.
    using DiskSync = std::function<int(int fd)>;
    static constexpr std::chrono::seconds kDiskSyncInterval{1};

    RunLogWriter();
    // For tests: the clock read at open() and flush(), and the call that takes the file to disk.
    void setDiskSync(Clock clock, DiskSync sync);

    // RunFileWriter::open(), and the time from which the next disk sync is counted.
    void open(const std::string& path);
    // Both throw RunFileError when the run log writer is not open, flush() also when the write
    // fails or the disk cannot take the file (a file that cannot be synced at all, such as a
    // device, is only written).
    void append(const device::RunLogRecord& record);
    void flush();

private:
    Clock m_clock;
    DiskSync m_sync;
    std::chrono::steady_clock::time_point m_lastSync{};
};

// Run file 11 on save.csv: the lines of the run report, handed to the operating system in
// pieces of about 64 KiB.
class RunReportWriter : public RunFileWriter {
public:
    RunReportWriter();
    // One line of items, possibly none. Throws RunFileError when not open or a write fails.
    void writeLine(const std::vector<Item>& items);
    // The same for a line of numbers only (a data row), without building items.
    void writeNumberLine(std::span<const numbers::Number> values);

private:
    template <typename Items> void writeItems(const Items& items);
};

} // namespace run
