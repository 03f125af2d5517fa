#pragma once
// The curves window: the runs of an application folder in a list (newest first, the live run on
// top while one is recorded), the curves of the checked runs drawn by the drawing module, their
// peaks in a table, the user's texts of a run saved to its run.json. A separate program from the
// recording one, so nothing here can disturb a recording: it only reads the run files, and
// writes nothing but the user's texts (and a missing flywheel) in run.json, and a run moved to
// the trash on request.
//
// The window is wiring: the runs, their loads, what is shown and the live run are the plain
// RunsDocument's; the window gives it a loader on worker threads and the file watchers, and
// shows its changes in small views (ControlsView, RunListView, LiveView, CurvesPlotView,
// PeakTableView, RunFieldsView). Its widgets carry object names ("runs", "curves", "live", "peaks",
// each run.json key for its field, "sheet" with each sheet key for its field, "motor list",
// "save motor", "remove motor", "smoothing", "x axis", "torque unit", "power unit",
// "efficiency", "input power", "correction", "uncorrected", "raw points") for accessibility and
// tests.

#include "curves/runs_document.h"

#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

class QStackedWidget;

namespace curves {

class ControlsView;
class CurvesPlotView;
struct Exporter;
class LiveView;
class PeakTableView;
class RunFieldsView;
class RunListView;

class CurvesWindow : public QMainWindow, private RunsObserver {
    Q_OBJECT
public:
    // `appDir`: the application folder whose runs/ is listed and whose Temp.dat is followed.
    explicit CurvesWindow(std::filesystem::path appDir, QWidget* parent = nullptr);
    ~CurvesWindow() override;

    // Adds a run folder or save.csv (command line, a drop, Ctrl+O) and checks it.
    void addRun(const std::filesystem::path& path);
    // Saves the picture as shown or the shown runs' curves, by the file's extension (see
    // curves_exporters.h), or as the row `exporter` writes it (the test report of the shown
    // runs); the curves on a worker thread, one file at a time. `done` is called on the window's
    // thread with an empty text once the file is complete, or with the reason it is not (naming
    // the file and the system's reason). The status bar says either way.
    void exportTo(const std::filesystem::path& file,
                  std::function<void(const std::string& error)> done = {});
    void exportTo(const std::filesystem::path& file, const Exporter& exporter,
                  std::function<void(const std::string& error)> done = {});
    // Moves the current run to the desktop's trash after asking `confirm` (a dialog by default).
    void trashCurrent();
    void setConfirm(std::function<bool(const QString&)> confirm) { m_confirm = std::move(confirm); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // RunsObserver
    void listChanged() override;
    void entryChanged(const RunSlot& slot) override;
    void currentChanged() override;
    void shownChanged() override;
    void liveChanged(const LiveRun::Change& change) override;
    void said(const std::string& text) override;
    void motorsChanged() override;

    void buildUi();
    void showMotors();
    void buildMenus();
    void placeOnScreen();
    QString peakText(const RunSlot& slot) const;
    QString currentNote() const;
    void startLoad(const RunsDocument::LoadRequest& request);
    void redraw();
    void showLive();
    void watchPaths();
    void liveTick();
    void copyPicture();
    void setStatus(const QString& text);

    RunsDocument m_document;
    QThreadPool m_pool;
    std::shared_ptr<std::atomic<bool>> m_cancel = std::make_shared<std::atomic<bool>>(false);
    bool m_exporting = false;
    std::function<bool(const QString&)> m_confirm;

    RunListView* m_list = nullptr;
    QStackedWidget* m_pictures = nullptr;
    CurvesPlotView* m_plot = nullptr;
    LiveView* m_livePlot = nullptr;
    PeakTableView* m_peaks = nullptr;
    RunFieldsView* m_fields = nullptr;
    ControlsView* m_controls = nullptr;

    QFileSystemWatcher m_watcher;
    QTimer m_liveTimer; // the live run read and drawn at about 10 Hz while it grows
    QTimer m_redraw;    // one redraw for the changes of one turn of the event loop
    bool m_runsChanged = true;
    bool m_liveDirty = false;
};

} // namespace curves
