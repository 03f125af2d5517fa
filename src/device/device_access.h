#pragma once

#include <string>

namespace device {

// What to do when the user may not open the serial device at path: serial devices belong to a
// group (dialout on Debian and Ubuntu) whose members alone may read and write them, so the fix
// is to join it. Empty when the device's permissions let this user read and write it, or when
// there is no such device (then the reason is another one).
std::string deviceAccessFix(const std::string& path);

} // namespace device
