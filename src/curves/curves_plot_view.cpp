/*
 * Draws the shown runs, reads their values under the mouse and draws more cheaply while the user
 * drags or zooms. show() is where data comes in: it keeps the runs and options, draws them and
 * stores the axis ranges that a double click restores through fit(). Mouse moves then go to
 * crosshairAt(), which reads the kept runs with the kept options. Presses and wheel steps switch
 * to the cheap drawing, and a short timer switches back.
 */
#include "curves/curves_plot_view.h"

#include <QApplication>

namespace curves {

CurvesPlotView::CurvesPlotView(QWidget* parent) : QCustomPlot(parent) {
    setObjectName(QStringLiteral("curves"));
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Without tracking, moves would arrive only while a button is held and the crosshair would not
    // follow the mouse.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    addLayer(QStringLiteral("crosshair"), nullptr, QCustomPlot::limAbove);
    QCPLayer* crossLayer = layer(QStringLiteral("crosshair"));
    // A buffered layer has its own paint buffer, so the crosshair can be redrawn at each mouse
    // move without drawing the curves again.
    crossLayer->setMode(QCPLayer::lmBuffered);
    m_cross = new QCPItemStraightLine(this);
    m_cross->setLayer(crossLayer);
    m_cross->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    m_cross->setVisible(false);
    m_crossText = new QCPItemText(this);
    m_crossText->setObjectName(QStringLiteral("readout"));
    m_crossText->setLayer(crossLayer);
    m_crossText->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
    // Placed as a share of the axis rectangle, the readout stays in the top left corner however
    // the axes are dragged or zoomed.
    m_crossText->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_crossText->position->setCoords(0.01, 0.01);
    m_crossText->setTextAlignment(Qt::AlignLeft);
    m_crossText->setBrush(QBrush(QColor(255, 255, 255, 230)));
    m_crossText->setPen(QPen(QColor(160, 160, 160)));
    m_crossText->setPadding(QMargins(6, 4, 6, 4));
    m_crossText->setClipToAxisRect(false);
    m_crossText->setVisible(false);
    m_empty = new QCPItemText(this);
    m_empty->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_empty->position->setCoords(0.5, 0.5);
    m_empty->setColor(QColor(90, 90, 90));
    m_empty->setVisible(false);
    connect(this, &QCustomPlot::mouseMove, this,
            [this](QMouseEvent* e) { crosshairAt(xAxis->pixelToCoord(e->position().x())); });
    connect(this, &QCustomPlot::mouseDoubleClick, this, [this] { fit(); });
    // Starting a running timer begins its 200 ms again, so the full drawing comes once, after the
    // last wheel step or release.
    m_settle.setSingleShot(true);
    m_settle.setInterval(200);
    connect(&m_settle, &QTimer::timeout, this, [this] { setInteracting(false); });
    connect(this, &QCustomPlot::mousePress, this, [this] { setInteracting(true); });
    connect(this, &QCustomPlot::mouseWheel, this, [this] { setInteracting(true); });
    connect(this, &QCustomPlot::mouseRelease, this, [this] { m_settle.start(); });
}

void CurvesPlotView::show(std::vector<plot::Run> runs, const plot::Options& options,
                          const QString& empty) {
    m_settle.stop();
    // Set directly and not through setInteracting(), which would also show old graphs again and
    // queue a drawing, while everything is drawn anew below.
    m_interacting = false;
    setNotAntialiasedElements(QCP::aeNone);
    m_runs = std::move(runs);
    m_options = options;
    plot::draw(*this, m_runs, options);
    // Only the visible vertical axes follow a drag or zoom, together with the x axis.
    QList<QCPAxis*> vertical;
    for (QCPAxis* axis : axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight))
        if (axis->visible())
            vertical << axis;
    axisRect()->setRangeDragAxes({xAxis}, vertical);
    axisRect()->setRangeZoomAxes({xAxis}, vertical);
    // Has to come after the drawing, so that fit() returns to the ranges of these runs and not of
    // the previous ones.
    storeFit();
    m_empty->setText(empty);
    m_empty->setVisible(m_runs.empty() && !empty.isEmpty());
    // The readings belong to the runs shown before, so they are dropped until the mouse moves
    // again.
    hideCrosshair();
    replot(rpQueuedReplot);
}

void CurvesPlotView::setInteracting(bool interacting) {
    if (interacting && QApplication::mouseButtons() == Qt::NoButton)
        m_settle.start(); // a wheel step: drawn in full once the wheel rests
    // Comes after the timer's start above, so further wheel steps still put off the full drawing
    // although the state no longer changes.
    if (interacting == m_interacting)
        return;
    m_interacting = interacting;
    // While interacting, smooth edges and the raw points are given up for speed. No replot is
    // asked for on the way in, because dragging and zooming replot by themselves.
    setNotAntialiasedElements(interacting ? QCP::aeAll : QCP::aeNone);
    for (int i = 0; i < graphCount(); ++i)
        if (graph(i)->property(plot::kKindProperty).toString() == QStringLiteral("raw"))
            graph(i)->setVisible(!interacting);
    if (!interacting)
        replot(rpQueuedReplot);
}

void CurvesPlotView::storeFit() {
    m_fit.clear();
    for (QCPAxis* axis : axisRect()->axes())
        m_fit.push_back({axis, axis->range().lower, axis->range().upper});
}

void CurvesPlotView::fit() {
    // Before the first show() the list is empty and the ranges stay as they are.
    for (const AxisFit& f : m_fit)
        if (f.axis)
            f.axis->setRange(f.lower, f.upper);
    replot();
}

void CurvesPlotView::hideCrosshair() {
    m_cross->setVisible(false);
    m_crossText->setVisible(false);
    m_readings.clear();
    // Only the crosshair's layer is redrawn, not the curves.
    m_cross->layer()->replot();
}

void CurvesPlotView::leaveEvent(QEvent* event) {
    hideCrosshair();
    QCustomPlot::leaveEvent(event);
}

void CurvesPlotView::crosshairAt(double x) {
    if (m_runs.empty()) {
        hideCrosshair();
        return;
    }
    // The readings and the position must be set before crosshairText() is called below, as it
    // builds its text from them.
    m_readings = plot::valuesAt(m_runs, x, m_options);
    m_crossX = x;
    // The item is a straight line without ends, so two points with the same x and different y make
    // it cross the full height on any vertical range.
    m_cross->point1->setCoords(x, 0);
    m_cross->point2->setCoords(x, 1);
    m_cross->setVisible(true);
    m_crossText->setText(crosshairText());
    m_crossText->setVisible(true);
    m_cross->layer()->replot();
}

QString CurvesPlotView::crosshairText() const {
    const plot::Options& o = m_options;
    const bool rpm = o.x == plot::XAxis::Rpm;
    const ShownNumbers& n = m_number;
    QStringList lines;
    if (!m_readings.empty())
        lines << (rpm ? QStringLiteral("at %1 RPM").arg(n(m_crossX, 0))
                      : QStringLiteral("at %1 s").arg(n(m_crossX, 2)));
    // Readings and runs are paired by index; both sizes are tested so that neither list is read
    // past its end.
    for (std::size_t i = 0; i < m_readings.size() && i < m_runs.size(); ++i) {
        const plot::Reading& r = m_readings[i];
        const QString name = QString::fromStdString(m_runs[i].label);
        // A run that has no value at this x keeps its line, with a dash in place of the numbers,
        // so the list does not jump as the mouse moves.
        if (!r.inRange) {
            lines << QStringLiteral("%1: —").arg(name);
            continue;
        }
        const int torqueDecimals = output::decimalsIn(o.units(), output::Quantity::Torque, 2);
        const int powerDecimals = output::decimalsIn(o.units(), output::Quantity::Power, 2);
        // All five texts go into one arg() call, which replaces them together, so a "%2" inside a
        // run's label stays as it is. The later parts are formatted on their own and appended for
        // the same effect.
        QString line = QStringLiteral("%1: %2 %3, %4 %5")
                           .arg(name, n(plot::torqueIn(o.torqueUnit, r.torqueMNm), torqueDecimals),
                                plot::unitText(o.torqueUnit),
                                n(plot::powerIn(o.powerUnit, r.outputPowerW), powerDecimals),
                                plot::unitText(o.powerUnit));
        if (o.series & plot::kEfficiency)
            line += QStringLiteral(", %1 %").arg(n(r.efficiencyPct, 1));
        if (o.series & plot::kInputPower)
            line += QStringLiteral(", in %1 %2")
                        .arg(n(plot::powerIn(o.powerUnit, r.inputPowerW), powerDecimals),
                             plot::unitText(o.powerUnit));
        // Against RPM the speed already stands in the first line; against time it differs from run
        // to run and is added to each.
        if (!rpm)
            line += QStringLiteral(" at %1 RPM").arg(n(r.rpm, 0));
        lines << line;
    }
    return lines.join('\n');
}

} // namespace curves
