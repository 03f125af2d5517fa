#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

namespace faulttest {

// The outcome of a scenario run on a scratch file system in a child process.
struct ScratchResult {
    bool mounted = false; // false: this machine lets no test mount a file system
    std::string failure;  // empty when the scenario passed
};

// Runs `scenario` in a child process with a small tmpfs of `bytes` mounted at a fresh folder
// (read-only when asked), in a mount namespace of its own so that nothing outside the child
// sees it. As root the namespace is made directly; otherwise through a user namespace. The
// scenario returns "" when it passed, or what went wrong.
inline ScratchResult
onScratchFileSystem(std::size_t bytes, bool readOnly,
                    const std::function<std::string(const std::string&)>& scenario) {
    namespace fs = std::filesystem;
    const fs::path folder =
        fs::temp_directory_path() / ("tx9-scratch-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    int report[2];
    if (::pipe(report) != 0)
        return {true, "pipe failed"};

    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        auto finish = [&](int code, const std::string& text) {
            (void)!::write(report[1], text.data(), text.size());
            ::_exit(code);
        };
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWNS) != 0) {
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
                finish(77, "no mount namespace");
            std::ofstream("/proc/self/setgroups") << "deny";
            std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
            std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
        }
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            finish(77, "cannot make mounts private");
        const std::string options = "size=" + std::to_string(bytes);
        if (::mount("tx9scratch", folder.c_str(), "tmpfs", 0, options.c_str()) != 0)
            finish(77, "cannot mount tmpfs");
        if (readOnly &&
            ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
            finish(77, "cannot make tmpfs read-only");
        const std::string failure = scenario(folder.string());
        finish(failure.empty() ? 0 : 1, failure);
    }
    ::close(report[1]);
    std::string text;
    char buffer[1024];
    for (ssize_t n; (n = ::read(report[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(report[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    fs::remove_all(folder);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 77)
        return {false, text};
    if (!WIFEXITED(status))
        return {true, "the scenario crashed (signal " + std::to_string(WTERMSIG(status)) + ")"};
    return {true, WEXITSTATUS(status) == 0 ? "" : text};
}

} // namespace faulttest
