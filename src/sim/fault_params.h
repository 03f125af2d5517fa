#pragma once

namespace sim {

// Faults of a real serial line that the simulated controller can put into its byte stream, for
// testing the receiving side. All off by default. Chances are per frame unless said otherwise.
struct FaultParams {
    // Line noise before a frame: 1 to garbageMaxBytes bytes of any value. The noise never holds
    // the header pair 0xD9 0xAB, so it cannot pass for a frame and no real frame is lost to it.
    double garbageChance = 0.0;
    int garbageMaxBytes = 20;
    // A frame whose end byte is not 250 (the receiver must drop it).
    double badEndChance = 0.0;
    // One to three stray 0xD9 right before a header, or a 0xD9 followed by a foreign byte.
    double strayChance = 0.0;
    // Per 10 ms step: the line goes silent for pauseMinSeconds to pauseMaxSeconds while the
    // controller's clock runs on (the run time jumps when frames come again).
    double pauseChance = 0.0;
    double pauseMinSeconds = 0.2;
    double pauseMaxSeconds = 1.0;
    // After this many seconds of stream (live, since a program last opened the line) the
    // connection drops in the middle of a frame and nothing more is sent (a live stream closes
    // its end of the line). Negative: never.
    double dropAfterSeconds = -1.0;

    // The fault mix that `tx9 sim --garbage` and friends switch on.
    static constexpr double kGarbageChance = 0.2;
    static constexpr double kBadEndChance = 0.02;
    static constexpr double kStrayChance = 0.05;
    static constexpr double kPauseChance = 0.002;
};

} // namespace sim
