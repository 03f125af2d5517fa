#include "curves/curves_exporters.h"

#include "curves/run_entry.h"
#include "output/analysis_output.h"
#include "plot/plot.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fstream>

namespace curves {

namespace fs = std::filesystem;

namespace {

std::string systemReason() {
    return errno != 0 ? std::strerror(errno) : "the system gave no reason";
}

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
        if (!out)
            return "cannot write " + file.string() + ": " + systemReason();
        plot::writeCurvesCsvHeader(out);
        for (const ExportRun& run : source.runs) {
            if (cancel) {
                error = "the curves were not all written to " + file.string() +
                        ": the window was closed";
                break;
            }
            std::shared_ptr<const analysis::Analysis> whole = run.whole;
            if (!whole) {
                RunEntry entry = loadRun(run.source, run.options, Keep::Whole);
                if (!entry.whole) {
                    error = "cannot write " + file.string() + ": " + entry.problem;
                    break;
                }
                whole = std::move(entry.whole);
            }
            errno = 0;
            plot::writeCurvesCsvRows(out, {run.source.string(), run.label, whole.get()});
            if (!out) {
                error = "cannot write " + file.string() + ": " + systemReason();
                break;
            }
        }
        errno = 0;
        out.close();
        if (error.empty() && !out)
            error = "cannot write " + file.string() + ": " + systemReason();
    }
    if (!error.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return error;
}

} // namespace

const std::vector<Exporter>& exporters() {
    static const std::vector<Exporter> table = {
        {"PNG picture", ".png", "cannot save the picture", false, writePicture},
        {"SVG picture", ".svg", "cannot save the picture", false, writePicture},
        {"PDF", ".pdf", "cannot save the picture", false, writePicture},
        {"Curves as CSV", ".csv", "cannot write the curves", true, writeCurves},
    };
    return table;
}

const Exporter* exporterFor(const fs::path& file) {
    std::string ext = file.extension().string();
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Exporter& e : exporters())
        if (ext == e.extension)
            return &e;
    return nullptr;
}

QString exportFilter() {
    QStringList filters;
    for (const Exporter& e : exporters())
        filters << QStringLiteral("%1 (*%2)")
                       .arg(QString::fromLatin1(e.name), QString::fromLatin1(e.extension));
    return filters.join(QStringLiteral(";;"));
}

} // namespace curves
