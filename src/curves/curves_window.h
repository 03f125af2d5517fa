#pragma once
// The curves window: the runs of an application folder in a list (newest first, the live run on
// top while one is recorded), the curves of the checked runs drawn by the drawing module, their
// peaks in a table, the user's texts of a run saved to its run.json. A separate program from the
// recording one, so nothing here can disturb a recording: it only reads the run files, and
// writes nothing but the user's texts in run.json (and a run moved to the trash on request).
//
// Runs are read and analysed on a worker thread; the window stays thin over the plain C++ pieces
// (curves::LiveTail, curves::loadRun, plot::draw). Of a run's per-sample curves the window keeps
// the pull's, which the picture against RPM draws; the time axis and the curves CSV need every
// sample, so the run is read again for them on a worker thread (the time axis's curves are kept
// while it shows the run, the CSV's only while it is written).

#include "curves/live_tail.h"
#include "curves/run_entry.h"
#include "plot/plot.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QCPItemStraightLine;
class QCPItemText;
class QCPGraph;
class QCustomPlot;
class QLabel;
class QLineEdit;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace curves {

// The text of the live run's entry.
inline constexpr char kLiveName[] = "Live";

class CurvesWindow : public QMainWindow {
    Q_OBJECT
public:
    // `appDir`: the application folder whose runs/ is listed and whose Temp.dat is followed.
    explicit CurvesWindow(std::filesystem::path appDir, QWidget* parent = nullptr);
    ~CurvesWindow() override;

    // Adds a run folder or save.csv (command line, a drop, Ctrl+O) and checks it.
    void addRun(const std::filesystem::path& path);
    // Lists the archive again and re-reads every run (F5).
    void refresh();
    // Saves the picture as shown (.png, .svg, .pdf) at once; throws std::runtime_error naming the
    // file. The shown runs' curves (.csv), every sample of each, are written on a worker thread
    // that reads the runs again: `done` is called on the window's thread with an empty text once
    // the file is complete, or with the reason it is not (naming the file). One CSV at a time.
    // The status bar says either way.
    void exportTo(const std::filesystem::path& file,
                  std::function<void(const std::string& error)> done = {});
    // A curves CSV is being written.
    bool exporting() const { return m_exporting; }
    void copyPicture();
    // Moves the current run to the desktop's trash after asking `confirm` (a dialog by default).
    void trashCurrent();
    void setConfirm(std::function<bool(const QString&)> confirm) { m_confirm = std::move(confirm); }

    // --- for tests and benchmarks ---
    struct EntryView {
        std::string name, time, label, peak, problem, notes;
        bool live = false, checked = false, loading = false, usable = false;
        std::filesystem::path source;
    };
    std::vector<EntryView> entries() const;
    bool loading() const;
    void setChecked(const std::filesystem::path& source, bool checked);
    void setCurrent(const std::filesystem::path& source); // empty path: the live entry
    void setWindowMs(int ms);
    void setXAxis(plot::XAxis x);
    void setExtraSeries(bool efficiency, bool inputPower);
    // The runs drawn now, in the legend's order, with their analyses.
    std::vector<plot::Run> shownRuns() const;
    QCustomPlot* curvesPlot() const { return m_plot; }
    QCustomPlot* livePlot() const { return m_livePlot; }
    bool liveShown() const;
    // The crosshair at x (RPM or s) as the pointer puts it; the readings it shows.
    void crosshairAt(double x);
    const std::vector<plot::Reading>& crosshairReadings() const { return m_readings; }
    QString crosshairText() const;
    // Live run: samples followed so far and how many times the view was updated.
    std::size_t liveSamples() const { return m_liveSamples.size(); }
    const std::vector<analysis::Sample>& liveData() const { return m_liveSamples; }
    long liveUpdates() const { return m_liveUpdates; }
    QLineEdit* textField(const std::string& key) const;
    // While the user drags or zooms, the curves are drawn without antialiasing and raw points,
    // which keeps a redraw of many long runs short; the full picture is drawn again once the
    // pointer rests. Ended by a timer, or at once with false.
    void setInteracting(bool interacting);
    QTableWidget* peakTable() const { return m_peaks; }
    void redraw();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Slot {
        RunEntry entry;
        bool live = false;
        bool fromArchive = false;
        bool checked = false;
        bool loading = false;
        Keep loadKeep = Keep::Pull; // what the load under way keeps
        long loadId = 0;
        QTreeWidgetItem* item = nullptr;
    };

    void buildUi();
    void buildMenus();
    analysis::Options analysisOptions() const;
    plot::Options plotOptions() const;
    Slot* slotOf(const std::filesystem::path& source) const;
    Slot* currentSlot() const;
    Slot* liveSlot() const;
    void listArchive();
    void rebuildList();
    void updateItem(Slot& slot);
    void load(Slot& slot, Keep keep);
    // What a load of the slot keeps: the whole run's curves where the time axis shows it.
    Keep keepFor(const Slot& slot) const;
    bool drawn(const Slot& slot) const;
    void dropUnshownWholes();
    void loaded(const std::string& key, long loadId, const std::shared_ptr<RunEntry>& entry);
    void reanalyseAll();
    void showCurrentTexts();
    void saveText(const std::string& key);
    void updatePeakTable(const std::vector<plot::Run>& runs);
    void storeFit();
    void fit();
    void watchPaths();
    void scheduleLive();
    void liveTick();
    void startLiveView();
    void updateLiveView(std::size_t from);
    void liveEstimate();
    std::optional<analysis::Flywheel> liveFlywheel() const;
    void setStatus(const QString& text);
    QString format(double value, int decimals) const;

    std::filesystem::path m_appDir;
    std::filesystem::path m_runsDir;
    std::vector<std::unique_ptr<Slot>> m_slots; // the list's order
    long m_nextLoadId = 0;
    int m_pending = 0;
    QThreadPool m_pool;

    QTreeWidget* m_list = nullptr;
    QStackedWidget* m_pictures = nullptr;
    QCustomPlot* m_plot = nullptr;
    QCustomPlot* m_livePlot = nullptr;
    QTableWidget* m_peaks = nullptr;
    QSpinBox* m_windowMs = nullptr;
    QComboBox* m_xAxis = nullptr;
    QComboBox* m_torqueUnit = nullptr;
    QComboBox* m_powerUnit = nullptr;
    QCheckBox* m_efficiency = nullptr;
    QCheckBox* m_inputPower = nullptr;
    QCheckBox* m_correction = nullptr;
    QCheckBox* m_uncorrected = nullptr;
    QCheckBox* m_raw = nullptr;
    std::vector<std::pair<std::string, QLineEdit*>> m_fields;
    QLabel* m_entryNotes = nullptr;

    QCPItemStraightLine* m_cross = nullptr;
    QCPItemText* m_crossText = nullptr;
    std::vector<plot::Run> m_shown;
    // What m_shown points into, kept alive while it is drawn, and where it was read from.
    struct Held {
        std::filesystem::path source;
        std::shared_ptr<const analysis::Analysis> analysis;
        bool whole = false; // the whole run's curves (the time axis), else the pull's
    };
    std::vector<Held> m_shownHeld;
    bool m_redrawWanted = false; // a run drawn was read again; drawn once the time axis's are in
    bool m_readingSaid = false;  // the status bar says the time axis's runs are being read
    std::vector<plot::Reading> m_readings;
    double m_crossX = 0;
    struct AxisFit {
        QPointer<QObject> axis;
        double lower = 0, upper = 0;
    };
    std::vector<AxisFit> m_fit;
    std::function<bool(const QString&)> m_confirm;
    bool m_exporting = false;
    std::shared_ptr<std::atomic<bool>> m_cancelExport = std::make_shared<std::atomic<bool>>(false);
    bool m_building = false;

    // The live run.
    LiveTail m_tail;
    QFileSystemWatcher m_watcher;
    QTimer m_liveTimer;
    QTimer m_settle;
    bool m_interacting = false;
    QElapsedTimer m_sinceLiveUpdate;
    QElapsedTimer m_sinceEstimate;
    qint64 m_liveCostNs = 0; // what the last update of the live run took
    qint64 m_estimateCostMs = 0;
    bool m_runsChanged = true;
    bool m_liveSeen = false; // Temp.dat grew (or a run was in progress) since the window opened
    std::string m_liveStart; // the run in progress as its note tells it
    std::uint64_t m_initialLog = 0; // Temp.dat's size when the window opened
    std::vector<analysis::Sample> m_liveSamples;
    std::shared_ptr<const analysis::Analysis> m_liveAnalysis;
    long m_liveUpdates = 0;
    QCPGraph* m_liveSpeed = nullptr;
    QCPGraph* m_liveVolts = nullptr;
    QCPGraph* m_liveAmps = nullptr;
    QCPGraph* m_liveTorque = nullptr;
    QCPGraph* m_livePower = nullptr;
};

} // namespace curves
