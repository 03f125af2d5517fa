#pragma once

#include "sim/simulator.h"

#include <cstdint>
#include <memory>
#include <string>

namespace sim {

// A simulated controller behind a pseudo-terminal: start() opens the pty and streams the
// simulator's bytes to its master in real time on a thread of its own (the controller is a
// separate device; the program's core stays single-threaded). The program opens slavePath() as
// its serial port. stop() (and the destructor) ends the stream and closes the master.
//
// The slave is raw before the program opens it. The controller runs whether or not anybody
// listens; while nobody has the slave open its bytes are dropped, and each time a program opens
// the slave (the operator's Start) the simulated run starts over from rest, so that every run
// the program records holds a whole ramp (see streamLive). The run repeats for as long as the
// stream goes on.
class PtyStream {
public:
    explicit PtyStream(std::uint64_t seed = 1);
    // A stream with its own bench, faults and seed; repeat is switched on.
    explicit PtyStream(const SimulatorParams& params);
    ~PtyStream();
    PtyStream(const PtyStream&) = delete;
    PtyStream& operator=(const PtyStream&) = delete;

    // Throws std::runtime_error with the reason when no pseudo-terminal can be made. Does
    // nothing while the stream is already running.
    void start();
    // Returns within about one 10 ms step; safe to call when not started or already stopped.
    void stop();
    // Empty before start().
    const std::string& slavePath() const;
    // Whether a program held the slave open at the stream's last 10 ms step; false before
    // start() and after stop().
    bool listening() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace sim
