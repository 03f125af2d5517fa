#pragma once
// The live run's picture: speed above with voltage and current on the right, the torque and
// output power estimate below in the window's units, against the run log's time. It shows the
// document's LiveRun as livePicture() gives it when show() is called; the window calls it at
// about 10 Hz while the run grows, and only the curves' layer is drawn again (axes and legends
// are redrawn when their ranges or captions move).

#include "curves/live_run.h"

#include <qcustomplot.h>

namespace curves {

class LiveView : public QCustomPlot {
    Q_OBJECT
public:
    explicit LiveView(QWidget* parent = nullptr);

    // Empties the curves (a new run).
    void restart();
    // The curves and captions of `picture`, the axes fitted; `note` is shown when there is no
    // estimate (why torque and power are missing).
    void show(const LivePicture& picture, const QString& note);
    // Times the curves were replotted (for the benchmarks' and tests' counting).
    long updates() const { return m_updates; }

private:
    QCPGraph* graph(QCPAxisRect* rect, QCPAxis::AxisType y, const QColor& colour,
                    const QString& name);

    QCPGraph* m_speed = nullptr;
    QCPGraph* m_volts = nullptr;
    QCPGraph* m_amps = nullptr;
    QCPGraph* m_torque = nullptr;
    QCPGraph* m_power = nullptr;
    QCPItemText* m_note = nullptr;
    long m_updates = 0;
};

} // namespace curves
