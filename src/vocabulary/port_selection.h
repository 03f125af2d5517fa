#pragma once

#include "vocabulary/port.h"
#include "vocabulary/window.h"

#include <string>

namespace window {

// The port number a list text stands for: the number the text begins with (blanks before it
// skipped, an optional sign), 0 when it begins with no number.
int portNumberOf(const std::string& text);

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
