/*
 * Joins the runs document to the window's views. An edit in a view goes to the document, which
 * answers through the observer calls (listChanged, entryChanged, shownChanged and the like) that
 * bring the views up to date. Changes to the picture only start m_redraw, and file notices only
 * start m_liveTimer, so a burst of either ends in one redraw or one tick. Loads and the exports
 * marked onWorker run on m_pool and post their results back to the window's thread, where all
 * widgets and members are touched. The destructor first cuts these paths, then waits for the pool.
 */
#include "curves/curves_window.h"

#include "curves/controls_view.h"
#include "curves/curves_exporters.h"
#include "curves/curves_plot_view.h"
#include "curves/live_view.h"
#include "curves/peak_table_view.h"
#include "curves/run_fields_view.h"
#include "curves/run_list_view.h"
#include "curves/shown_numbers.h"
#include "run/run_archive.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace curves {

namespace fs = std::filesystem;

namespace {

// The live run is read and drawn at about 10 Hz while it grows: a person follows a curve no
// faster, and the window stays a small share of a core beside the recording.
constexpr int kLiveIntervalMs = 100;

// Loading a long run leaves its reading and smoothing buffers free in the loading threads' heaps;
// glibc keeps such memory resident unless asked. Handed back once the loads are done, and when
// the whole runs' curves of the time axis or of a CSV are let go.
void returnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

// What the window remembers from one session to the next (its geometry, the units chosen).
QSettings windowSettings() {
    // Built in the return statement itself: a QSettings can be neither copied nor moved, so a
    // named local could not be returned. Changing either name leaves the saved geometry and units
    // behind.
    return QSettings(QStringLiteral("Kavra"), QStringLiteral("kavra-tx9-curves"));
}

// Keys in the settings file: with a key renamed, the choice saved under the old one is no longer
// found and the base unit comes back.
constexpr char kTorqueUnitKey[] = "torque unit";
constexpr char kPowerUnitKey[] = "power unit";

// The units chosen last, by their names; the base units for a name no unit has (none saved, a
// settings file from elsewhere).
output::Units rememberedUnits() {
    const QSettings settings = windowSettings();
    output::Units units;
    // A key that was never saved reads as an empty name and takes the same way as an unknown one.
    const auto name = [&](const char* key) {
        return settings.value(QLatin1String(key)).toString().toStdString();
    };
    // The two units are looked up apart from each other, so an unknown torque name leaves a valid
    // power choice in force.
    units.torque = output::torqueUnitNamed(name(kTorqueUnitKey)).value_or(units.torque);
    units.power = output::powerUnitNamed(name(kPowerUnitKey)).value_or(units.power);
    return units;
}

// Saves the units' names, which rememberedUnits() looks up again, so the file does not depend on
// the order or numbers of the enumerators.
void rememberUnits(const output::Units& units) {
    QSettings settings = windowSettings();
    settings.setValue(QLatin1String(kTorqueUnitKey), QString::fromUtf8(output::unitOf(units.torque).name));
    settings.setValue(QLatin1String(kPowerUnitKey), QString::fromUtf8(output::unitOf(units.power).name));
}

} // namespace

// The order of the steps matters: buildUi() makes the controls and the splitter that the later
// steps use, and the observer is set only when the views it speaks to exist. The load callback
// keeps `this`, and startLoad() needs m_pool.
CurvesWindow::CurvesWindow(fs::path appDir, QWidget* parent)
    : QMainWindow(parent),
      m_document(std::move(appDir), [this](const RunsDocument::LoadRequest& r) { startLoad(r); }) {
    // kLoadThreads is the ceiling and one thread the floor, so a processor count of 1, or one that
    // cannot be told, still loads. Exports on a worker share these threads with the loads.
    m_pool.setMaxThreadCount(
        std::max(1, std::min(RunsDocument::kLoadThreads, QThread::idealThreadCount())));
    // trashCurrent() goes on only when this returns true; closing the box without an answer counts
    // as No.
    m_confirm = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("Move to trash"), question) ==
               QMessageBox::Yes;
    };
    setWindowTitle(QStringLiteral("Kavra TX9 curves — %1")
                       .arg(QString::fromStdString(m_document.appDir().string())));
    setAcceptDrops(true);
    buildUi();
    buildMenus();
    placeOnScreen();
    m_controls->setUnits(rememberedUnits());
    m_document.setAnalysisOptions(m_controls->analysisOptions());
    m_document.setObserver(this);

    // Starting a single-shot timer again while it runs only restarts it, so several changes in a
    // row give one redraw.
    m_redraw.setSingleShot(true);
    connect(&m_redraw, &QTimer::timeout, this, &CurvesWindow::redraw);
    m_liveTimer.setSingleShot(true);
    m_liveTimer.setInterval(kLiveIntervalMs);
    connect(&m_liveTimer, &QTimer::timeout, this, &CurvesWindow::liveTick);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this](const QString& file) {
        if (fs::path(file.toStdString()) == m_document.appDir() / run::kMotorListName) {
            // Written in place by an editor, or replaced (then the watch went with the old file:
            // the new one is watched at once, so an edit right after is seen too).
            m_document.readMotors();
            watchPaths();
        }
        // A running timer is left alone instead of being restarted. Notices at 0, 30 and 60 ms
        // give one tick at 100 ms; restarting at each would put the tick off for as long as the
        // file keeps growing.
        if (!m_liveTimer.isActive())
            m_liveTimer.start();
    });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& dir) {
        const fs::path changed = dir.toStdString();
        // Only noted here and listed in the next tick, so many changes in the folder within one
        // interval cost one listing.
        if (changed == m_document.runsDir())
            m_runsChanged = true;
        else if (changed == m_document.appDir())
            m_document.readMotors(); // motors.json replaced by another window or by hand
        else if (const RunSlot* s = m_document.find(changed); s && s->fromArchive)
            m_document.runFolderChanged(*s);
        if (!m_liveTimer.isActive())
            m_liveTimer.start();
    });
    // The first tick is called directly, as it sets the watches whose notices start the timer for
    // the later ones.
    liveTick();
}

CurvesWindow::~CurvesWindow() {
    // A field left by the window going away saves what was typed in it: let that happen while
    // the document is still here, then no view speaks to the window (its children are hidden and
    // deleted only after the document is gone, and a hide moves the focus again).
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
        focused->clearFocus();
    for (QObject* child : findChildren<QObject*>())
        child->disconnect(this);
    m_document.setObserver(nullptr);
    *m_cancel = true;
    // Jobs not yet begun are dropped; a running one is waited for, an export having been told to
    // stop through m_cancel. The wait is needed because a worker posts its result to this window
    // and must not do so once it is gone.
    m_pool.clear();
    m_pool.waitForDone();
}

// ---- the views ----

void CurvesWindow::buildUi() {
    auto* splitter = new QSplitter(this);
    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    auto* filter = new QLineEdit(left);
    filter->setObjectName(QStringLiteral("runFilter"));
    filter->setPlaceholderText(QStringLiteral("Filter: label, motor, tag, date…"));
    filter->setAccessibleName(QStringLiteral("Filter the runs"));
    filter->setClearButtonEnabled(true);
    leftLayout->addWidget(filter);
    connect(filter, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_document.setFilter(text.toStdString()); });
    // peakText() reads m_controls, which is made further down, so the list must not ask for a text
    // while it is being constructed.
    m_list = new RunListView(
        m_document, [this](const RunSlot& s) { return peakText(s); }, left);
    leftLayout->addWidget(m_list, 1);
    m_fields = new RunFieldsView(left);
    leftLayout->addWidget(m_fields);
    // The key travels with the signal, so the text is saved under that key whichever run is
    // current by then.
    connect(m_fields, &RunFieldsView::textEdited, this,
            [this](const std::string& key, const std::string& text) {
                try {
                    m_document.saveText(key, text);
                } catch (const std::exception& e) {
                    setStatus(QString::fromStdString(e.what()));
                }
            });
    // Turns an exception into a status message, since none may leave a slot through Qt's signal
    // delivery. The slots below capture it by value because this local ends with buildUi(), while
    // they live on with the connections.
    const auto attempt = [this](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            setStatus(QString::fromStdString(e.what()));
        }
    };
    connect(m_fields, &RunFieldsView::sheetEdited, this,
            [this, attempt](const std::vector<std::string>& texts) {
                // The texts are converted inside the attempt too: if that throws, nothing is saved
                // and the reason is shown.
                attempt([&] {
                    m_document.saveSheet(sheetOfTexts(texts, RunFieldsView::sheetCaptions()));
                });
            });
    connect(m_fields, &RunFieldsView::motorChosen, this, [this, attempt](const std::string& name) {
        attempt([&] { m_document.chooseMotor(name); });
    });
    connect(m_fields, &RunFieldsView::motorSaved, this,
            [this, attempt](const std::string& name, const std::vector<std::string>& texts) {
                attempt([&] {
                    // Thrown only to reach the handler in `attempt`, which puts the sentence in
                    // the status bar; saveMotor() is then never called.
                    if (name.empty())
                        throw std::invalid_argument(
                            "give the run's motor a name (the Motor field) to keep its sheet in "
                            "the motor list");
                    m_document.saveMotor(name, sheetOfTexts(texts, RunFieldsView::sheetCaptions()));
                });
            });
    connect(m_fields, &RunFieldsView::motorRemoved, this, [this, attempt](const std::string& name) {
        attempt([&] {
            if (m_document.motors().find(name) == nullptr)
                throw std::invalid_argument("the motor list holds no motor \"" + name +
                                            "\" (the run's Motor field names the one to remove)");
            m_document.removeMotor(name);
        });
    });
    // The observer is not set yet, so motorsChanged() cannot announce a list read before now; it
    // is put into the fields directly.
    showMotors();
    connect(m_fields, &RunFieldsView::flywheelEntered, this,
            [this](const std::string& radius, const std::string& weight) {
                try {
                    // The values go to the run that is current when the signal arrives; with none
                    // current they are dropped.
                    if (const RunSlot* s = m_document.current())
                        m_document.saveFlywheel(*s, radius, weight);
                } catch (const std::exception& e) {
                    setStatus(QString::fromStdString(e.what()));
                }
            });

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 4, 4, 4);
    m_controls = new ControlsView(right);
    rightLayout->addWidget(m_controls);
    connect(m_controls, &ControlsView::analysisChanged, this,
            [this] { m_document.setAnalysisOptions(m_controls->analysisOptions()); });
    connect(m_controls, &ControlsView::timeAxisChanged, this,
            [this](bool time) { m_document.setTimeAxis(time); });
    // The list's peak texts are written in the chosen units, so its rows are filled again. This
    // slot starts no redraw; the picture has its own signal below.
    connect(m_controls, &ControlsView::unitsChanged, this, [this] {
        rememberUnits(m_controls->units());
        m_list->showAll();
    });
    connect(m_controls, &ControlsView::pictureChanged, this, [this] { m_redraw.start(); });
    // The page on top is state that export, copy, fit and the live tick all ask for; redraw()
    // switches it.
    m_pictures = new QStackedWidget(right);
    m_plot = new CurvesPlotView(m_pictures);
    m_pictures->addWidget(m_plot);
    m_livePlot = new LiveView(m_pictures);
    m_pictures->addWidget(m_livePlot);
    rightLayout->addWidget(m_pictures, 1);
    m_peaks = new PeakTableView(right);
    rightLayout->addWidget(m_peaks);

    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    // placeOnScreen() finds the splitter by this name.
    splitter->setObjectName(QStringLiteral("splitter"));
    // On a screen smaller than the window's least size (a laptop at scale 2) the window still
    // opens within it, and its content scrolls.
    auto* scroll = new QScrollArea(this);
    // Lets the splitter grow with the window; without it the splitter would keep its own size
    // inside the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(splitter);
    setCentralWidget(scroll);
}

void CurvesWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    // Every slot handed to this captures `this` alone, not locals of buildMenus(), since it is
    // called long after that function has returned.
    const auto action = [&](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot) {
        QAction* a = menu->addAction(text);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action(file, QStringLiteral("&Open run…"), QKeySequence::Open, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open a run"),
            QString::fromStdString(m_document.runsDir().string()),
            QStringLiteral("Run report or run.json (*.csv run.json);;All files (*)"));
        if (!path.isEmpty())
            addRun(path.toStdString());
    });
    action(file, QStringLiteral("&Export…"), QKeySequence::Save, [this] {
        QString filter;
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export"),
            QString::fromStdString((m_document.appDir() / "curves.png").string()), exportFilter(),
            &filter);
        if (path.isEmpty())
            return;
        // Two rows write a .pdf: the filter chosen tells the picture from the report.
        const Exporter* chosen = exporterOfFilter(filter);
        // The filter counts only when its extension agrees with the name's. With a PDF filter
        // chosen and "a.png" typed, the two differ and the name decides; a name with an unknown
        // ending goes the same way and is refused there with a message. The string_view makes this
        // a comparison of text, not of pointers.
        const Exporter* byName = exporterFor(path.toStdString());
        if (chosen != nullptr && byName != nullptr &&
            std::string_view(chosen->extension) == byName->extension)
            exportTo(path.toStdString(), *chosen);
        else
            exportTo(path.toStdString());
    });
    action(file, QStringLiteral("&Report…"), QKeySequence::Print, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Test report of the shown runs"),
            QString::fromStdString((m_document.appDir() / "report.pdf").string()),
            exportFilter(reportExporter()));
        // The exporter is given outright, so the name's ending is not looked up and a report is
        // written whatever it is.
        if (!path.isEmpty())
            exportTo(path.toStdString(), reportExporter());
    });
    action(file, QStringLiteral("&Refresh"), QKeySequence(Qt::Key_F5),
           [this] { m_document.refresh(); });
    action(file, QStringLiteral("Move to &trash…"), QKeySequence::Delete,
           [this] { trashCurrent(); });
    file->addSeparator();
    action(file, QStringLiteral("&Quit"), QKeySequence::Quit, [this] { close(); });
    QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    QAction* copy = action(edit, QStringLiteral("&Copy picture"), QKeySequence::Copy,
                           [this] { copyPicture(); });
    // Ctrl+C in a text field copies its text; elsewhere it copies the picture.
    copy->setShortcutContext(Qt::WindowShortcut);
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    action(view, QStringLiteral("&Fit curves"), QKeySequence(Qt::CTRL | Qt::Key_0), [this] {
        // The live picture has no stored ranges and is scaled to its data; rescaleAxes() changes
        // the ranges only, so a replot must follow. The other picture goes back to the ranges it
        // was drawn with.
        if (m_pictures->currentWidget() == m_livePlot) {
            m_livePlot->rescaleAxes();
            m_livePlot->replot();
        } else {
            m_plot->fit();
        }
    });
    action(view, QStringLiteral("Focus run &list"), QKeySequence(Qt::CTRL | Qt::Key_L),
           [this] { m_list->setFocus(); });
}

// The geometry the window had when it was last closed, where it still fits a screen; else 1280
// by 800 or, on a smaller screen, most of it.
void CurvesWindow::placeOnScreen() {
    const QSettings settings = windowSettings();
    const QByteArray saved = settings.value(QStringLiteral("geometry")).toByteArray();
    // Bytes that restoreGeometry() cannot read make it return false, and the default placement
    // below is used as on a first start.
    if (!saved.isEmpty() && restoreGeometry(saved))
        return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1280, 800);
    // On a screen with 1920 by 1080 free this gives 1280 by 800, as nine tenths (1728 by 972) is
    // more; with 1280 by 720 free it gives 1152 by 648.
    const QSize size(std::min(1280, room.width() * 9 / 10), std::min(800, room.height() * 9 / 10));
    resize(size);
    move(room.center() - QPoint(size.width() / 2, size.height() / 2));
    // Reached only when no geometry was restored. A width of 1280 is shared out as 473 for the
    // list and 806 for the picture.
    if (auto* splitter = findChild<QSplitter*>(QStringLiteral("splitter")))
        splitter->setSizes({size.width() * 37 / 100, size.width() * 63 / 100});
}

void CurvesWindow::closeEvent(QCloseEvent* event) {
    // The temporary settings object writes its change out when it is destroyed at the end of this
    // statement.
    windowSettings().setValue(QStringLiteral("geometry"), saveGeometry());
    QMainWindow::closeEvent(event);
}

// The live run's peak is worked out from the data so far, a kept run's is taken from its finished
// analysis. A live run with no peak yet gives an empty text.
QString CurvesWindow::peakText(const RunSlot& s) const {
    const ShownNumbers number;
    const plot::Options o = m_controls->plotOptions();
    if (s.live) {
        const std::optional<LivePeak> peak = livePeak(m_document.live(), o.units());
        if (!peak)
            return {};
        return QStringLiteral("%1 %2 at %3 RPM")
            .arg(number(peak->power, peak->decimals), QString::fromStdString(peak->unit),
                 number(peak->rpm, 0));
    }
    // Not checked for null: a slot that is not live must have its analysis before its peak is
    // asked for.
    const analysis::Analysis& a = *s.entry.analysis;
    return QStringLiteral("%1 %2 at %3 RPM")
        .arg(number.localised(plot::peakCellText(output::peakColumn("peak_power_W"), a, o)),
             plot::unitText(o.powerUnit),
             number.localised(plot::peakCellText(output::peakColumn("peak_power_rpm"), a, o)));
}

// What the fields' note says of the current run: its problem or notes, or what the live view
// follows.
QString CurvesWindow::currentNote() const {
    const RunSlot* s = m_document.current();
    if (s == nullptr)
        return {};
    if (!s->live) {
        std::string text = s->entry.problem;
        // A problem takes the place of the notes. Otherwise the notes are joined one to a line,
        // with the break put before each but the first, so "a" and "b" give "a", a line break,
        // "b".
        if (text.empty())
            for (const std::string& n : s->entry.notes)
                text += (text.empty() ? "" : "\n") + n;
        // Left out while the run is still loading, as the load under way may change what the entry
        // needs.
        if (s->entry.needsFlywheel && !s->loading)
            text += "\nEnter the flywheel's radius and weight below to analyse the run.";
        return QString::fromStdString(text);
    }
    return m_document.live().estimating() || m_document.liveFlywheel()
               ? QStringLiteral("Following Temp.dat as it grows.")
               : QStringLiteral("Following Temp.dat as it grows; torque and power need the "
                                "flywheel, known once the controller sends its settings or a "
                                "run is kept.");
}

// ---- the document's changes ----

void CurvesWindow::listChanged() {
    // The list may now hold runs whose folders are not watched yet.
    m_list->rebuild();
    watchPaths();
}

void CurvesWindow::entryChanged(const RunSlot& slot) {
    m_list->showSlot(slot);
    // Slots are told apart by address, so `slot` must be the document's own object and not a copy.
    // Changes to other runs leave the fields alone.
    if (&slot == m_document.current())
        m_fields->show(&slot, currentNote());
}

void CurvesWindow::currentChanged() {
    m_list->showCurrent();
    m_fields->show(m_document.current(), currentNote());
}

void CurvesWindow::shownChanged() {
    m_redraw.start();
}

// The view is restarted at once, but drawing is left to liveTick(). The flag stays set while the
// other page is on top and is cleared by showLive().
void CurvesWindow::liveChanged(const LiveRun::Change& change) {
    if (change.restarted)
        m_livePlot->restart();
    m_liveDirty = true;
}

void CurvesWindow::said(const std::string& text) {
    setStatus(QString::fromStdString(text));
}

void CurvesWindow::motorsChanged() {
    showMotors();
}

void CurvesWindow::showMotors() {
    std::vector<std::string> names;
    for (const run::NamedMotor& m : m_document.motors().motors())
        names.push_back(m.name);
    m_fields->showMotors(names, QString::fromStdString(m_document.motorsProblem()));
}

// ---- loads ----

void CurvesWindow::startLoad(const RunsDocument::LoadRequest& r) {
    // The job may outlast interest in its result, so it holds a guarded pointer and a copy of the
    // request and touches no member of the window.
    QPointer<CurvesWindow> self(this);
    m_pool.start([self, r] {
        // Held by a shared pointer so that handing it to the window's thread passes a pointer and
        // not a whole loaded run.
        auto entry = std::make_shared<RunEntry>(loadRun(r.source, r.options, r.keep));
        QMetaObject::invokeMethod(
            self,
            [self, r, entry] {
                if (!self)
                    return;
                // Runs on the window's thread, so the document needs no lock. The key and id tell
                // it which request this answers.
                self->m_document.loaded(r.key, r.id, std::move(*entry));
                // Asked after each load but true only for the last one under way, so a batch of
                // loads trims the heap once.
                if (!self->m_document.loading())
                    returnFreedMemory();
            },
            Qt::QueuedConnection);
    });
}

// ---- the picture ----

void CurvesWindow::redraw() {
    // Drops a redraw still waiting, since this one covers it.
    m_redraw.stop();
    if (m_document.liveShown()) {
        m_pictures->setCurrentWidget(m_livePlot);
        // The table lists kept runs only, so it is emptied while the live run is shown.
        m_peaks->show({}, m_controls->plotOptions());
        showLive();
        return;
    }
    m_pictures->setCurrentWidget(m_plot);
    // The picture gets bare pointers: the document's shown runs own the analyses and must keep
    // them until the next show() replaces the picture.
    std::vector<plot::Run> runs;
    for (const ShownRun& r : m_document.shown())
        runs.push_back({r.label, r.analysis.get(), r.colour});
    QString empty;
    const RunSlot* current = m_document.current();
    if (m_document.readingAgain() > 0)
        setStatus(QStringLiteral("Reading %1 run(s) again for the time axis…")
                      .arg(m_document.readingAgain()));
    // Loading is tested before the problem, so a run being read again says so instead of repeating
    // an old problem. In the other cases the text stays empty.
    if (runs.empty() && current && !current->live) {
        if (current->loading)
            empty = QStringLiteral("Reading the run…");
        else if (!current->entry.problem.empty())
            empty = QStringLiteral("This run cannot be shown:\n%1")
                        .arg(QString::fromStdString(current->entry.problem));
    }
    const plot::Options options = m_controls->plotOptions();
    m_plot->show(std::move(runs), options, empty);
    // `runs` was moved into the plot above, so the table takes them back from there; it must come
    // after m_plot->show().
    m_peaks->show(m_plot->runs(), options);
    returnFreedMemory();
}

void CurvesWindow::showLive() {
    // Draws whether or not the flag was set, as redraw() calls it on a change of page. While the
    // run is estimating, the note is left out of the picture.
    m_liveDirty = false;
    m_livePlot->show(livePicture(m_document.live(), m_controls->units()),
                     m_document.live().estimating() ? QString() : currentNote());
}

// ---- the live run and the watched files ----

void CurvesWindow::watchPaths() {
    // Adds only what is not yet watched, so it can be called at every tick. A path that does not
    // exist is skipped and tried again at the next call: a motor list made later changes the
    // watched application folder, and that notice starts the tick which picks the file up.
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    std::vector<fs::path> paths = {m_document.appDir(), m_document.runsDir(),
                                   m_document.live().path(),
                                   m_document.appDir() / run::kMotorListName};
    // Each kept run's folder: run.json is replaced there when `tx9 label` or another window
    // edits it.
    for (const auto& s : m_document.list())
        if (s->fromArchive)
            paths.push_back(s->entry.source);
    QStringList add;
    for (const fs::path& p : paths) {
        const QString q = QString::fromStdString(p.string());
        // With an error code exists() does not throw; a path that cannot be examined counts as
        // missing.
        std::error_code ec;
        if (!watched.contains(q) && fs::exists(p, ec))
            add << q;
    }
    if (!add.isEmpty())
        m_watcher.addPaths(add);
}

void CurvesWindow::liveTick() {
    // The watches come before the reading: a change made between the two then still raises a
    // notice, while in the reverse order it could go unseen.
    watchPaths();
    if (m_runsChanged) {
        // Cleared before the listing, so a change noted in the course of it is kept for the next
        // tick.
        m_runsChanged = false;
        m_document.listArchive();
    }
    m_document.pollLive();
    // With the other page on top nothing is drawn and the flag stays set; redraw() draws the live
    // picture when its page comes back.
    if (m_liveDirty && m_pictures->currentWidget() == m_livePlot)
        showLive();
}

// ---- export, copy, trash ----

void CurvesWindow::exportTo(const fs::path& file,
                            std::function<void(const std::string& error)> done) {
    // Chooses the exporter by the name's ending. A refusal reaches both the status bar and `done`,
    // so a caller waiting on `done` hears of it.
    const Exporter* exporter = exporterFor(file);
    if (exporter == nullptr) {
        const std::string error =
            "cannot export " + file.string() + ": the name must end in " + exportExtensions();
        setStatus(QString::fromStdString(error));
        if (done)
            done(error);
        return;
    }
    exportTo(file, *exporter, std::move(done));
}

void CurvesWindow::exportTo(const fs::path& file, const Exporter& chosen,
                            std::function<void(const std::string& error)> done) {
    // The one way out for success and failure alike: an empty error means the file was saved. It
    // captures the bare `this`, so a posted call must first make sure the window still exists.
    const auto finish = [this](const std::string& error, const fs::path& f,
                               const std::function<void(const std::string&)>& then) {
        setStatus(error.empty() ? QStringLiteral("Saved %1").arg(QString::fromStdString(f.string()))
                                : QString::fromStdString(error));
        if (then)
            then(error);
    };
    // A worker keeps this pointer after the function returns, so `chosen` must outlive the job and
    // may not be a temporary.
    const Exporter* exporter = &chosen;
    ExportSource source;
    source.units = m_controls->units();
    source.picture =
        m_pictures->currentWidget() == m_livePlot ? static_cast<QCustomPlot*>(m_livePlot) : m_plot;
    // Written here and now on the window's thread, so such an exporter may use the picture widget.
    // With the live picture on top no runs are passed, only the picture.
    if (!exporter->onWorker) {
        if (m_pictures->currentWidget() != m_livePlot)
            for (const ShownRun& r : m_document.shown())
                source.runs.push_back({r.slot->entry.source, r.label, r.analysis->options,
                                       r.whole ? r.analysis : nullptr, r.analysis});
        finish(exporter->write(source, file, *m_cancel), file, done);
        return;
    }
    // One export on a worker at a time. The flag is set and cleared on the window's thread only,
    // so it needs no lock, and the refusal goes through `finish` so that `done` is still called.
    if (m_exporting) {
        finish(std::string(exporter->failure) + " to " + file.string() +
                   ": the curves CSV begun before is still being written",
               file, done);
        return;
    }
    // Widgets may be used on the window's thread only, so the worker gets none.
    source.picture = nullptr;
    // The fourth value is filled only for a run held whole; for the others it is null, and the
    // source path and options go along with the analysis that is shown.
    for (const ShownRun& r : m_document.shown())
        source.runs.push_back({r.slot->entry.source, r.label, r.analysis->options,
                               r.whole ? r.analysis : nullptr, r.analysis});
    m_exporting = true;
    setStatus(QStringLiteral("Writing the curves of %1 run(s) to %2…")
                  .arg(source.runs.size())
                  .arg(QString::fromStdString(file.string())));
    QPointer<CurvesWindow> self(this);
    // The closure is mutable because it empties `source` and moves `done` onward. It holds its own
    // `cancel`, so the flag can be read without touching the window.
    m_pool.start([self, file, exporter, source = std::move(source), cancel = m_cancel,
                  done = std::move(done), finish]() mutable {
        const std::string error = exporter->write(source, file, *cancel);
        // Lets go of the analyses before the result is posted, so that the trim on the window's
        // thread can hand their memory back.
        source.runs.clear();
        QMetaObject::invokeMethod(
            self,
            [self, file, error, done = std::move(done), finish] {
                // Must come before `finish`, which uses the window through a bare pointer.
                if (!self)
                    return;
                self->m_exporting = false;
                if (!self->m_document.loading())
                    returnFreedMemory();
                finish(error, file, done);
            },
            Qt::QueuedConnection);
    });
}

void CurvesWindow::copyPicture() {
    QCustomPlot* target =
        m_pictures->currentWidget() == m_livePlot ? static_cast<QCustomPlot*>(m_livePlot) : m_plot;
    QApplication::clipboard()->setPixmap(target->toPixmap());
    setStatus(QStringLiteral("Picture copied"));
}

void CurvesWindow::trashCurrent() {
    const RunSlot* s = m_document.current();
    // The live run and runs opened from outside the archive are never moved.
    if (s == nullptr || s->live || !s->fromArchive)
        return;
    // Copied before the question is asked: the dialog runs an event loop in which the list can be
    // rebuilt, so `s` must not be used after it.
    const QString path = QString::fromStdString(s->entry.source.string());
    if (!m_confirm(QStringLiteral("Move the run %1 (%2) to the trash?")
                       .arg(QString::fromStdString(s->entry.name),
                            QString::fromStdString(s->entry.label))))
        return;
    // Qt's trash is the desktop's (XDG_DATA_HOME/Trash); where that folder's parent is missing
    // it falls back to a "files" folder of the current directory. Made first, so the run lands
    // in the trash or stays where it is.
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataHome.isEmpty()) {
        setStatus(QStringLiteral("Cannot move %1 to the trash: there is no home folder for it")
                      .arg(path));
        return;
    }
    // With a data folder of ~/.local/share this is ~/.local/share/Trash, with "files" and "info"
    // inside. Folders that are already there are no error.
    const fs::path trash = fs::path(dataHome.toStdString()) / "Trash";
    std::error_code ec;
    fs::create_directories(trash / "files", ec);
    // Skipped after a failure, as a second call would overwrite the first error in `ec`.
    if (!ec)
        fs::create_directories(trash / "info", ec);
    if (ec) {
        setStatus(QStringLiteral("Cannot move %1 to the trash: cannot make %2: %3")
                      .arg(path, QString::fromStdString(trash.string()),
                           QString::fromStdString(ec.message())));
        return;
    }
    if (!QFile::moveToTrash(path)) {
        setStatus(QStringLiteral("Cannot move %1 to the trash").arg(path));
        return;
    }
    setStatus(QStringLiteral("Moved %1 to the trash").arg(path));
    // Listed again at once, without waiting for the folder's notice and the next tick.
    m_document.listArchive();
}

void CurvesWindow::setStatus(const QString& text) {
    // Shown for ten seconds, or until the next message replaces it.
    statusBar()->showMessage(text, 10000);
}

void CurvesWindow::addRun(const fs::path& path) {
    m_document.addRun(path);
}

void CurvesWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Takes any URL at this point; which of them are local files is sorted out on the drop.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CurvesWindow::dropEvent(QDropEvent* event) {
    // Each local file is added on its own, and other URLs in the same drop are passed over.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            addRun(url.toLocalFile().toStdString());
    event->acceptProposedAction();
}

} // namespace curves
