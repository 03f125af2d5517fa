#pragma once
// The printed test report as a PDF: one page a run, laid out with Qt's own document and PDF
// classes (QPdfWriter, QPainter, QTextDocument). The page's texts come from test_report.h; its
// curves (torque, output power and efficiency against RPM, against time for a run without a
// pull) are drawn by the drawing module straight into the page as vector graphics, so they print
// sharp at any size and their axis texts are text. Every text a user typed is printed as plain
// text, never read as markup.

#include "output/test_report.h"
#include "plot/plot.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace output {

enum class Paper { A4, Letter };

// "a4" or "letter" (any letter case); nothing for another name.
std::optional<Paper> paperNamed(std::string_view name);

// Writes the pages to `file`, page i drawing the curves of runs[i] (the two spans are as long as
// each other). Each page fits its paper: the curves give up height to a long set-up, and what
// still does not fit is printed smaller. The file is written whole or not at all (a file that was
// there stays as it was). Needs a QApplication; no display (QT_QPA_PLATFORM=offscreen). Throws
// ReportError naming the file and the reason.
void writeTestReport(std::span<const TestReportPage> pages, std::span<const plot::Run> runs,
                     Paper paper, const std::filesystem::path& file);

} // namespace output
