#pragma once

#include "run/file_descriptor.h"

#include <string>

namespace run {

// One recorder per application folder: an advisory lock (flock) on
// `<application folder>/kavra-tx9-data.lock`, which holds the holder's process id as text.
//
// Taken at Start before any run file is touched and released at the end of Stop, of the error
// path and at program exit. The operating system drops the lock when the process dies, so a
// killed program never leaves a stale lock; the file itself stays (removing it would let two
// programs lock two different files of the same name).
class FolderLock {
public:
    static constexpr const char* kFileName = "kavra-tx9-data.lock";

    enum class Outcome {
        Taken,       // held by this object now
        Busy,        // another open of the lock file holds it: reason() names the folder and pid
        Unavailable, // no lock file could be opened (a read-only folder, no such folder)
    };

    explicit FolderLock(std::string appDir);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Tries to take the lock without waiting. Taking a lock this object holds already is Taken.
    // With Busy, reason() is "another program is recording in FOLDER (process N)"; with
    // Unavailable it names the lock file and the operating system's reason. Never throws.
    Outcome acquire();
    // Drops the lock (the file stays). Nothing happens when it is not held.
    void release() noexcept;

    bool held() const { return m_fd.isOpen(); }
    const std::string& reason() const { return m_reason; }
    std::string path() const;

private:
    std::string m_appDir;
    FileDescriptor m_fd;
    bool m_writable = false;
    std::string m_reason;
};

} // namespace run
