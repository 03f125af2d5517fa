#pragma once

#include "device/mscomm.h"
#include "device/run_log.h"
#include "vocabulary/window.h"

#include <ostream>
#include <string>
#include <vector>

namespace device {

// The one error path of a run, taken by run control and by the receive handler alike, so that
// whatever failed, the operator is left in the same startable state and no reason is lost:
//
//   1. every reason goes to `errors`, one line each, as "<who>: <reason>" (line ends inside a
//      reason become blanks);
//   2. the window shows the run as over with "Error!" (lists enabled, Command1 "Start"; the
//      fields blanked or kept as `fields` says);
//   3. the port is closed if it is open;
//   4. every run file that is open is closed (run files left open would make every later Start
//      or export fail until a restart).
//
// A step that fails does not stop the ones after it: its reason is written and kept as well.
// Returns every reason, the given ones first, then those that arose on the way. Never throws.
std::vector<std::string> runErrorPath(window::Window& window, MSComm& port, RunLog& runLog,
                                      std::ostream& errors, const char* who,
                                      std::vector<std::string> reasons,
                                      window::FieldsAfterRun fields) noexcept;

// The text as one line of the error stream: every CR and LF becomes a blank.
std::string oneLine(std::string text);

} // namespace device
