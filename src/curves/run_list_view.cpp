/*
 * Turns the document's slots into tree rows and the user's clicks back into calls on the document.
 * Each row carries its slot's key as hidden data, and itemOf and slotOf translate between the two
 * by searching for that key, so rows may be sorted or rebuilt freely. rebuild makes bare rows and
 * then has showSlot fill them in. Writing to a row fires the same Qt signals as a click, so
 * m_building is set around those writes to keep them from reaching the document as user input.
 */
#include "curves/run_list_view.h"

#include "output/peak_columns.h"

#include <QHeaderView>
#include <QKeyEvent>

#include <cmath>
#include <limits>

namespace curves {

namespace {

// The constructor appends its headings in this order, and kColumns is their count, so a new column
// needs a number here and its heading in the matching place.
constexpr int kColumnTime = 0, kColumnLabel = 1, kColumnPeak = 2, kColumnKv = 3,
              kColumnResistance = 4, kColumnNoLoad = 5, kColumnTags = 6, kColumns = 7;
// Held on the time column and apart from its text; the empty string stands for the live run.
constexpr int kKeyRole = Qt::UserRole + 1;
// What a column sorts by: a number (NaN for none) or a text.
constexpr int kSortRole = Qt::UserRole + 2;

// The motor constants' columns, each from its row of the peak-columns table.
struct ConstantColumn {
    int column;
    const char* key;
};
constexpr ConstantColumn kConstantColumns[] = {{kColumnKv, "kv_rpm_per_V"},
                                               {kColumnResistance, "resistance_ohm"},
                                               {kColumnNoLoad, "no_load_current_A"}};

// A unit that is an empty text leaves the caption alone; otherwise a caption "Resistance" with
// unit "ohm" would read "Resistance (ohm)".
QString headingOf(const char* key) {
    const output::PeakColumn& c = output::peakColumn(key);
    return *c.unit == '\0' ? QString::fromUtf8(c.caption)
                           : QStringLiteral("%1 (%2)").arg(QString::fromUtf8(c.caption),
                                                            QString::fromUtf8(c.unit));
}

// A row that sorts by kSortRole: numbers by value with the runs without one after them in
// either order, texts by text; the live run before every kept one, newest first.
class RunItem : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem& other) const override {
        // An item outside a tree has no sort column, so the first one is compared.
        const int column = treeWidget() != nullptr ? treeWidget()->sortColumn() : 0;
        const QVariant a = data(column, kSortRole), b = other.data(column, kSortRole);
        if (a.typeId() == QMetaType::Double && b.typeId() == QMetaType::Double) {
            const double x = a.toDouble(), y = b.toDouble();
            const bool descending = treeWidget() != nullptr &&
                                    treeWidget()->header()->sortIndicatorOrder() == Qt::DescendingOrder;
            // Qt sorts descending by swapping the operands, so a missing number must count as the
            // largest when ascending and the smallest when descending to end up last both times.
            // Ascending, 5 < NaN is true; descending, NaN < 5 is true; either way 5 comes first.
            // Two NaN are never less than each other, which keeps the ordering consistent for the
            // sort.
            if (std::isnan(x) || std::isnan(y))
                return std::isnan(x) == descending && !(std::isnan(x) && std::isnan(y));
            return x < y;
        }
        // Labels and tags were stored in lower case by showSlot, so case does not affect their
        // order.
        return a.toString() < b.toString();
    }
};

} // namespace

RunListView::RunListView(RunsDocument& document, std::function<QString(const RunSlot&)> peakText,
                         QWidget* parent)
    : QTreeWidget(parent), m_document(document), m_peakText(std::move(peakText)) {
    setObjectName(QStringLiteral("runs"));
    setColumnCount(kColumns);
    QStringList headings{QStringLiteral("Time"), QStringLiteral("Label"),
                         QStringLiteral("Peak output power")};
    for (const ConstantColumn& c : kConstantColumns)
        headings << headingOf(c.key);
    headings << QStringLiteral("Tags");
    setHeaderLabels(headings);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAccessibleName(QStringLiteral("Runs"));
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    setSortingEnabled(true);
    sortByColumn(kColumnTime, Qt::DescendingOrder);
    // itemChanged fires for every text, colour or sort value written, not just for the check box,
    // which lives in the time column.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_building || column != kColumnTime)
            return;
        if (const RunSlot* s = slotOf(item))
            m_document.setChecked(*s, item->checkState(kColumnTime) == Qt::Checked);
    });
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!m_building)
            m_document.setCurrent(slotOf(item));
    });
    // The slot is looked up when the timer fires, since the live run may have become a kept run
    // during the wait.
    m_liveRowLater.setSingleShot(true);
    connect(&m_liveRowLater, &QTimer::timeout, this, [this] {
        if (const RunSlot* live = m_document.liveSlot())
            showSlot(*live);
    });
}

const RunSlot* RunListView::slotOf(const QTreeWidgetItem* item) const {
    if (item == nullptr)
        return nullptr;
    if (item->data(kColumnTime, kKeyRole).toString().isEmpty())
        return m_document.liveSlot();
    // The slot is found by key instead of a stored pointer, so a row whose run has left the
    // document gives null and not a dangling slot.
    const std::string key = item->data(kColumnTime, kKeyRole).toString().toStdString();
    for (const auto& s : m_document.list())
        if (!s->live && s->key == key)
            return s.get();
    return nullptr;
}

QTreeWidgetItem* RunListView::itemOf(const RunSlot& slot) const {
    const QString key = slot.live ? QString() : QString::fromStdString(slot.key);
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->data(kColumnTime, kKeyRole).toString() == key)
            return topLevelItem(i);
    return nullptr;
}

void RunListView::rebuild() {
    // clear() changes the current item; unguarded, that would reset the document's current run
    // before showCurrent can restore it.
    m_building = true;
    clear();
    for (const auto& s : m_document.list()) {
        auto* item = new RunItem(this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                       (s->live ? Qt::NoItemFlags : Qt::ItemIsUserCheckable));
        item->setData(kColumnTime, kKeyRole, s->live ? QString() : QString::fromStdString(s->key));
    }
    m_building = false;
    showAll();
    showFiltered();
    showCurrent();
}

void RunListView::showFiltered() {
    for (const auto& s : m_document.list())
        if (QTreeWidgetItem* item = itemOf(*s))
            item->setHidden(!m_document.passes(*s));
}

void RunListView::showAll() {
    // Forgetting the last showing lets the live row through the rate limit, so a changed unit
    // appears at once.
    m_liveRowShown.invalidate();
    for (const auto& s : m_document.list())
        showSlot(*s);
}

void RunListView::showCurrent() {
    const RunSlot* current = m_document.current();
    QTreeWidgetItem* item = current ? itemOf(*current) : nullptr;
    if (item == currentItem())
        return;
    m_building = true;
    setCurrentItem(item);
    m_building = false;
}

void RunListView::showSlot(const RunSlot& s) {
    QTreeWidgetItem* item = itemOf(s);
    if (item == nullptr)
        return;
    if (s.live) {
        constexpr qint64 kIntervalMs = 1000 / kLiveRowsPerSecond;
        const qint64 since = m_liveRowShown.isValid() ? m_liveRowShown.elapsed() : kIntervalMs;
        // With 500 ms between showings, a change 120 ms after the last one starts the timer for
        // 380 ms. Further changes leave the running timer alone, as restarting it each time could
        // postpone the row for as long as changes keep coming.
        if (since < kIntervalMs) {
            if (!m_liveRowLater.isActive())
                m_liveRowLater.start(static_cast<int>(kIntervalMs - since));
            return;
        }
        m_liveRowLater.stop();
        m_liveRowShown.start();
    }
    // The former value is put back at the end, so a call made while the flag is already set does
    // not clear it for the caller.
    const bool was = m_building;
    m_building = true;
    const RunEntry& e = s.entry;
    if (s.live) {
        const LiveRun& live = m_document.live();
        item->setText(kColumnTime, QString::fromLatin1(kLiveName));
        item->setText(kColumnLabel, QStringLiteral("%1 records").arg(live.records()));
        item->setText(kColumnPeak, m_peakText(s));
        // Before every kept run, newest first.
        item->setData(kColumnTime, kSortRole, QStringLiteral("~"));
        QStringList tip;
        for (const std::string& p : live.problems())
            tip << QString::fromStdString(p);
        if (!live.estimateProblem().empty())
            tip << QString::fromStdString(live.estimateProblem());
        for (int c = 0; c < kColumns; ++c)
            item->setToolTip(c, tip.join('\n'));
    } else {
        item->setCheckState(kColumnTime, s.checked ? Qt::Checked : Qt::Unchecked);
        item->setText(kColumnTime, QString::fromStdString(shownTime(e.time)));
        item->setText(kColumnLabel, QString::fromStdString(e.label));
        QString peak;
        // Loading is tested first because the slot still holds its earlier entry, with its old
        // problem or figures, until the new one arrives.
        if (s.loading)
            peak = QStringLiteral("reading…");
        else if (!e.problem.empty())
            peak = QStringLiteral("cannot be shown");
        else if (e.analysis && !analysis::hasMainPull(*e.analysis))
            peak = e.analysis->warnings.empty()
                       ? QStringLiteral("no pull found")
                       : QString::fromStdString(e.analysis->warnings.front().text);
        else if (e.analysis)
            peak = m_peakText(s);
        if (!s.loading && warned(e))
            peak = QStringLiteral("\u26a0 ") + peak;
        item->setText(kColumnPeak, peak);
        item->setData(kColumnTime, kSortRole, QString::fromStdString(e.time));
        item->setData(kColumnLabel, kSortRole, QString::fromStdString(e.label).toLower());
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const bool figures = !s.loading && e.analysis && analysis::hasMainPull(*e.analysis);
        // Sorting uses the value in watts, whatever the text in the cell shows; a run being read
        // or without a main pull gets NaN and goes last.
        item->setData(kColumnPeak, kSortRole, figures ? e.analysis->peaks.powerW : nan);
        for (const ConstantColumn& c : kConstantColumns) {
            const output::PeakColumn& column = output::peakColumn(c.key);
            const output::PeakCell cell =
                !s.loading && e.analysis ? column.cell(*e.analysis) : output::PeakCell{};
            item->setText(c.column, cell.kind == output::PeakCell::Kind::Missing
                                        ? QString()
                                        : QString::fromStdString(output::cellText(
                                              cell, column.textScale, column.decimals)));
            // The unrounded, unscaled value is the sort key, so two cells with the same text can
            // still be ordered. A cell that has a text but is not a number sorts with the missing
            // ones.
            item->setData(c.column, kSortRole,
                          cell.kind == output::PeakCell::Kind::Number ? cell.value : nan);
        }
        QStringList tags;
        for (const std::string& tag : e.tags)
            tags << QString::fromStdString(tag);
        item->setText(kColumnTags, tags.join(QStringLiteral(", ")));
        item->setData(kColumnTags, kSortRole, tags.join(QStringLiteral(", ")).toLower());
        // The filter looks at the label, texts and tags, which may just have changed, so the row's
        // visibility is decided again.
        item->setHidden(!m_document.passes(s));
        const QString tip = QString::fromStdString(entryTip(e));
        for (int c = 0; c < kColumns; ++c) {
            item->setToolTip(c, tip);
            // The empty brush takes the red away again once a later reading succeeds.
            item->setForeground(c, e.problem.empty() ? QBrush() : QBrush(QColor(170, 0, 0)));
        }
    }
    m_building = was;
}

void RunListView::keyPressEvent(QKeyEvent* event) {
    // Space acts on the document's current run and stops here, so the base class does not handle
    // the key as well; on the live run it does nothing.
    if (event->key() == Qt::Key_Space) {
        if (const RunSlot* s = m_document.current(); s && !s->live)
            m_document.setChecked(*s, !s->checked);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace curves
