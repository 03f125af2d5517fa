#pragma once

#include "window/port.h"
#include "window/window.h"

namespace window {

// The two lists that set up MSComm1: Combo1 chooses the port number, Combo2 the line settings.
// A window behaviour, so it lives with the window and sees the port only through window::Port.
// fillAndApply() runs once at start-up with the port closed; the Click handlers apply every
// later choice (close, write, reopen when the port is open). Nothing here traps errors.
class PortSelection {
public:
    PortSelection(Window& window, Port& port);

    // Installs the Click handlers as the window's list-click handler.
    void attach();
    // Fills both lists with their fixed entries and applies entry 0 of each.
    void fillAndApply();

    void Combo1_Click();
    void Combo2_Click();

private:
    Window& m_window;
    Port& m_port;
};

} // namespace window
