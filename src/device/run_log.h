#pragma once

#include "numbers/decimal.h"
#include "numbers/kinds.h"

namespace device {

// One measurement taken by the receive handler: run time (a double, seconds), output voltage
// (V), output current (A) and speed (RPM), the last three exact decimals.
struct RunLogRecord {
    numbers::Real runtime;
    numbers::Decimal voltage;
    numbers::Decimal current;
    numbers::Decimal rpm;
};

// Where the receive handler appends its records: the run log writer of the run files
// implements it. append() may only buffer; flush() hands everything appended so far to the
// operating system, and the handler calls it before every receive event returns, so that a
// killed program loses no record it accepted. Both throw std::runtime_error (with a message
// naming the file and the reason) when the run log is not open or the write fails.
class RunLog {
public:
    virtual ~RunLog() = default;
    virtual void append(const RunLogRecord& record) = 0;
    virtual void flush() = 0;
    // Called by the error paths: closes every run file that is open, so that a later Start or
    // export opens its files afresh. Never throws.
    virtual void closeAll() noexcept = 0;
};

} // namespace device
