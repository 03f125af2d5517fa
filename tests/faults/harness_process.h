#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace faulttest {

// The live harness (live_harness.cpp) as a child process: its standard input and output are
// pipes of ours. Lines it says are collected by waitFor().
class HarnessProcess {
public:
    HarnessProcess(const std::string& portPath, const std::string& appDir) {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0)
            throw std::runtime_error("pipe failed");
        m_pid = ::fork();
        if (m_pid < 0)
            throw std::runtime_error("fork failed");
        if (m_pid == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::execl(TX9_LIVE_HARNESS, TX9_LIVE_HARNESS, "--port", portPath.c_str(), "--app-dir",
                    appDir.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
    ~HarnessProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_in);
        ::close(m_out);
    }

    pid_t pid() const { return m_pid; }

    // Reads what the harness says until `done` holds for a line, or the harness ends, or the
    // overall limit passes (a hung child must not hang the suite). Returns whether it held.
    bool waitFor(const std::function<bool(const std::string&)>& done,
                 std::chrono::seconds limit = std::chrono::seconds(120)) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            for (std::size_t at; (at = m_buffer.find('\n')) != std::string::npos;) {
                std::string line = m_buffer.substr(0, at);
                m_buffer.erase(0, at + 1);
                m_lines.push_back(line);
                if (done(line))
                    return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_out, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(m_out, chunk, sizeof chunk);
            if (n <= 0)
                return false;
            m_buffer.append(chunk, static_cast<std::size_t>(n));
        }
    }

    // Reads whatever the harness has said so far without waiting.
    void drain() {
        waitFor([](const std::string&) { return false; }, std::chrono::seconds(0));
    }

    void say(const std::string& line) {
        const std::string text = line + "\n";
        if (::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw std::runtime_error("cannot talk to the harness");
    }

    void killNow() {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
    int waitExit() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }

    const std::vector<std::string>& lines() const { return m_lines; }

    // The highest N of the "taken N" lines said so far.
    long taken() const {
        long n = 0;
        for (const std::string& line : m_lines)
            if (line.rfind("taken ", 0) == 0)
                n = std::max(n, std::atol(line.c_str() + 6));
        return n;
    }

    // Resident set size of the harness, in KiB, from /proc.
    long residentKiB() const {
        std::ifstream status("/proc/" + std::to_string(m_pid) + "/status");
        std::string key;
        while (status >> key) {
            if (key == "VmRSS:") {
                long kib = 0;
                status >> kib;
                return kib;
            }
            std::getline(status, key);
        }
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    std::string m_buffer;
    std::vector<std::string> m_lines;
};

} // namespace faulttest
