#pragma once

#include "device/run_log.h"
#include "run/item.h"
#include "run/path_in_folder.h"
#include "run/run_file_error.h"
#include "run/run_file_reader.h"
#include "run/run_file_writer.h"

#include <string>

namespace run {

inline constexpr const char* kRunLogName = "Temp.dat";
inline constexpr const char* kRunReportName = "save.csv";

// The three numbered run files of an application folder, through which a run is recorded:
//
//   10  run log writer     Temp.dat  output  opened by Start, closed by Stop before the export
//   11  run report writer  save.csv  output  opened by the export, closed at its end, first
//   12  run log reader     Temp.dat  input   opened by the export, closed at its end, after 11
//
// The run log writer and the run log reader are never open at the same time. As the run log of
// the receive handler, the set appends to file 10 and flushes it; closeAll() is the error paths'
// close of every run file that is open.
class RunFiles final : public device::RunLog {
public:
    // appDir is the application folder; an empty one means the current folder.
    explicit RunFiles(std::string appDir);
    RunFiles(const RunFiles&) = delete;
    RunFiles& operator=(const RunFiles&) = delete;

    const std::string& appDir() const { return m_appDir; }
    // pathInFolder() of the application folder.
    std::string pathOf(const std::string& name) const { return pathInFolder(m_appDir, name); }

    RunLogWriter& runLogWriter() { return m_runLogWriter; }
    RunReportWriter& runReportWriter() { return m_runReportWriter; }
    RunFileReader& runLogReader() { return m_runLogReader; }
    const RunLogWriter& runLogWriter() const { return m_runLogWriter; }
    const RunReportWriter& runReportWriter() const { return m_runReportWriter; }
    const RunFileReader& runLogReader() const { return m_runLogReader; }

    // device::RunLog: records go to file 10.
    void append(const device::RunLogRecord& record) override;
    void flush() override;
    // Files 10 and 11 hand over what they can; every open run file is closed. Never throws.
    void closeAll() noexcept override;

private:
    std::string m_appDir;
    RunLogWriter m_runLogWriter;
    RunReportWriter m_runReportWriter;
    RunFileReader m_runLogReader;
};

} // namespace run
