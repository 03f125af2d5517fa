#include "curves/peak_table_view.h"

#include <QHeaderView>

namespace curves {

PeakTableView::PeakTableView(QWidget* parent) : QTableWidget(parent) {
    setObjectName(QStringLiteral("peaks"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setMaximumHeight(170);
    verticalHeader()->setVisible(false);
}

void PeakTableView::show(const std::vector<plot::Run>& runs, const plot::Options& o) {
    const ShownNumbers& n = m_number;
    std::vector<const plot::PeakColumn*> columns;
    QStringList headers = {QStringLiteral("Run")};
    for (const plot::PeakColumn& column : plot::peakColumns())
        if ((column.places & plot::kInWindow) != 0) {
            columns.push_back(&column);
            headers << plot::peakHeading(column, o);
        }
    // clear() leaves the spans: a spread row's span would swallow the cells of a later run.
    clear();
    clearSpans();
    setColumnCount(static_cast<int>(headers.size()));
    setHorizontalHeaderLabels(headers);
    const int spreadRow = runs.size() >= 2 ? 1 : 0;
    setRowCount(static_cast<int>(runs.size()) + spreadRow);
    std::vector<analysis::Peaks> peaksOnly;
    int powerColumn = 1;
    for (std::size_t c = 0; c < columns.size(); ++c)
        if (columns[c]->quantity == plot::Quantity::Power) {
            powerColumn = static_cast<int>(c) + 1;
            break;
        }
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const analysis::Analysis& a = *runs[r].analysis;
        if (analysis::hasMainPull(a))
            peaksOnly.push_back(a.peaks);
        auto* name = new QTableWidgetItem(QString::fromStdString(runs[r].label));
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
        const int pd = o.powerUnit == plot::PowerUnit::Horsepower ? 3 : 1;
        const analysis::Spread s = analysis::peakPowerSpread(peaksOnly);
        const int row = static_cast<int>(runs.size());
        setItem(row, 0, new QTableWidgetItem(QStringLiteral("Spread of peak power")));
        setItem(row, powerColumn,
                new QTableWidgetItem(QStringLiteral("%1 to %2 (mean %3, CV %4 %)")
                                         .arg(n(plot::powerIn(o.powerUnit, s.minW), pd),
                                              n(plot::powerIn(o.powerUnit, s.maxW), pd),
                                              n(plot::powerIn(o.powerUnit, s.meanW), pd),
                                              n(s.cvPct, 2))));
        setSpan(row, powerColumn, 1, static_cast<int>(headers.size()) - powerColumn);
    }
}

} // namespace curves
