#pragma once

#include <stdexcept>
#include <string>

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

} // namespace run
