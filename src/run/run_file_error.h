#pragma once

#include <stdexcept>
#include <string>
#include <utility>

namespace run {

// A run file operation that failed; the message names the file and the reason (for example
// "cannot open /data/Temp.dat for output: Permission denied").
class RunFileError : public std::runtime_error {
public:
    explicit RunFileError(const std::string& what, std::string cause = {})
        : std::runtime_error(what), m_cause(std::move(cause)) {}

    // The reason alone, for a caller that words the message its own way: the system's ("No such
    // file or directory") when a file could not be opened or read, the reader's own ("item 2
    // (voltage) "abc" is not a number") for a line or item it cannot take; empty otherwise.
    const std::string& cause() const { return m_cause; }

private:
    std::string m_cause;
};

// The run log ended inside a record: an item was asked for and only blanks and line ends were
// left. The message starts with "input past end of file" and names the file.
class InputPastEndError : public RunFileError {
public:
    explicit InputPastEndError(const std::string& what) : RunFileError(what) {}
};

} // namespace run
