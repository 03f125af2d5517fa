#pragma once
// Follows a run log (Temp.dat) that the recording program is still writing: each poll hands back
// the records completed since the last one and nothing of a line still being written. Plain C++,
// no Qt: the curves window calls poll() when its file watcher says the file changed.
//
// The recording program writes one piece a receive event, so a poll may find the file ending in
// the middle of a record; that part waits in the reader until its CR LF arrives. A file shorter
// than what was already read, or a different file under the same name, means a new Start emptied
// or replaced it: the next poll says so and starts over from the file's beginning.
//
// Only a regular file is followed: a FIFO or a device under the name is named once as a problem,
// never waited on or read without end. A line that grows past kMaxLineBytes without its line end
// is named and skipped up to its end, so what waits for a line end stays small.
//
// Each complete line is read as every run-log reader of the program reads one (run::RunFileReader
// and its record()), so the live view takes and refuses the lines the kept run's view does; a
// line that is no record is named and skipped, and the lines after it are read on.

#include "analysis/analysis.h"
#include "run/item.h"
#include "run/run_file_reader.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace curves {

class LiveTail {
public:
    // Far more than any record (some 30 bytes) and bounded.
    static constexpr std::size_t kMaxLineBytes = 4096;
    // What one read takes of the file.
    static constexpr std::size_t kPiece = 1 << 20;

    explicit LiveTail(std::filesystem::path runLog);

    struct Update {
        bool restarted = false;              // the file was emptied or replaced: drop what you had
        std::vector<analysis::Sample> added; // complete records, in the file's order
        std::vector<std::string> problems;   // lines that are no record ("FILE, line N: ...")
    };

    // Reads what was appended since the last call. A missing file gives an empty update (and a
    // restart once it comes back, when something had been read).
    Update poll();

    const std::filesystem::path& path() const { return m_path; }
    // Complete records read since the file's beginning.
    std::uint64_t records() const { return m_records; }
    // Bytes taken so far, the pending part of a line included.
    std::uint64_t offset() const { return m_offset; }

private:
    void reset();
    // The complete lines at the start of `buffer` (the pending part first): read, or named and
    // skipped when too long. Returns how many bytes were done with.
    std::size_t takeLines(const std::string& buffer, Update& update);
    // One complete line, its line end included.
    void takeLine(const char* begin, const char* end, Update& update);

    std::filesystem::path m_path;
    std::uint64_t m_offset = 0;
    std::uint64_t m_records = 0;
    std::uint64_t m_lines = 0;
    std::uint64_t m_device = 0, m_inode = 0;
    bool m_known = false;
    std::string m_pending; // the start of a line whose end has not been written yet
    bool m_overlong = false; // within a line named as too long, skipped up to its end
    std::string m_refused; // the problem said last about a file that is no run log
    run::RunFileReader m_lineReader{"live run log reader"};
    std::vector<run::Item> m_items;
};

} // namespace curves
