#pragma once

#include "sim/simulator.h"

#include <atomic>
#include <string>

namespace sim {

// How a live stream ended.
struct LiveStreamEnd {
    enum class Reason {
        Stopped,           // the stop flag was raised
        TimeUp,            // the given seconds of stream have been sent
        RunOver,           // the simulated run is done (no repeat)
        ConnectionDropped, // the simulator dropped the connection (fault); caller closes fd
        LineFailed         // writing failed; message says why
    };
    Reason reason = Reason::Stopped;
    std::string message;
};

// Sends the simulator's steps to fd in real time, one step every 10 ms of the steady clock.
// fd must be non-blocking. The controller does not wait for a listener: while nobody holds the
// other end of a pseudo-terminal (the master reports a hang-up) the bytes are not written, so
// the program that opens the port later sees the current run and no backlog, and whatever does
// not fit into the line's buffer is dropped. Never blocks for more than one step, so raising
// `stop` ends it within about 10 ms. seconds < 0 means no limit. When the process falls behind
// by more than half a second (a suspended machine), it skips ahead instead of bursting.
LiveStreamEnd streamLive(Simulator& simulator, int fd, const std::atomic<bool>& stop,
                         double seconds);

} // namespace sim
