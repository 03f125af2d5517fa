#pragma once

#include <pty.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace sim {

// True when a serial-port lock file (the UUCP "LCK..name" convention that QSerialPort follows)
// still claims the device at path. A pseudo-terminal's number is free again as soon as its last
// descriptor closes, but the program that had it open may not have taken its lock file away yet
// (QSerialPort closes the device first), or was killed before it could: a port opened on a fresh
// pseudo-terminal of that number then fails with "Permission error while locking the device".
// A lock file whose first line names a process that no longer exists claims nothing: the lock's
// owner takes such a file as stale and over (a machine where many programs were killed has
// hundreds of them).
inline bool serialLockClaims(const std::string& path) {
    std::string name = path.rfind("/dev/", 0) == 0 ? path.substr(5) : path;
    for (char& c : name)
        if (c == '/')
            c = '_';
    for (const char* folder : {"/var/lock", "/run/lock", "/etc/locks", "/var/spool/locks",
                               "/var/spool/uucp", "/tmp"}) {
        const std::string lock = std::string(folder) + "/LCK.." + name;
        if (::access(lock.c_str(), F_OK) != 0)
            continue;
        long pid = 0;
        std::ifstream(lock) >> pid;
        if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
            continue;
        return true;
    }
    return false;
}

// openpty, skipping numbers that a lock file still claims: those are held open while the next
// one is taken (so openpty cannot hand the same number back), then let go. Returns openpty's
// result, with errno set on failure; name receives the slave's path.
inline int openUnclaimedPty(int& master, int& slave, std::string& name) {
    // Killed test programs can leave many stale lock files behind on a busy machine; past this
    // many held descriptors (two per pseudo-terminal) the next number is taken as it comes.
    constexpr std::size_t kMostClaimedDescriptors = 512;
    std::vector<int> claimed;
    int result = 0;
    for (;;) {
        char path[256] = {};
        result = ::openpty(&master, &slave, path, nullptr, nullptr);
        if (result != 0)
            break;
        name = path;
        if (claimed.size() >= kMostClaimedDescriptors || !serialLockClaims(name))
            break;
        claimed.push_back(master);
        claimed.push_back(slave);
    }
    const int error = errno;
    for (int fd : claimed)
        ::close(fd);
    errno = error;
    return result;
}

} // namespace sim
