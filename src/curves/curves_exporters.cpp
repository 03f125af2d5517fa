/*
 * Writes the window's exports through a table of rows, each with a name, an extension and a writer
 * function. A row is found by file extension, by dialog filter or as the report's own row, and its
 * `write` is then called with the source and the path. The writers hand back failures as text,
 * empty for success: the picture and report writers turn exceptions into it, the CSV writer checks
 * its stream and cleans up after itself.
 */
#include "curves/curves_exporters.h"

#include "curves/run_entry.h"
#include "output/analysis_output.h"
#include "output/test_report_pdf.h"
#include "plot/plot.h"
#include "run/path_in_folder.h"
#include "run/run_archive.h"
#include "version/version.h"

#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>

namespace curves {

namespace fs = std::filesystem;

namespace {

// errno is meaningful only if it was set to 0 just before the operation that failed, which is why
// the writers clear it before each step; an older error would be named otherwise.
std::string systemReason() {
    return errno != 0 ? std::strerror(errno) : "the system gave no reason";
}

// One writer serves the PNG, SVG and PDF rows: plot::save is given nothing but the picture and the
// path.
std::string writePicture(const ExportSource& source, const fs::path& file,
                         const std::atomic<bool>& /*cancel*/) {
    if (source.picture == nullptr)
        return "cannot save the picture " + file.string() + ": there is no picture";
    try {
        plot::save(*source.picture, file);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// One run's whole curves in memory at a time.
std::string writeCurves(const ExportSource& source, const fs::path& file,
                        const std::atomic<bool>& cancel) {
    std::string error;
    {
        errno = 0;
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // Nothing has been written at this point, so this failure returns without the removal at
        // the end.
        if (!out)
            return "cannot write " + file.string() + ": " + systemReason();
        output::writeCurvesCsvHeader(out, source.units);
        for (const ExportRun& run : source.runs) {
            // The flag is looked at once a run, so a run already being written is finished before
            // the export stops.
            if (cancel) {
                error = "the curves were not all written to " + file.string() +
                        ": the window was closed";
                break;
            }
            // Curves the window already holds are shared, not read again. The pointer lives for
            // one turn of the loop, so a run loaded here is let go before the next.
            std::shared_ptr<const analysis::Analysis> whole = run.whole;
            if (!whole) {
                RunEntry entry = loadRun(run.source, run.options, Keep::Whole);
                if (!entry.whole) {
                    error = "cannot write " + file.string() + ": " + entry.problem;
                    break;
                }
                whole = std::move(entry.whole);
            }
            // Loading the run may have left errno set, so it is cleared again before writing.
            errno = 0;
            output::writeCurvesCsvRows(out, {run.source.string(), run.label, whole.get()},
                                       source.units);
            if (!out) {
                error = "cannot write " + file.string() + ": " + systemReason();
                break;
            }
        }
        errno = 0;
        // Closing flushes what is still buffered, so a full disk may show only here. An earlier
        // error is kept, being the first cause.
        out.close();
        if (error.empty() && !out)
            error = "cannot write " + file.string() + ": " + systemReason();
    }
    if (!error.empty()) {
        // The inner block has ended and the stream is closed, since some systems refuse to remove
        // an open file. The error_code form does not throw, so a failed removal cannot hide the
        // reason being returned.
        std::error_code ec;
        fs::remove(file, ec);
    }
    return error;
}

// One page a shown run, drawn on the window's thread (the drawing module's plot is a widget).
std::string writeReport(const ExportSource& source, const fs::path& file,
                        const std::atomic<bool>& /*cancel*/) {
    if (source.runs.empty())
        return "cannot write the report " + file.string() + ": no run is shown";
    const std::string madeBy = std::string("Made by kavra-tx9-curves ") + version::kProject +
                               " on " + run::isoLocalTime(std::chrono::system_clock::now());
    try {
        std::vector<output::TestReportPage> pages;
        std::vector<plot::Run> runs;
        // Pages and runs are filled in step, so the same index means the same run in both. They
        // hold plain pointers into `source`, which outlives the writing.
        for (const ExportRun& run : source.runs) {
            pages.push_back(output::testReportPage(
                {run.source.string(), run.label, run.shown.get()}, madeBy, source.units));
            runs.push_back({run.label, run.shown.get()});
        }
        output::writeTestReport(pages, runs, output::Paper::A4, file);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The PNG row gives "PNG picture (*.png)". exporterOfFilter() compares against this same text, so
// the dialog's filters have to be made here too.
QString filterOf(const Exporter& e) {
    return QStringLiteral("%1 (*%2)").arg(QString::fromLatin1(e.name),
                                          QString::fromLatin1(e.extension));
}

} // namespace

const std::vector<Exporter>& exporters() {
    // The order matters: exporterFor() takes the first match, so the picture's PDF row must stay
    // ahead of the test report. The table is static, so pointers to its rows stay valid.
    static const std::vector<Exporter> table = {
        {"PNG picture", ".png", "cannot save the picture", false, writePicture},
        {"SVG picture", ".svg", "cannot save the picture", false, writePicture},
        {"PDF", ".pdf", "cannot save the picture", false, writePicture},
        {"Curves as CSV", ".csv", "cannot write the curves", true, writeCurves},
        {"Test report", ".pdf", "cannot write the report", false, writeReport},
    };
    return table;
}

const Exporter* exporterFor(const fs::path& file) {
    const std::string ext = run::lowerCaseExtension(file);
    for (const Exporter& e : exporters())
        if (ext == e.extension)
            return &e;
    return nullptr;
}

const Exporter* exporterOfFilter(const QString& filter) {
    for (const Exporter& e : exporters())
        if (filter == filterOf(e))
            return &e;
    return nullptr;
}

const Exporter& reportExporter() {
    const auto& table = exporters();
    // Found by its writer, as its extension is shared with another row. The result is dereferenced
    // unchecked, so the table must keep a row with writeReport.
    return *std::find_if(table.begin(), table.end(),
                         [](const Exporter& e) { return e.write == writeReport; });
}

QString exportFilter() {
    QStringList filters;
    for (const Exporter& e : exporters())
        filters << filterOf(e);
    return filters.join(QStringLiteral(";;"));
}

QString exportFilter(const Exporter& exporter) {
    return filterOf(exporter);
}

std::string exportExtensions() {
    std::vector<std::string> seen;
    std::string out;
    for (const Exporter& e : exporters()) {
        // `seen` holds strings, so the texts are compared and not the addresses of the literals;
        // the report's ".pdf" is skipped as the second one.
        if (std::find(seen.begin(), seen.end(), e.extension) != seen.end())
            continue;
        seen.emplace_back(e.extension);
        out += (out.empty() ? "" : ", ") + std::string(e.extension);
    }
    return out;
}

} // namespace curves
