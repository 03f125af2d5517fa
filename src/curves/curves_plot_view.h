#pragma once
// The curves window's picture of the shown runs: plot::draw on a QCustomPlot, with a crosshair
// that follows the pointer and reads every run's values at its x (on a layer of its own, so
// moving it redraws that layer only), its readout on a light background in the corner. Drag
// and wheel move and zoom; while they do the curves are drawn without antialiasing and raw
// points, in full again once the pointer rests. A double-click (or fit()) puts back the ranges
// the curves were drawn with. With nothing to show it says why in the middle.

#include "curves/shown_numbers.h"
#include "plot/plot.h"

#include <qcustomplot.h>

#include <QPointer>
#include <QTimer>

#include <vector>

namespace curves {

class CurvesPlotView : public QCustomPlot {
    Q_OBJECT
public:
    explicit CurvesPlotView(QWidget* parent = nullptr);

    // Draws `runs` (their analyses must outlive the picture); `empty` is said when there are none.
    void show(std::vector<plot::Run> runs, const plot::Options& options, const QString& empty);
    const std::vector<plot::Run>& runs() const { return m_runs; }

    void crosshairAt(double x);
    void hideCrosshair();
    const std::vector<plot::Reading>& readings() const { return m_readings; }
    QString crosshairText() const;

    // See above; ended by a timer, or at once with false.
    void setInteracting(bool interacting);
    void fit();

protected:
    void leaveEvent(QEvent* event) override;

private:
    void storeFit();

    ShownNumbers m_number;
    std::vector<plot::Run> m_runs;
    plot::Options m_options;
    QCPItemStraightLine* m_cross = nullptr;
    QCPItemText* m_crossText = nullptr;
    QCPItemText* m_empty = nullptr;
    std::vector<plot::Reading> m_readings;
    double m_crossX = 0;
    struct AxisFit {
        QPointer<QCPAxis> axis;
        double lower = 0, upper = 0;
    };
    std::vector<AxisFit> m_fit;
    QTimer m_settle;
    bool m_interacting = false;
};

} // namespace curves
