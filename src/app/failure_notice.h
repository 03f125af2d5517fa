#pragma once

#include "run/run_station.h"

#include <cstddef>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace app {

// Where the operator meets the reason of a failed run. The window keeps showing the system's
// "Error!" alone; a program started from a menu has no standard error to read, so the reasons
// go besides to the status label's tool tip until the next Start, and to the failure log
// `kavra-tx9-data.log` of the application folder, which keeps the last ones; except for a Start
// that an observer refused before anything was touched (RunEnd::refused), which touches no file.
//
// It is the station's first observer, before the folder's lock: a Start that the lock refuses
// is a failure with a reason too.
class FailureNotice final : public run::RunObserver {
public:
    static constexpr const char* kLogName = "kavra-tx9-data.log";
    // Past this size the log is cut to its newest lines, about half of it.
    static constexpr std::size_t kLogLimit = 64 * 1024;

    // show: puts a text on the status label's tool tip ("" takes it away). now: the time of a
    // failure, for its log lines.
    FailureNotice(const std::string& appDir, std::function<void(const std::string&)> show,
                  std::function<std::time_t()> now = [] { return std::time(nullptr); });

    void beforeStart(const run::RunStation& station) override;
    void runEnded(const run::RunStation& station, const run::RunEnd& end) override;

    const std::string& logPath() const { return m_logPath; }

    // Appends text to the file at path, then, when the file has grown past limit, keeps only its
    // newest whole lines within half the limit. Throws std::runtime_error naming the file when
    // it cannot be written.
    static void appendBounded(const std::string& path, const std::string& text,
                              std::size_t limit);

private:
    std::string m_logPath;
    std::function<void(const std::string&)> m_show;
    std::function<std::time_t()> m_now;
};

// One log line per reason: the local time with its offset, the port with its device and line
// settings (what is known of them), the reason.
// "2026-12-23T20:31:05+01:00 port 3 (/dev/ttyUSB0, 115200,N,8,1): cannot open ..."
std::string failureLogLines(std::time_t when, const run::RunEnd& end);

} // namespace app
