#pragma once

#include <string>

namespace sim {

// The master end of a fresh pseudo-terminal whose slave end is set raw (cfmakeraw: no echo, no
// line editing, no CR/LF mapping, no XON/XOFF), so that every frame byte - 0x0D, 0x11, 0x13
// and 0x00 included - reaches the program that opens the slave unchanged. The slave is closed
// again here; the raw settings stay with the terminal for whoever opens slavePath. The master
// is non-blocking and close-on-exec; the caller owns it.
struct PseudoTerminal {
    int master = -1;
    std::string slavePath;
};

// Throws std::runtime_error with the system's reason when no pseudo-terminal can be made.
PseudoTerminal openRawPseudoTerminal();

} // namespace sim
