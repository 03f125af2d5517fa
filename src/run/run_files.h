#pragma once

#include "device/run_log.h"
#include "numbers/kinds.h"

#include <array>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace run {

// A run file operation that failed; the message names the file and the reason (for example
// "cannot open /data/Temp.dat for output: Permission denied").
class RunFileError : public std::runtime_error {
public:
    explicit RunFileError(const std::string& what) : std::runtime_error(what) {}
};

// The run log ended inside a record: an item was asked for and only blanks and line ends were
// left. The message starts with "input past end of file" and names the file.
class InputPastEndError : public RunFileError {
public:
    explicit InputPastEndError(const std::string& what) : RunFileError(what) {}
};

// The numbered run files: 10 the run log writer, 11 the run report writer, 12 the run log
// reader, all in the application folder.
inline constexpr int kRunLogWriter = 10;
inline constexpr int kRunReportWriter = 11;
inline constexpr int kRunLogReader = 12;
inline constexpr const char* kRunLogName = "Temp.dat";
inline constexpr const char* kRunReportName = "save.csv";

enum class Mode { Output, Input };

// One item of a line: a text (written between double quotes) or a number of one of the kinds.
using Item = std::variant<std::string, numbers::Number>;

// The run files of the application folder, in the exact line layout: items separated by a single
// comma, texts between double quotes (a double quote inside doubled), numbers in file text, CR LF
// after every line, nothing before the first line or after the last.
//
// As the run log, file 10 buffers the records of one receive event and hands them to the
// operating system with one write at flush().
//
// Output files keep what writeLine() wrote in a buffer that goes to the operating system when it
// grows large and at close(); closeAll() and the destructor hand over what they can, so the lines
// written before a failure stay in the file. Errors carry the operating system's reason (a full
// disk, a folder that is not writable, a missing file). Final: the destructor calls closeAll(),
// which would not reach a derived class's version.
class RunFiles final : public device::RunLog {
public:
    // appDir is the application folder; an empty one means the current folder.
    explicit RunFiles(std::string appDir);
    ~RunFiles() override;
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    const std::string& appDir() const { return m_appDir; }
    // The folder, a "/" and the name; a name that is already an absolute path is used as it is
    // (the command-line export reads and writes files anywhere).
    std::string pathOf(const std::string& name) const;

    // Output creates or empties the file; input needs it to exist. Throws RunFileError when
    // the number is not one of 10, 11, 12, is already open, or the file cannot be opened.
    void open(int number, const std::string& name, Mode mode);
    // Hands an output file's remaining lines to the operating system and closes it; the number
    // is free afterwards even when that fails (RunFileError). A number that is not open is left
    // as it is.
    void close(int number);
    void closeAll() noexcept override;
    bool isOpen(int number) const;

    // Writes one line to an output file; throws RunFileError when not open or the write fails.
    void writeLine(int number, const std::vector<Item>& items);
    // The same for a line of numbers only (a report row), without building items.
    void writeNumberLine(int number, std::span<const numbers::Number> values);
    // For an input file: true when no text is left.
    bool atEnd(int number);
    // For an input file: the next item read as a number ("." the point, "0.5" and ".5" alike);
    // blanks and line ends before it are skipped, and the comma or line end after it is taken
    // with it. Throws InputPastEndError at the end of the file and RunFileError for an item that
    // is not a number, each naming the file and the line.
    numbers::Real readNumber(int number);

    // device::RunLog on file 10.
    void append(const device::RunLogRecord& record) override;
    void flush() override;

private:
    struct File;
    File& openFile(int number, const char* operation);
    // writeLine() and writeNumberLine(): one line of items, a comma between them, CR LF after.
    template <typename Items> void writeItems(int number, const Items& items);
    std::string m_appDir;
    std::array<std::unique_ptr<File>, 3> m_files;
};

} // namespace run
