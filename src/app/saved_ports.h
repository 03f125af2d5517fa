#pragma once

#include "device/port_map.h"

#include <set>
#include <string>

class QSettings;

namespace app {

// The port mappings given with `--com N=PATH`, kept for the user between program runs, so an
// operator who started once with `--com 3=/dev/ttyUSB0` can start the program from a menu
// afterwards. Kept in the user's settings (QSettings) under "ports/N"; a port given again
// replaces its saved device, the others stay.
//
// Returns the saved mappings (as kept ones: used while their device exists) with the command
// line's over them, and saves the command line's for the next start; the saved mappings of the
// ports in `forget` (`--com N=`) are taken out first. A saved entry that names no port of the
// list, or no device, is passed over.
device::PortMap portsInUse(const device::PortMap& commandLine, QSettings& saved,
                           const std::set<int>& forget = {});

// The tool tip of a port list entry: the entry and the device its port opens,
// "3 — /dev/serial/by-id/usb-…".
std::string portToolTip(const std::string& entry, const device::PortMap& ports);

} // namespace app
