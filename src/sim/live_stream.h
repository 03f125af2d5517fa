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
// other end of a pseudo-terminal (the master reports a hang-up) the bytes are not written, and
// whatever does not fit into the line's buffer is dropped.
//
// A program that opens the line gets a whole run: when a listener arrives on a line that had
// none, the simulated run starts over from rest with the run time at 0, so a Start pressed at
// any moment records the speed rising from standstill rather than a flywheel already at full
// speed or coasting down. Bytes still queued on the line when a listener goes away are
// discarded (a pseudo-terminal keeps them for the next one that opens it), so the next run
// begins with its own first frame. A line that never reports a hang-up (a serial device, a
// FIFO) counts as listened to from the first step on. When `listening` is given, it follows
// whether somebody holds the line, as of the last step.
//
// Never blocks for more than one step, so raising `stop` ends it within about 10 ms. seconds <
// 0 means no limit. When the process falls behind by more than half a second (a suspended
// machine), it skips ahead instead of bursting.
LiveStreamEnd streamLive(Simulator& simulator, int fd, const std::atomic<bool>& stop,
                         double seconds, std::atomic<bool>* listening = nullptr);

} // namespace sim
