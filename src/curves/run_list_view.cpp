#include "curves/run_list_view.h"

#include "output/peak_columns.h"

#include <QHeaderView>
#include <QKeyEvent>

namespace curves {

namespace {

constexpr int kColumnTime = 0, kColumnLabel = 1, kColumnPeak = 2;
constexpr int kKeyRole = Qt::UserRole + 1;

} // namespace

RunListView::RunListView(RunsDocument& document, std::function<QString(const RunSlot&)> peakText,
                         QWidget* parent)
    : QTreeWidget(parent), m_document(document), m_peakText(std::move(peakText)) {
    setObjectName(QStringLiteral("runs"));
    setColumnCount(3);
    setHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Label"), QStringLiteral("Peak output power")});
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAccessibleName(QStringLiteral("Runs"));
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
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
}

const RunSlot* RunListView::slotOf(const QTreeWidgetItem* item) const {
    if (item == nullptr)
        return nullptr;
    if (item->data(kColumnTime, kKeyRole).toString().isEmpty())
        return m_document.liveSlot();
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
    m_building = true;
    clear();
    for (const auto& s : m_document.list()) {
        auto* item = new QTreeWidgetItem(this);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                       (s->live ? Qt::NoItemFlags : Qt::ItemIsUserCheckable));
        item->setData(kColumnTime, kKeyRole, s->live ? QString() : QString::fromStdString(s->key));
    }
    m_building = false;
    showAll();
    showCurrent();
}

void RunListView::showAll() {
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
    const bool was = m_building;
    m_building = true;
    const RunEntry& e = s.entry;
    if (s.live) {
        const LiveRun& live = m_document.live();
        item->setText(kColumnTime, QString::fromLatin1(kLiveName));
        item->setText(kColumnLabel, QStringLiteral("%1 records").arg(live.records()));
        item->setText(kColumnPeak, m_peakText(s));
        QStringList tip;
        for (const std::string& p : live.problems())
            tip << QString::fromStdString(p);
        if (!live.estimateProblem().empty())
            tip << QString::fromStdString(live.estimateProblem());
        for (int c = 0; c < 3; ++c)
            item->setToolTip(c, tip.join('\n'));
    } else {
        item->setCheckState(kColumnTime, s.checked ? Qt::Checked : Qt::Unchecked);
        item->setText(kColumnTime, QString::fromStdString(shownTime(e.time)));
        item->setText(kColumnLabel, QString::fromStdString(e.label));
        QString peak;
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
        const QString tip = QString::fromStdString(entryTip(e));
        for (int c = 0; c < 3; ++c) {
            item->setToolTip(c, tip);
            item->setForeground(c, e.problem.empty() ? QBrush() : QBrush(QColor(170, 0, 0)));
        }
    }
    m_building = was;
}

void RunListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space) {
        if (const RunSlot* s = m_document.current(); s && !s->live)
            m_document.setChecked(*s, !s->checked);
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace curves
