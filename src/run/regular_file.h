#pragma once

#include "run/file_descriptor.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace run {

// A file that a reader of the runs refuses to read: not there, not a regular file (a folder, a
// FIFO, a device such as /dev/zero), or larger than such a file can be. The message names the
// file: "cannot read /data/runs/x/run.json: it is a folder".
class FileReadError : public std::runtime_error {
public:
    FileReadError(const std::string& message, std::string cause)
        : std::runtime_error(message), m_cause(std::move(cause)) {}
    // The reason alone, without the file: "it is a folder".
    const std::string& cause() const { return m_cause; }

private:
    std::string m_cause;
};

// Opens `path` for reading when it is a regular file (a symbolic link to one is followed). What
// is not (a FIFO, a device, a folder, a socket) is refused before it is opened, and checked again
// on the open file, so that reading a run never blocks on a FIFO or reads a device without end.
// Throws FileReadError.
FileDescriptor openRegularFile(const std::string& path);

// The whole of the regular file `path` when it holds at most `maxBytes`; a larger file is refused
// without being read ("cannot read PATH: 2400000 bytes, more than the 1048576 a run.json can
// hold", `what` naming the kind of file). Throws FileReadError.
std::string readRegularFile(const std::string& path, std::size_t maxBytes, const char* what);

} // namespace run
