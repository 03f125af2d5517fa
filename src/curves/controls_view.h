#pragma once
// The curves window's controls above the picture: the smoothing window, the x axis, the units
// of torque and power, and the switches (efficiency, input power, rundown correction, the
// uncorrected curve, raw points, the shown runs' group mean with its ±2σ band against RPM). Two rows, each control with its caption; the options they make
// for the analysis and for the picture, and a signal for each kind of change.

#include "analysis/analysis.h"
#include "plot/plot.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QSpinBox;

namespace curves {

class ControlsView : public QWidget {
    Q_OBJECT
public:
    explicit ControlsView(QWidget* parent = nullptr);

    analysis::Options analysisOptions() const;
    plot::Options plotOptions() const;
    // The units of torque and power chosen; setting them raises unitsChanged when they change.
    output::Units units() const;
    void setUnits(const output::Units& units);

signals:
    // The runs must be read again (smoothing window, correction).
    void analysisChanged();
    void timeAxisChanged(bool time);
    // The units the list and the table show changed.
    void unitsChanged();
    // The picture must be drawn again.
    void pictureChanged();

private:
    QSpinBox* m_windowMs = nullptr;
    QComboBox* m_xAxis = nullptr;
    QComboBox* m_torqueUnit = nullptr;
    QComboBox* m_powerUnit = nullptr;
    QCheckBox* m_efficiency = nullptr;
    QCheckBox* m_inputPower = nullptr;
    QCheckBox* m_correction = nullptr;
    QCheckBox* m_uncorrected = nullptr;
    QCheckBox* m_raw = nullptr;
    QCheckBox* m_groupMean = nullptr;
};

} // namespace curves
