#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

// A simulated controller behind a pseudo-terminal: start() opens the pty and streams the
// simulator's bytes to its master in real time on a thread of its own (the controller is a
// separate device; the program's core stays single-threaded). The program opens slavePath() as
// its serial port. stop() (and the destructor) ends the stream and closes the master.
class PtyStream {
public:
    explicit PtyStream(std::uint64_t seed = 1);
    ~PtyStream();
    PtyStream(const PtyStream&) = delete;
    PtyStream& operator=(const PtyStream&) = delete;

    // Throws std::runtime_error with the reason when no pseudo-terminal can be made.
    void start();
    void stop();
    const std::string& slavePath() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sim
