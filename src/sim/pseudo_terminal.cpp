/*
 * Opens a pseudo-terminal, makes its slave raw and hands back the master with the slave's path.
 */
#include "sim/pseudo_terminal.h"

#include "sim/unclaimed_pty.h"

#include <pty.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace sim {

PseudoTerminal openRawPseudoTerminal() {
    int master = -1;
    int slave = -1;
    std::string name;
    if (openUnclaimedPty(master, slave, name) != 0)
        throw std::runtime_error(std::string("cannot open a pseudo-terminal: ") +
                                 std::strerror(errno));
    termios tio{};
    // cfmakeraw returns nothing, so the comma operator slips it in between reading and writing the
    // settings, and only after a successful read.
    if (::tcgetattr(slave, &tio) != 0 ||
        (::cfmakeraw(&tio), ::tcsetattr(slave, TCSANOW, &tio)) != 0) {
        // Kept before the closes, since either of them may overwrite errno.
        std::string reason = std::strerror(errno);
        ::close(slave);
        ::close(master);
        throw std::runtime_error("cannot set pseudo-terminal " + name +
                                 " raw: " + reason);
    }
    ::close(slave);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    return PseudoTerminal{master, name};
}

} // namespace sim
