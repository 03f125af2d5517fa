/*
 * Builds the row of captioned controls and the row of switches, and translates their state into
 * options for the analysis and the picture. The widgets themselves hold the state:
 * analysisOptions(), plotOptions() and units() read them afresh at each call. The signals say
 * which kind of thing changed, and apart from the time axis flag they carry no values, so a
 * listener asks for the options afterwards.
 */
#include "curves/controls_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>

#include <algorithm>

namespace curves {

namespace {

QCheckBox* checkBox(const QString& text, const char* name, bool checked, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setChecked(checked);
    return box;
}

} // namespace

// Two rows: the smoothing, axis and units with their captions, then the curves' switches.
ControlsView::ControlsView(QWidget* parent) : QWidget(parent) {
    auto* box = this;
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    int column = 0;
    // Each call uses two columns, caption then control, and moves `column` on. The buddy makes the
    // caption's "&" shortcut put the focus on the control.
    const auto labelled = [&](const QString& text, QWidget* buddy, const char* name) {
        buddy->setObjectName(QString::fromLatin1(name));
        auto* l = new QLabel(text, box);
        l->setBuddy(buddy);
        grid->addWidget(l, 0, column++, Qt::AlignRight);
        grid->addWidget(buddy, 0, column++);
    };
    m_windowMs = new QSpinBox(box);
    // 0, shown as "chosen by the run", leaves the window to each run.
    m_windowMs->setRange(0, 5000);
    // Qt shows this text at the minimum of the range, so it belongs to 0 only as long as the range
    // starts there.
    m_windowMs->setSpecialValueText(QStringLiteral("chosen by the run"));
    m_windowMs->setSingleStep(20);
    m_windowMs->setSuffix(QStringLiteral(" ms"));
    m_windowMs->setValue(static_cast<int>(analysis::kDefaultWindowMs));
    // Without keyboard tracking valueChanged waits until typing is finished; otherwise entering
    // 250 would ask for an analysis at 2, at 25 and at 250.
    m_windowMs->setKeyboardTracking(false);
    labelled(QStringLiteral("S&moothing"), m_windowMs, "smoothing");
    m_xAxis = new QComboBox(box);
    // The order counts: plotOptions() and the handler of the axis below take index 0 as RPM and
    // index 1 as Time.
    m_xAxis->addItems({QStringLiteral("RPM"), QStringLiteral("Time")});
    labelled(QStringLiteral("&X axis"), m_xAxis, "x axis");
    // Every unit there is, in the table's order: an entry's index is its place in the table.
    m_torqueUnit = new QComboBox(box);
    for (const output::TorqueUnit unit : output::torqueUnits())
        m_torqueUnit->addItem(plot::unitText(unit));
    labelled(QStringLiteral("&Torque"), m_torqueUnit, "torque unit");
    m_powerUnit = new QComboBox(box);
    for (const output::PowerUnit unit : output::powerUnits())
        m_powerUnit->addItem(plot::unitText(unit));
    labelled(QStringLiteral("Po&wer"), m_powerUnit, "power unit");
    for (QComboBox* c : {m_xAxis, m_torqueUnit, m_powerUnit})
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // After four captioned controls `column` is 8, a column with nothing in it, which takes the
    // spare width and keeps the controls together at the left. The switches below span it too,
    // hence `column + 1`.
    grid->setColumnStretch(column, 1);

    auto* switches = new QHBoxLayout;
    m_efficiency = checkBox(QStringLiteral("E&fficiency"), "efficiency", false, box);
    m_inputPower = checkBox(QStringLiteral("&Input power"), "input power", false, box);
    m_correction = checkBox(QStringLiteral("&Rundown correction"), "correction", true, box);
    m_uncorrected = checkBox(QStringLiteral("&Uncorrected curve"), "uncorrected", true, box);
    m_raw = checkBox(QStringLiteral("Ra&w points"), "raw points", true, box);
    m_groupMean = checkBox(QStringLiteral("&Group mean \u00b1 2\u03c3"), "group mean", false, box);
    m_groupMean->setToolTip(
        QStringLiteral("Against RPM with two runs or more shown: their mean torque and output "
                       "power over the speeds every pull covers, with a band of \u00b1 2\u03c3"));
    for (QCheckBox* b :
         {m_efficiency, m_inputPower, m_correction, m_uncorrected, m_raw, m_groupMean})
        switches->addWidget(b);
    switches->addStretch(1);
    grid->addLayout(switches, 1, 0, 1, column + 1);

    // These two change the numbers themselves, so they raise analysisChanged and not
    // pictureChanged as well.
    connect(m_windowMs, &QSpinBox::valueChanged, this, &ControlsView::analysisChanged);
    connect(m_correction, &QCheckBox::toggled, this, &ControlsView::analysisChanged);
    connect(m_xAxis, &QComboBox::currentIndexChanged, this,
            [this](int index) {
                // Against time the group mean is greyed out but keeps its tick, so the choice is
                // back on return to RPM. Until then plotOptions() still passes it on as ticked.
                m_groupMean->setEnabled(index == 0);
                emit timeAxisChanged(index == 1);
            });
    for (QComboBox* c : {m_torqueUnit, m_powerUnit})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            // A listener to both signals that is connected directly hears of the new units before
            // it is told to draw.
            emit unitsChanged();
            emit pictureChanged();
        });
    for (QCheckBox* b : {m_efficiency, m_inputPower, m_uncorrected, m_raw, m_groupMean})
        connect(b, &QCheckBox::toggled, this, &ControlsView::pictureChanged);
}

analysis::Options ControlsView::analysisOptions() const {
    analysis::Options o;
    // 0 is passed on as it is and means that the run chooses its window.
    o.windowMs = m_windowMs->value();
    o.correction = m_correction->isChecked();
    return o;
}

plot::Options ControlsView::plotOptions() const {
    plot::Options o;
    o.x = m_xAxis->currentIndex() == 1 ? plot::XAxis::Time : plot::XAxis::Rpm;
    // Torque and output power have no switch and are in every picture; the optional series are
    // added as further bits.
    o.series = plot::kTorque | plot::kOutputPower;
    if (m_efficiency->isChecked())
        o.series |= plot::kEfficiency;
    if (m_inputPower->isChecked())
        o.series |= plot::kInputPower;
    const output::Units units = this->units();
    o.torqueUnit = units.torque;
    o.powerUnit = units.power;
    o.uncorrected = m_uncorrected->isChecked();
    o.rawPoints = m_raw->isChecked();
    o.groupMean = m_groupMean->isChecked();
    return o;
}

output::Units ControlsView::units() const {
    const auto torque = output::torqueUnits();
    const auto power = output::powerUnits();
    // A combo box without a current entry gives -1, which falls back to the first unit. The sign
    // is tested before the cast because -1 as a size_t would be a huge number. The list must not
    // be empty.
    const auto at = [](auto list, int index) {
        return list[index >= 0 && static_cast<std::size_t>(index) < list.size()
                        ? static_cast<std::size_t>(index)
                        : 0];
    };
    return {at(torque, m_torqueUnit->currentIndex()), at(power, m_powerUnit->currentIndex())};
}

void ControlsView::setUnits(const output::Units& units) {
    // Works because the boxes were filled in table order. A unit that is not in the table gives
    // the list's size, an index no entry has.
    const auto indexOf = [](auto list, auto unit) {
        return static_cast<int>(std::find(list.begin(), list.end(), unit) - list.begin());
    };
    // Each box signals only if its index really changes. When both change, the signals of the
    // first go out while the power unit is still the old one.
    m_torqueUnit->setCurrentIndex(indexOf(output::torqueUnits(), units.torque));
    m_powerUnit->setCurrentIndex(indexOf(output::powerUnits(), units.power));
}

} // namespace curves
