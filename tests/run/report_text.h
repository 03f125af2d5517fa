#pragma once

#include <string>

namespace runtest {

// The fixed lines of every run report, CR LF included.
inline const std::string kHeader =
    "\"Run Time (sec)\",\"Output Voltage (V)\",\"Output Current (A)\",\"RPM\",\"Torque (mNm)\","
    "\"Horse Power (W)\",\"Input Power (W)\",\"Efficiency (%)\"\r\n";
inline const std::string kFooterHeader =
    "\"Flywheel Radius\",\"Flywheel Weight\",\"ESC Neutral Timing\",\"ESC Full Throttle "
    "Timing\"\r\n";

// The whole report of a run that took one measurement (1.5 s, 12.34 V, 5 A, 100 RPM) on a
// flywheel of 50 mm and 100 g with timings 1500 and 2000.
inline const std::string kOneRecordReport =
    kHeader + "1.5,12.34,5,100,0,0,61.7,0\r\n\r\n" + kFooterHeader + "50,100,\"1500\",\"2000\"\r\n";

} // namespace runtest
