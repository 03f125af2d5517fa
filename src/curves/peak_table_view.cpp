/*
 * Fills a read-only table with one row of peak figures for each run it is given and, from two runs
 * on, a closing row that sums up their peak power. Each call to show() rebuilds the table from
 * nothing: the chosen columns fix the headings, the runs fill the cells, and the group statistics
 * fill the last row. Every run passed in must carry an analysis, as it is dereferenced without a
 * check.
 */
#include "curves/peak_table_view.h"

#include "analysis/run_groups.h"

#include <QHeaderView>

#include <algorithm>
#include <cmath>
#include <limits>

namespace curves {

PeakTableView::PeakTableView(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("peaks"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMaximumHeight(170);
    verticalHeader()->setVisible(false);
}

void PeakTableView::show(const std::vector<plot::Run>& runs, const plot::Options& o) {
    const ShownNumbers& n = m_number;
    std::vector<const output::PeakColumn*> columns;
    QStringList headers = {QStringLiteral("Run")};
    // The headings and the column pointers grow together, so columns[c] belongs to table column c
    // + 1; column 0 holds the run's name.
    for (const output::PeakColumn& column : output::peakColumns())
        if ((column.places & output::kInWindow) != 0) {
            columns.push_back(&column);
            headers << plot::peakHeading(column, o);
        }
    // clear() leaves the spans: a spread row's span would swallow the cells of a later run.
    clear();
    clearSpans();
    setColumnCount(static_cast<int>(headers.size()));
    setHorizontalHeaderLabels(headers);
    // The row is reserved by the number of runs, not of main pulls: three runs give four rows, one
    // run gives one. It stays blank when no run has a main pull.
    const int spreadRow = runs.size() >= 2 ? 1 : 0;
    setRowCount(static_cast<int>(runs.size()) + spreadRow);
    std::vector<analysis::Peaks> peaksOnly;
    // The spread text starts under the power heading, or in the first figure column when power is
    // not among those shown.
    int powerColumn = 1;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c]->quantity == output::Quantity::Power) {
            powerColumn = static_cast<int>(c) + 1;
            break;
        }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const analysis::Analysis& a = *runs[r].analysis;
        // Only whether this list is empty matters later: it tells that at least one run has a main
        // pull to take a spread from.
        if (analysis::hasMainPull(a))
            peaksOnly.push_back(a.peaks);
        auto* name = new QTableWidgetItem(QString::fromStdString(runs[r].label));
        // A negative colour means none was assigned, and the row number stands in: colour -1 in
        // row 2 gives colour 2, while colour 4 keeps 4 in any row.
        name->setForeground(plot::runColour(
            static_cast<std::size_t>(runs[r].colour >= 0 ? runs[r].colour : static_cast<int>(r))));
        setItem(static_cast<int>(r), 0, name);
        for (std::size_t c = 0; c < columns.size(); ++c)
            setItem(static_cast<int>(r), static_cast<int>(c) + 1,
                    new QTableWidgetItem(n.localised(plot::peakCellText(*columns[c], a, o))));
    }
    resizeColumnsToContents();
    horizontalHeader()->setStretchLastSection(true);
    if (spreadRow && !peaksOnly.empty()) {
        // The shown runs as one group: its peak power on the basis every run allows (the
        // flywheel's for a group mixing corrected and uncorrected runs, and said so).
        std::vector<analysis::GroupRun> group;
        for (const plot::Run& run : runs)
            group.push_back({run.label, run.analysis});
        const analysis::GroupStats g = analysis::groupStats(group);
        const analysis::SampleSummary& power = g[analysis::Figure::PeakPower].summary;
        // Starting from the infinities lets the first power set both ends. The check on peaksOnly
        // ensures that at least one run gets that far.
        double lowest = std::numeric_limits<double>::infinity();
        double highest = -lowest;
        for (const plot::Run& run : runs)
            if (analysis::hasMainPull(*run.analysis)) {
                // The range must rest on the same basis as the group's mean, or corrected and
                // uncorrected watts would stand side by side in one sentence.
                const double w = g.basis == analysis::PeakBasis::Corrected
                                     ? run.analysis->peaks.powerW
                                     : run.analysis->uncorrectedPeaks.powerW;
                lowest = std::min(lowest, w);
                highest = std::max(highest, w);
            }
        const int pd = output::decimalsIn(o.units(), output::Quantity::Power, 1);
        const auto watts = [&](double w) { return n(plot::powerIn(o.powerUnit, w), pd); };
        const int row = static_cast<int>(runs.size());
        setItem(row, 0, new QTableWidgetItem(QStringLiteral("Spread of peak power")));
        // The deviation and the interval can be non-finite, and a dash is shown in their place.
        // The powers are converted to the picture's unit only here, after all the arithmetic in
        // watts.
        setItem(row, powerColumn,
                new QTableWidgetItem(
                    QStringLiteral("%1 to %2, mean %3 \u00b1 %4 (2\u03c3), the mean's 95 % "
                                   "interval \u00b1 %5 \u00b7 %6")
                        .arg(watts(lowest), watts(highest), watts(power.mean),
                             std::isfinite(power.sd) ? watts(2 * power.sd) : QStringLiteral("-"),
                             std::isfinite(power.u95) ? watts(power.u95) : QStringLiteral("-"),
                             QString::fromStdString(analysis::correctionText(g)))));
        // The long sentence runs over the columns to the right: with 8 headings and power in
        // column 3 it spans 5 cells.
        setSpan(row, powerColumn, 1, static_cast<int>(headers.size()) - powerColumn);
    }
}

} // namespace curves
