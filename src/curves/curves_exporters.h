#pragma once
// What the curves window exports, as rows of one table: the picture as shown (PNG, SVG, PDF),
// the shown runs' curves (CSV, every sample of each) and the printed test report of the shown
// runs (PDF, one page a run). Each row has its name and file filter (the file dialog's filter is
// made from the table), the words its failures start with, whether it is written on a worker
// thread, and its writer. A new kind of export is one more row.

#include "analysis/analysis.h"
#include "output/units.h"

#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QCustomPlot;

namespace curves {

// A shown run as the curves CSV writes it: its whole curves when the window holds them (the
// time axis), else the run read again from `source` with `options`. `shown` is the analysis as
// drawn (the pull's curves against RPM), which the test report prints.
struct ExportRun {
    std::filesystem::path source;
    std::string label;
    analysis::Options options;
    std::shared_ptr<const analysis::Analysis> whole;
    std::shared_ptr<const analysis::Analysis> shown;
};

// What an export is made from. `picture` is used on the window's thread only; the curves are
// written in `units`, as the window shows them.
struct ExportSource {
    QCustomPlot* picture = nullptr;
    std::vector<ExportRun> runs;
    output::Units units;
};

struct Exporter {
    const char* name;      // "PNG picture"
    const char* extension; // ".png", lower case
    const char* failure;   // "cannot save the picture"
    bool onWorker;         // reads runs again: written off the window's thread
    // Writes `file`; returns empty when written, else the reason, naming the file (and no file is
    // left). `cancel` asks a long write to stop.
    std::string (*write)(const ExportSource& source, const std::filesystem::path& file,
                         const std::atomic<bool>& cancel);
};

const std::vector<Exporter>& exporters();
// The row for the file's extension (any letter case): the first that writes it (a .pdf is the
// picture; the test report is chosen by its row); null when none writes it.
const Exporter* exporterFor(const std::filesystem::path& file);
// The row of a file dialog's filter as exportFilter() gives it ("Test report (*.pdf)"); null for
// another text.
const Exporter* exporterOfFilter(const QString& filter);
// The test report's row.
const Exporter& reportExporter();
// "PNG picture (*.png);;SVG picture (*.svg);;..." for a file dialog: every row, or one.
QString exportFilter();
QString exportFilter(const Exporter& exporter);
// The extensions the rows write, each once: ".png, .svg, .pdf, .csv".
std::string exportExtensions();

} // namespace curves
