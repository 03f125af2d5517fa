#pragma once
// The peaks of the shown runs: a row a run in its colour with the peak columns the window shows
// (plot/peak_columns.h), and for two runs or more a last row with the spread of peak power: the
// shown runs as one group (analysis/run_groups.h), how many and how corrected, their lowest to
// highest, mean with its 2σ band and the mean's 95 % interval, on the flywheel's figures for
// every run where some runs were corrected and some not.
// Numbers in the user's locale and the picture's units.

#include "curves/shown_numbers.h"
#include "plot/plot.h"

#include <QTableWidget>

#include <vector>

namespace curves {

class PeakTableView : public QTableWidget {
    Q_OBJECT
public:
    explicit PeakTableView(QWidget* parent = nullptr);
    void show(const std::vector<plot::Run>& runs, const plot::Options& options);

private:
    ShownNumbers m_number;
};

} // namespace curves
