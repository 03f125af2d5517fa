/*
 * Draws the live run in two stacked plots sharing a time range: speed, voltage and current above,
 * the torque and power estimate below. The constructor builds the layout, the legends and a
 * separate layer for the curves, which the graph helper relies on. Each update replaces the data
 * of all five graphs, then fits the axes in coarse steps so that they seldom move. That is what
 * makes updates cheap: while the axes, captions and note allow it, only the curves' layer is
 * painted again.
 */
#include "curves/live_view.h"

#include "plot/plot.h"

#include <cmath>

namespace curves {

namespace {

constexpr char kDataLayer[] = "live data";

QSharedPointer<QCPGraphDataContainer> containerOf(const std::vector<plot::Point>& points) {
    auto data = QSharedPointer<QCPGraphDataContainer>::create();
    QVector<QCPGraphData> v;
    v.reserve(static_cast<qsizetype>(points.size()));
    for (const plot::Point& p : points)
        v.push_back({p.x, p.y});
    // The true promises points already sorted by x, which skips the sort; the series must
    // therefore come in time order.
    data->set(v, true);
    return data;
}

// Rounded up to a half of the value's power of ten, so that a growing curve moves its axis in
// steps.
double roundedUp(double v) {
    // Zero and negative values have no usable logarithm, and NaN fails the test too.
    if (!(v > 0))
        return v;
    // For 735 the power of ten is 100 and the step 50, which gives 750; for 12 the step is 5,
    // which gives 15.
    const double step = std::pow(10.0, std::floor(std::log10(v))) / 2;
    return std::ceil(v / step) * step;
}

// The range a value axis takes: its curves' values with 5 % room, zero kept, at least 0 to
// `top`, in rounded steps.
void fitValues(std::initializer_list<QCPGraph*> graphs, double top = 1.0) {
    // The graphs passed together must share one value axis, since only the first one's is set.
    // Graphs without data are passed over, and if none has any the axis keeps its range. A highest
    // value of 700 becomes 735 with its room and then 750; a lowest of -0.2 becomes -0.25.
    QCPRange all;
    bool any = false;
    for (QCPGraph* g : graphs) {
        bool found = false;
        const QCPRange r = g->getValueRange(found);
        if (!found)
            continue;
        all = any ? QCPRange(std::min(all.lower, r.lower), std::max(all.upper, r.upper)) : r;
        any = true;
    }
    if (any)
        (*graphs.begin())
            ->valueAxis()
            ->setRange(all.lower < 0 ? -roundedUp(-all.lower * 1.05) : 0,
                       roundedUp(std::max(all.upper * 1.05, top)));
}

} // namespace

LiveView::LiveView(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("live"));
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Redrawn beside a recording: plain lines cost a fraction.
    setNotAntialiasedElements(QCP::aeAll);
    setAutoAddPlottableToLegend(false);
    // Removes the default axis rect, so that axisRect(0) is the upper plot from here on.
    plotLayout()->clear();
    auto* title = new QCPTextElement(this, QStringLiteral("Live: the run log as it grows"),
                                     QFont(font().family(), 9));
    plotLayout()->addElement(0, 0, title);
    auto* top = new QCPAxisRect(this);
    auto* bottom = new QCPAxisRect(this);
    plotLayout()->addElement(1, 0, top);
    plotLayout()->addElement(2, 0, bottom);
    // A tiny stretch factor keeps the title at its least height and leaves the space to the plots.
    plotLayout()->setRowStretchFactor(0, 0.001);
    // The curves on a layer of their own, buffered apart from the axes and grid.
    addLayer(QString::fromLatin1(kDataLayer), layer(QStringLiteral("main")), limAbove);
    // Buffered mode lets the layer be replotted alone, as show() does. The layer must exist before
    // graph() places curves on it.
    layer(QString::fromLatin1(kDataLayer))->setMode(QCPLayer::lmBuffered);
    for (QCPAxisRect* r : {top, bottom}) {
        r->axis(QCPAxis::atRight)->setVisible(true);
        // Dragging and zooming act on time only; the value axes follow the data.
        r->setRangeDrag(Qt::Horizontal);
        r->setRangeZoom(Qt::Horizontal);
        auto* legend = new QCPLegend;
        r->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignLeft);
        // Set after the legend is in the layout: only then does it belong to the plot, where the
        // layer's name can be looked up.
        legend->setLayer(QStringLiteral("legend"));
    }
    // The link runs from the upper time axis to the lower one, so show() sets only the upper.
    connect(top->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
            bottom->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::setRange));
    top->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("Speed (RPM)"));
    top->axis(QCPAxis::atRight)->setLabel(QStringLiteral("Voltage (V), current (A)"));
    bottom->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("Time (s)"));
    m_speed = graph(top, QCPAxis::atLeft, plot::runColour(0), QStringLiteral("Speed"));
    m_volts = graph(top, QCPAxis::atRight, QColor(200, 120, 0), QStringLiteral("Voltage"));
    m_amps = graph(top, QCPAxis::atRight, QColor(120, 120, 120), QStringLiteral("Current"));
    m_torque = graph(bottom, QCPAxis::atLeft, plot::runColour(0), QStringLiteral("Torque"));
    m_power = graph(bottom, QCPAxis::atRight, plot::runColour(1), QStringLiteral("Output power"));
    m_note = new QCPItemText(this);
    m_note->setClipAxisRect(bottom);
    m_note->position->setAxisRect(bottom);
    // Placed as a fraction of the axis rect, the note stays centred whatever the axes' ranges are.
    m_note->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_note->position->setCoords(0.5, 0.5);
    m_note->setColor(QColor(90, 90, 90));
    m_note->setVisible(false);
    replot();
}

QCPGraph* LiveView::graph(QCPAxisRect* rect, QCPAxis::AxisType y, const QColor& colour,
                          const QString& name) {
    QCPGraph* g = addGraph(rect->axis(QCPAxis::atBottom), rect->axis(y));
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    g->setPen(pen);
    g->setName(name);
    g->setAdaptiveSampling(true);
    g->setLayer(QString::fromLatin1(kDataLayer));
    // The constructor put the legend in first, so it is element 0. Automatic legend entries are
    // off, so each graph is entered in its own plot's legend here.
    if (auto* legend = qobject_cast<QCPLegend*>(rect->insetLayout()->elementAt(0)))
        g->addToLegend(legend);
    return g;
}

void LiveView::restart() {
    // Only the data goes; ranges and captions stay until the next show() sets them.
    for (QCPGraph* g : {m_speed, m_volts, m_amps, m_torque, m_power})
        g->data()->clear();
    m_note->setVisible(false);
    replot();
}

void LiveView::show(const LivePicture& picture, const QString& note) {
    ++m_updates;
    m_speed->setData(containerOf(picture.rpm));
    m_volts->setData(containerOf(picture.volts));
    m_amps->setData(containerOf(picture.amps));
    m_torque->setData(containerOf(picture.torque));
    m_power->setData(containerOf(picture.power));
    const QString torqueCaption = QString::fromStdString(picture.torqueCaption);
    const QString powerCaption = QString::fromStdString(picture.powerCaption);
    // Compared before the labels are set: they are drawn outside the curves' layer, so a change of
    // unit needs a full replot even if no range moves.
    const bool captioned = m_torque->valueAxis()->label() == torqueCaption &&
                           m_power->valueAxis()->label() == powerCaption;
    m_torque->valueAxis()->setLabel(torqueCaption);
    m_power->valueAxis()->setLabel(powerCaption);
    m_note->setText(note);
    m_note->setVisible(!note.isEmpty());
    // A hidden view takes the data and texts, but no ranges are fitted and nothing is drawn.
    if (!isVisible())
        return;
    // The axes move only when the run outgrows them: then everything is drawn again, else the
    // curves' layer alone.
    const std::vector<QCPRange> before = {
        axisRect(0)->axis(QCPAxis::atBottom)->range(), m_speed->valueAxis()->range(),
        m_volts->valueAxis()->range(), m_torque->valueAxis()->range(),
        m_power->valueAxis()->range()};
    if (const auto span = picture.timeSpan) {
        const double first = span->first;
        // At least one second wide, so a run with a single sample still gets a usable time range.
        const double last = std::max(span->second, first + 1.0);
        // Ahead of the run by a tenth of it, so the time axis moves in steps.
        QCPAxis* time = axisRect(0)->axis(QCPAxis::atBottom);
        // A run from 0 to 100 s gets an axis to 110 s, which stays until a sample passes 110; at
        // 111 s it becomes 122.1 s. The other two tests bring the axis back when its start differs
        // from the run's, or when it reaches much too far ahead, as after a zoom out.
        if (time->range().lower != first || time->range().upper < last ||
            time->range().upper > last + (last - first) * 0.2 + 1.0)
            time->setRange(first, last + (last - first) * 0.1);
    }
    fitValues({m_speed});
    fitValues({m_volts, m_amps});
    fitValues({m_torque}, picture.torqueAxisTop);
    fitValues({m_power}, picture.powerAxisTop);
    const std::vector<QCPRange> after = {
        axisRect(0)->axis(QCPAxis::atBottom)->range(), m_speed->valueAxis()->range(),
        m_volts->valueAxis()->range(), m_torque->valueAxis()->range(),
        m_power->valueAxis()->range()};
    // A queued replot waits for the event loop, so several requests in one turn are drawn once.
    // The layer's own replot leaves axes, grid and captions as last painted, which is right only
    // while none of them changed.
    if (after != before || !captioned || m_note->visible())
        replot(rpQueuedReplot);
    else
        layer(QString::fromLatin1(kDataLayer))->replot();
}

} // namespace curves
