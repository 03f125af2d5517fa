#pragma once
// The curves window driven through its widgets, as a person uses it: the run list's rows found
// by the run's folder, checked and chosen; the controls by their names; the picture's graphs,
// legend and crosshair readout read off the plot.

#include "curves/curves_window.h"
#include "plot/plot.h"
#include "support/spin.h"

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <QComboBox>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTreeWidget>

#include <filesystem>
#include <set>
#include <string>

namespace curvestest {

class WindowDriver {
public:
    explicit WindowDriver(curves::CurvesWindow& window) : m_window(window) {}

    QTreeWidget& list() const { return *m_window.findChild<QTreeWidget*>("runs"); }
    QCustomPlot& curves() const { return *m_window.findChild<QCustomPlot*>("curves"); }
    QCustomPlot& live() const { return *m_window.findChild<QCustomPlot*>("live"); }
    template <typename W> W& widget(const char* name) const {
        W* w = m_window.findChild<W*>(QString::fromLatin1(name));
        if (w == nullptr)
            throw std::runtime_error(std::string("no widget ") + name);
        return *w;
    }
    bool liveShown() const {
        return m_window.findChild<QStackedWidget*>()->currentWidget() == &live();
    }
    QString status() const { return m_window.statusBar()->currentMessage(); }

    // The row of a run (any path naming its folder or file); null when it is not listed.
    QTreeWidgetItem* row(const std::filesystem::path& run) const {
        std::error_code ec;
        const std::string key =
            std::filesystem::weakly_canonical(run, ec).lexically_normal().string();
        for (int i = 0; i < list().topLevelItemCount(); ++i)
            if (list().topLevelItem(i)->data(0, Qt::UserRole + 1).toString().toStdString() == key)
                return list().topLevelItem(i);
        return nullptr;
    }
    // Every run read (no row says it is being read) and the picture drawn since.
    bool settled() const {
        for (int i = 0; i < list().topLevelItemCount(); ++i)
            if (list().topLevelItem(i)->text(2) == QStringLiteral("reading…"))
                return false;
        return true;
    }
    ::testing::AssertionResult waitSettled(int limitMs = 20000) const {
        if (!tx9test::spinUntil([&] { return settled(); }, limitMs))
            return ::testing::AssertionFailure() << "the runs were not read";
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        return ::testing::AssertionSuccess();
    }
    void check(const std::filesystem::path& run, bool checked = true) const {
        row(run)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        QCoreApplication::processEvents();
    }
    void choose(const std::filesystem::path& run) const {
        list().setCurrentItem(row(run));
        QCoreApplication::processEvents();
    }
    void choose(const char* comboName, int index) const {
        widget<QComboBox>(comboName).setCurrentIndex(index);
        QCoreApplication::processEvents();
    }

    // The picture's runs by their legend entries, in order.
    QStringList legend() const {
        QStringList out;
        for (int i = 0; i < curves().legend->itemCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(curves().legend->item(i)))
                out << item->plottable()->name();
        return out;
    }
    // The graph of a run (its place in the legend), series ("torque", "power"...) and kind
    // ("corrected", "raw"...); null when none.
    QCPGraph* graph(int run, const char* series, const char* kind) const {
        for (int i = 0; i < curves().graphCount(); ++i) {
            QCPGraph* g = curves().graph(i);
            if (g->property(plot::kRunProperty).toInt() == run &&
                g->property(plot::kSeriesProperty).toString() == QLatin1String(series) &&
                g->property(plot::kKindProperty).toString() == QLatin1String(kind))
                return g;
        }
        return nullptr;
    }
    QString readout() const {
        auto* text = curves().findChild<QCPItemText*>("readout");
        return text && text->visible() ? text->text() : QString();
    }

private:
    curves::CurvesWindow& m_window;
};

} // namespace curvestest
