#pragma once
// The printed test report of a run as content: everything its page says, as texts, so that Qt
// lays the page out (test_report_pdf.h) and what it says is tested without Qt. A page holds the
// run's label and date; its set-up as run.json records it (motor, ESC, battery, propeller or
// flywheel, the flywheel and timing settings, the user's notes, port and device, the recording
// program's version); the peak table from the peak columns, each figure exactly as `tx9
// analyse` prints it; the motor's constants and the flywheel check; the warnings and the notes
// of the analysis; the smoothing method and window; and the file the samples were read from with
// its SHA-256, so that a printed sheet can be matched to its data (`sha256sum` prints the same).
// Plain C++.

#include "output/units.h"
#include "output/analysis_output.h"

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace output {

// A report that cannot be made: the message names the file and the reason.
class ReportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A caption and its text ("Motor", "2212 920 Kv").
struct ReportLine {
    std::string caption;
    std::string text;
};

// One row of the report's peak table or of its motor's constants.
struct ReportFigure {
    std::string caption; // "peak power"
    std::string value;   // "456.7 ± 5.0", "-", "not identifiable", or a text
    std::string unit;    // "W"; empty for none, and for a value that is no number
    std::string atRpm;   // the speed the figure peaks at ("8000"), empty where it has none
    bool text = false;   // the value is a text (which estimate, the correction), not a figure
};

struct TestReportPage {
    std::string label;
    std::string date; // when the run was recorded (run.json's start), else the samples file's time
    std::string run;  // the run as it was given
    std::vector<ReportLine> setup;
    std::vector<ReportFigure> peaks; // the report's peak columns, in the table's order
    std::vector<ReportFigure> motor; // the motor's constants, and against its sheet
    std::vector<std::string> checks; // the motor's fit and the flywheel check, in words
    std::vector<std::string> warnings; // "text [code]"
    std::vector<std::string> notes;    // what the reading and the smoothing noticed (a few)
    std::string method;                // the smoothing as applied, and the correction
    std::vector<ReportLine> data;      // the samples file, its size and samples, its SHA-256
    std::string madeBy;                // who made the page and when, as the caller says it
    output::Units units;               // of the torques and powers, in the figures and the curves
};

// The longest a user's text is printed (the page has room for one page of set-up); a longer one
// ends in "…". Notes beyond kReportNotes are counted, not printed (`tx9 analyse` lists them).
inline constexpr std::size_t kReportTextChars = 240;
inline constexpr std::size_t kReportNotesChars = 600;
inline constexpr std::size_t kReportNotesLines = 6;
inline constexpr std::size_t kReportNotes = 6;

// The page of one analysed run. Reads what the page needs beside the analysis: a run folder's
// run.json for the set-up (a run given as a save.csv or a Temp.dat, or whose run.json cannot be
// read, has its set-up said to be not recorded, with the reason), and the whole samples file for
// its SHA-256. Throws ReportError naming the file when the samples file cannot be read.
// Torques and powers in `units`.
TestReportPage testReportPage(const AnalysedRun& run, const std::string& madeBy,
                              const output::Units& units = {});

// `text` cut to at most `chars` characters and `lines` lines (whole UTF-8 characters), ending in
// "…" when anything was cut.
std::string elided(const std::string& text, std::size_t chars, std::size_t lines = 1);

} // namespace output
