#pragma once

#include "run/run_files.h"
#include "vocabulary/window.h"

#include <string>

namespace run {

// The run report: reads the run log back record by record and writes save.csv with, for every
// record, the four measured values, the torque on the flywheel, the output power, the input
// power and the efficiency, then the flywheel and timing values of the window (Text1(4) to
// Text1(7)).
//
// It opens run file 11, the run report writer, on the report and run file 12, the run log reader,
// on the run log. Called by the Stop branch of run control once the run log writer (file 10) is
// closed, and by the command-line export, which names its own files (logName and reportName are
// joined to the application folder of `files`; an absolute path stands as it is).
//
// Order of failure, which decides what the operator is left with: the radius and the weight are
// read (with the window's decimal separator) before any file is opened, so a field that is not a
// number leaves the previous report untouched; after that the report is emptied, and a missing
// run log, an incomplete last record or a computation without a result (a speed rise with a time
// step of 0) ends the export with the rows written so far. Every failure is thrown (RunFileError,
// numbers::NumberError) with a message naming the field, the file or the record; the files that
// were open stay open for the caller's error path to close. On success both files are closed,
// the report first.
void exportReport(const window::Window& window, RunFiles& files,
                  const std::string& logName = kRunLogName,
                  const std::string& reportName = kRunReportName);

} // namespace run
