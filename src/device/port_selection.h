#pragma once

#include "app/window.h"
#include "device/mscomm.h"

namespace device {

// The two lists that set up MSComm1: Combo1 chooses the port number, Combo2 the line settings.
// fillAndApply() runs once at start-up with the port closed; the Click handlers apply every
// later choice (close, write, reopen when the port is open). Nothing here traps errors.
class PortSelection {
public:
    PortSelection(app::Window& window, MSComm& port);

    // Installs the Click handlers as the window's list-click handler.
    void attach();
    // Fills both lists with their fixed entries and applies entry 0 of each.
    void fillAndApply();

    void Combo1_Click();
    void Combo2_Click();

private:
    app::Window& m_window;
    MSComm& m_port;
};

} // namespace device
