/*
 * Passes run-log records and flushes on to the log writer; closeAll() closes both writers quietly
 * and then the reader, without throwing.
 */
#include "run/run_files.h"

namespace run {

RunFiles::RunFiles(std::string appDir)
    : m_appDir(std::move(appDir)), m_runLogReader("run log reader (file 12)") {}

void RunFiles::append(const device::RunLogRecord& record) {
    m_runLogWriter.append(record);
}

void RunFiles::flush() {
    m_runLogWriter.flush();
}

void RunFiles::closeAll() noexcept {
    m_runLogWriter.closeQuietly();
    m_runReportWriter.closeQuietly();
    m_runLogReader.close();
}

} // namespace run
