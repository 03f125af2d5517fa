/*
 * Turns finished report pages and their analysed runs into one PDF file. writeTestReport() takes
 * the pages and runs in pairs and has drawPage() draw each pair through a single painter into a
 * PDF held in memory; only the finished bytes go to disk. On a page, the texts above and below the
 * curves become HTML and are laid out first, because their measured heights decide how much height
 * the curves get and whether the page has to shrink. The lengths here are in dots at kDotsPerInch
 * unless a name says otherwise, so the writer, the text layout and the curves must keep to that
 * one resolution.
 */
#include "output/test_report_pdf.h"

#include "output/peak_columns.h"

#include <qcustomplot.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <algorithm>
#include <cctype>

namespace output {
namespace {

namespace fs = std::filesystem;

// The page is laid out at the screen's 96 dots an inch, the resolution QCustomPlot lays its axes
// and texts out at, so the curves' texts keep their sizes beside the page's own.
constexpr int kDotsPerInch = 96;
constexpr double kMarginMm = 14.0;
constexpr int kGap = 8;               // between the page's blocks, in dots
// The curves take the height the texts leave over, within these two bounds. Below the lower one
// the whole page is scaled down instead; above the upper one the spare height stays blank under
// the foot.
constexpr int kLeastCurvesHeight = 240;
constexpr int kMostCurvesHeight = 420;
constexpr int kLeastCurvesWidth = 860;
constexpr char kFont[] = "Liberation Sans";
constexpr char kMonoFont[] = "Liberation Mono";
constexpr double kFontPoints = 8.5;

// Escaping comes before the line ends are replaced; the other way round, the inserted <br> tags
// would be escaped too and printed as text.
QString html(const std::string& text) {
    return QString::fromStdString(text).toHtmlEscaped().replace(QLatin1Char('\n'),
                                                                QStringLiteral("<br>"));
}

// With `monoLast` the last line's text is set in the monospaced font; footHtml() uses this for the
// data table, whose last line is the checksum.
QString linesTable(const std::vector<ReportLine>& lines, bool monoLast = false) {
    QString out = QStringLiteral("<table cellspacing=0 cellpadding=1 width=100%>");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const bool mono = monoLast && i + 1 == lines.size();
        // The four texts go in with one arg() call, which replaces the markers in a single pass.
        // In chained calls, a "%2" typed in a caption or a note would be taken for a marker and
        // filled in.
        out += QStringLiteral("<tr><td width=22% valign=top><b>%1</b></td><td>%2%3%4</td></tr>")
                   .arg(html(lines[i].caption),
                        mono ? QStringLiteral("<span style=\"font-family:'%1'\">")
                                   .arg(QLatin1String(kMonoFont))
                             : QString(),
                        html(lines[i].text), mono ? QStringLiteral("</span>") : QString());
    }
    return out + QStringLiteral("</table>");
}

// `captionWidth` is the first column's width in percent of the table.
QString figuresTable(const std::vector<ReportFigure>& figures, int captionWidth) {
    QString out = QStringLiteral("<table cellspacing=0 cellpadding=1 width=100%>");
    for (const ReportFigure& f : figures) {
        // A text value has no unit or speed, so its cell spans the three columns that the value,
        // unit and speed take in the other rows.
        if (f.text) {
            out += QStringLiteral("<tr><td width=%1%>%2</td><td colspan=3>%3</td></tr>")
                       .arg(captionWidth)
                       .arg(html(f.caption), html(f.value));
            continue;
        }
        const QString at =
            f.atRpm.empty() ? QString() : QStringLiteral("at %1 RPM").arg(html(f.atRpm));
        // The width goes in first and the texts follow together in one call, so a percent sign
        // inside a text is never read as a marker.
        out += QStringLiteral("<tr><td width=%1%>%2</td><td align=right>%3</td>"
                              "<td>&nbsp;%4</td><td>%5</td></tr>")
                   .arg(captionWidth)
                   .arg(html(f.caption), html(f.value), html(f.unit), at);
    }
    return out + QStringLiteral("</table>");
}

// The items are escaped but `none` is inserted as it stands, so it must be a fixed text and not
// one a user typed. An empty `none` leaves an empty paragraph.
QString listOf(const std::vector<std::string>& items, const QString& none) {
    if (items.empty())
        return QStringLiteral("<p>%1</p>").arg(none);
    QString out;
    for (const std::string& item : items)
        out += QStringLiteral("<p style=\"margin:0\">%1</p>").arg(html(item));
    return out;
}

QString heading(const char* text) {
    return QStringLiteral("<h3 style=\"margin-top:6px;margin-bottom:2px\">%1</h3>")
        .arg(QLatin1String(text));
}

// Above the curves: who and what, and how the bench was set up.
QString headHtml(const TestReportPage& page) {
    return QStringLiteral("<h1 style=\"margin-bottom:0\">%1</h1><p style=\"margin-top:2px\">"
                          "Test report \u00b7 %2 \u00b7 %3</p>")
               .arg(html(page.label), html(page.date), html(page.run)) +
           heading("Set-up") + linesTable(page.setup);
}

// Below the curves: the figures, what to be wary of, how they were made, and the data.
QString footHtml(const TestReportPage& page) {
    // An outer table puts the peaks (60 % of the width) beside the motor's constants, with an
    // empty 4 % column as the gap between them.
    QString out = QStringLiteral("<table width=100% cellspacing=0 cellpadding=0><tr>"
                                 "<td width=60% valign=top>") +
                  heading("Peaks (95 % intervals)") + figuresTable(page.peaks, 42) +
                  QStringLiteral("</td><td width=4%></td><td valign=top>") +
                  heading("Motor constants (95 % intervals)") + figuresTable(page.motor, 20) +
                  listOf(page.checks, {}) + QStringLiteral("</td></tr></table>");
    out += heading("Warnings") + listOf(page.warnings, QStringLiteral("none"));
    // Without notes the heading goes too, whereas an empty list of warnings is stated as "none".
    if (!page.notes.empty())
        out += heading("Notes of the analysis") + listOf(page.notes, {});
    out += heading("Method and window") + QStringLiteral("<p>%1</p>").arg(html(page.method));
    out += heading("Data") + linesTable(page.data, true);
    out += QStringLiteral("<p style=\"margin-top:6px\"><i>%1</i></p>").arg(html(page.madeBy));
    return out;
}

// A piece of HTML laid out at a fixed width on construction, so that its height is known before
// anything is drawn.
class Block {
public:
    Block(const QString& text, QPaintDevice& device, double width) {
        // The layout measures fonts for the PDF writer, not for the screen; otherwise the height
        // could differ from what is drawn on the page.
        m_document.documentLayout()->setPaintDevice(&device);
        QFont font(QString::fromLatin1(kFont));
        font.setPointSizeF(kFontPoints);
        m_document.setDefaultFont(font);
        // Qt's default margin would indent the text against the curves and count towards the
        // height.
        m_document.setDocumentMargin(0);
        m_document.setHtml(text);
        m_document.setTextWidth(width);
    }
    double height() const { return m_document.size().height(); }
    // Draws the block with its top left at `at`, `scale` times its size.
    void draw(QPainter& painter, QPointF at, double scale = 1.0) {
        painter.save();
        // Moving before scaling keeps `at` in the caller's coordinates, whatever the scale.
        painter.translate(at);
        painter.scale(scale, scale);
        m_document.drawContents(&painter);
        painter.restore();
    }

private:
    QTextDocument m_document;
};

void drawPage(QCPPainter& painter, QPdfWriter& writer, const QRect& area,
              const TestReportPage& page, const plot::Run& run) {
    Block head(headHtml(page), writer, area.width());
    Block foot(footHtml(page), writer, area.width());
    const double room = area.height() - head.height() - foot.height() - 2 * kGap;
    // With 1000 dots of height, a head of 200 and a foot of 400 leave 384 for the curves, and the
    // scale stays 1. A head of 350 and a foot of 600 leave 34, so the curves get 240, 1206 dots
    // are needed and the page is drawn at 0.83. Cutting to a whole number rounds down, so it
    // cannot push the page over its height.
    const int curvesHeight =
        static_cast<int>(std::clamp(room, double(kLeastCurvesHeight), double(kMostCurvesHeight)));
    const double needed = head.height() + foot.height() + curvesHeight + 2 * kGap;
    // A set-up too long for the page is printed smaller rather than onto a second page.
    const double scale = needed > area.height() ? area.height() / needed : 1.0;

    painter.save();
    painter.translate(area.topLeft());
    // Both directions shrink alike, so a reduced page also leaves a strip free at its right.
    painter.scale(scale, scale);
    head.draw(painter, {0, 0});
    double y = head.height() + kGap;

    plot::Options options;
    options.x = run.analysis->pull.empty() ? plot::XAxis::Time : plot::XAxis::Rpm;
    options.torqueUnit = page.units.torque;
    options.powerUnit = page.units.power;
    // The curves are laid out at least as wide as a window shows them, so that the text above
    // them keeps to one line a sentence, and drawn to the page's width.
    const int curvesWidth = std::max(area.width(), kLeastCurvesWidth);
    // On an area 688 dots wide the fit is 688 / 860 = 0.8: curves 400 high are laid out at 860 x
    // 500 and scaled back to 688 x 400.
    const double fit = double(area.width()) / curvesWidth;
    const int laidOutHeight = static_cast<int>(curvesHeight / fit);
    QCustomPlot curves;
    curves.resize(curvesWidth, laidOutHeight);
    plot::draw(curves, std::span<const plot::Run>(&run, 1), options);
    painter.save();
    painter.translate(0, y);
    painter.scale(fit, fit);
    // Each call adds its flag to the modes already set. Without pmNoCaching, QCustomPlot may draw
    // axis labels from cached pixmaps, which would put raster images in the PDF.
    painter.setMode(QCPPainter::pmVectorized);
    painter.setMode(QCPPainter::pmNoCaching);
    curves.toPainter(&painter, curvesWidth, laidOutHeight);
    painter.restore();
    // The height on the page counts here, not the larger one the curves were laid out at, since
    // the painter is back in page units.
    y += curvesHeight + kGap;

    foot.draw(painter, {0, y});
    painter.restore();
}

} // namespace

std::optional<Paper> paperNamed(std::string_view name) {
    std::string lower(name);
    // std::tolower() is undefined for negative values, hence the unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "a4")
        return Paper::A4;
    if (lower == "letter")
        return Paper::Letter;
    return std::nullopt;
}

void writeTestReport(std::span<const TestReportPage> pages, std::span<const plot::Run> runs,
                     Paper paper, const fs::path& file) {
    // The loop below indexes both spans with one counter, so their lengths must agree before it
    // starts.
    if (pages.size() != runs.size() || pages.empty())
        throw ReportError("cannot write the report " + file.string() +
                          ": there is no run to report");
    // The inner scope ends the painter, writer and buffer before the bytes are read. A failure in
    // there throws before the target file is touched.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(kDotsPerInch);
        writer.setPageSize(QPageSize(paper == Paper::A4 ? QPageSize::A4 : QPageSize::Letter));
        writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                              QPageLayout::Millimeter);
        writer.setCreator(QStringLiteral("Kavra TX9 Data"));
        writer.setTitle(pages.size() == 1
                            ? QStringLiteral("Test report: %1").arg(QString::fromStdString(pages[0].label))
                            : QStringLiteral("Test report of %1 runs").arg(pages.size()));
        // The printable area without the margins, at the resolution the painter uses.
        const QRect area = writer.pageLayout().paintRectPixels(kDotsPerInch);
        QCPPainter painter;
        if (!painter.begin(&writer))
            throw ReportError("cannot write the report " + file.string() +
                              ": the PDF could not be started");
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0)
                writer.newPage();
            // The writer already puts the painter's origin at the inner corner of the margins, so
            // only the area's size is passed on; its own top left would add the margins a second
            // time.
            drawPage(painter, writer, QRect(QPoint(0, 0), area.size()), pages[i], runs[i]);
        }
        painter.end();
    }
    QSaveFile out(QString::fromStdString(file.string()));
    // QSaveFile writes to a temporary file that replaces the target on commit(). The checks stop
    // at the first failure, so a short write is never committed.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        throw ReportError("cannot write the report " + file.string() + ": " +
                          out.errorString().toStdString());
}

} // namespace output
