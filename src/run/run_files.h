#pragma once

#include "device/run_log.h"
#include "numbers/kinds.h"

#include <array>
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
class RunFiles : public device::RunLog {
public:
    explicit RunFiles(std::string appDir);
    ~RunFiles() override;
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    const std::string& appDir() const { return m_appDir; }
    std::string pathOf(const std::string& name) const;

    // Output creates or empties the file; input needs it to exist. Throws RunFileError when
    // the number is already open, or the file cannot be opened.
    void open(int number, const std::string& name, Mode mode);
    void close(int number);
    void closeAll() noexcept override;
    bool isOpen(int number) const;

    // Writes one line to an output file; throws RunFileError when not open or the write fails.
    void writeLine(int number, const std::vector<Item>& items);
    // For an input file: true when no text is left.
    bool atEnd(int number);
    // For an input file: the next item read as a number ("." the point); blanks and line ends
    // before it are skipped. Throws RunFileError "input past end of file" at the end.
    numbers::Real readNumber(int number);

    // device::RunLog on file 10.
    void append(const device::RunLogRecord& record) override;
    void flush() override;

private:
    struct File;
    File& openFile(int number, const char* operation);
    std::string m_appDir;
    std::array<File*, 3> m_files{};
};

} // namespace run
