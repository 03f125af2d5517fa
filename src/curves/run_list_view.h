#pragma once
// The run list of the curves window: a row a slot of the document (time, label, peak output
// power, the motor's constants Kv, R and I0, tags), checkable for the overlay, the live run on
// top of the newest-first order. Sorted by any column the user clicks (numbers as numbers, runs
// without the figure last); the rows the document's filter does not pass are hidden. It shows the
// document and forwards the user's checks and choice of the current run to it; Space checks or
// unchecks the current run. A run that cannot be shown is red with its reason as the row's tool
// tip.
//
// The live run's row (its record count, its estimate's peak) is shown again at most
// kLiveRowsPerSecond times a second, the newest after the last change always within
// 1/kLiveRowsPerSecond s: while a run is followed its row changes on every poll of the run log
// (10 a second), and each change makes the list measure its rows and columns again for the
// columns sized to their contents, a good part of what following a run costs the window.

#include "curves/runs_document.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>

#include <functional>

namespace curves {

class RunListView : public QTreeWidget {
    Q_OBJECT
public:
    static constexpr int kLiveRowsPerSecond = 2;

    // `peakText` gives the third column of a usable kept run (units and locale are the window's).
    RunListView(RunsDocument& document, std::function<QString(const RunSlot&)> peakText,
                QWidget* parent = nullptr);

    // The rows made again from the document's slots, the current one chosen as it has it.
    void rebuild();
    // One row shown again.
    void showSlot(const RunSlot& slot);
    void showCurrent();
    // Every row's texts again (a unit changed).
    void showAll();
    // Each row hidden or shown as the document's filter passes it.
    void showFiltered();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QTreeWidgetItem* itemOf(const RunSlot& slot) const;
    const RunSlot* slotOf(const QTreeWidgetItem* item) const;

    RunsDocument& m_document;
    std::function<QString(const RunSlot&)> m_peakText;
    bool m_building = false;
    QElapsedTimer m_liveRowShown;
    QTimer m_liveRowLater;
};

} // namespace curves
