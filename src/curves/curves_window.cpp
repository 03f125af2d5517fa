#include "curves/curves_window.h"

#include "plot/analysis_output.h"
#include "run/run_archive.h"

#include <nlohmann/json.hpp>
#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <fstream>
#include <set>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace curves {

namespace fs = std::filesystem;

namespace {

constexpr int kLiveIntervalMs = 1000 / 30; // at most 30 updates of the live run a second
constexpr std::size_t kLiveEstimateSamples = 100;

// Loading a long run leaves its reading and smoothing buffers free in the loading threads' heaps;
// glibc keeps such memory resident unless asked. Handed back once the loads are done, and when
// the whole runs' curves of the time axis or of a CSV are let go.
void returnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}
constexpr int kColumnTime = 0, kColumnLabel = 1, kColumnPeak = 2;

std::string keyOf(const fs::path& p) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(p, ec);
    return (ec ? p : canonical).lexically_normal().string();
}

// "2026-12-23T18:00:00+01:00" as "2026-12-23 18:00:00".
std::string shownTime(const std::string& time) {
    if (time.size() >= 19 && time[10] == 'T')
        return time.substr(0, 10) + " " + time.substr(11, 8);
    return time;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines)
        out += (out.empty() ? "" : "\n") + l;
    return out;
}

const char* captionOf(const std::string& key) {
    if (key == "label")
        return "&Label";
    if (key == "motor")
        return "&Motor";
    if (key == "esc")
        return "&ESC";
    if (key == "battery")
        return "&Battery";
    if (key == "propeller")
        return "&Propeller/flywheel";
    return "&Notes";
}

// A shown run as the curves CSV writes it: its whole curves when the window holds them (the time
// axis), else the run read again.
struct CsvRun {
    fs::path source;
    std::string label;
    analysis::Options options;
    std::shared_ptr<const analysis::Analysis> whole;
};

// The curves CSV of `runs`, one run's whole curves in memory at a time. Empty when written, else
// why not (and no file is left).
std::string writeCurvesFile(const fs::path& file, const std::vector<CsvRun>& runs,
                            const std::atomic<bool>& cancel) {
    std::string error;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        if (!out)
            return "cannot write " + file.string();
        plot::writeCurvesCsvHeader(out);
        for (const CsvRun& run : runs) {
            if (cancel) {
                error = "the curves were not all written to " + file.string() +
                        ": the window was closed";
                break;
            }
            std::shared_ptr<const analysis::Analysis> whole = run.whole;
            if (!whole) {
                RunEntry entry = loadRun(run.source, run.options, Keep::Whole);
                if (!entry.whole) {
                    error = "cannot write " + file.string() + ": " + entry.problem;
                    break;
                }
                whole = std::move(entry.whole);
            }
            plot::writeCurvesCsvRows(out, {run.source.string(), run.label, whole.get()});
        }
        out.close();
        if (error.empty() && !out)
            error = "cannot write " + file.string();
    }
    if (!error.empty()) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return error;
}

} // namespace

CurvesWindow::CurvesWindow(fs::path appDir, QWidget* parent)
    : QMainWindow(parent), m_appDir(std::move(appDir)), m_runsDir(m_appDir / run::kRunsFolderName),
      m_tail(m_appDir / "Temp.dat") {
    m_pool.setMaxThreadCount(std::max(1, std::min(4, QThread::idealThreadCount())));
    m_confirm = [this](const QString& question) {
        return QMessageBox::question(this, QStringLiteral("Move to trash"), question) ==
               QMessageBox::Yes;
    };
    setWindowTitle(
        QStringLiteral("Kavra TX9 curves — %1").arg(QString::fromStdString(m_appDir.string())));
    setAcceptDrops(true);
    buildUi();
    buildMenus();

    // The run log as it stands now belongs to an earlier run unless one is being recorded; only
    // what it gains from here (or a run in progress) makes the live entry.
    std::error_code ec;
    m_initialLog = fs::exists(m_tail.path(), ec) ? fs::file_size(m_tail.path(), ec) : 0;
    m_liveTimer.setSingleShot(true);
    connect(&m_liveTimer, &QTimer::timeout, this, &CurvesWindow::liveTick);
    connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { scheduleLive(); });
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this](const QString& dir) {
        if (fs::path(dir.toStdString()) == m_runsDir)
            m_runsChanged = true;
        scheduleLive();
    });
    m_sinceLiveUpdate.start();
    watchPaths();
    liveTick();
}

CurvesWindow::~CurvesWindow() {
    *m_cancelExport = true;
    m_pool.clear();
    m_pool.waitForDone();
}

void CurvesWindow::buildUi() {
    auto* splitter = new QSplitter(this);

    auto* left = new QWidget(splitter);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 4, 4);
    m_list = new QTreeWidget(left);
    m_list->setColumnCount(3);
    m_list->setHeaderLabels(
        {QStringLiteral("Time"), QStringLiteral("Label"), QStringLiteral("Peak output power")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAccessibleName(QStringLiteral("Runs"));
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_list->installEventFilter(this);
    leftLayout->addWidget(m_list, 1);
    connect(m_list, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (m_building || column != kColumnTime)
            return;
        for (auto& s : m_slots)
            if (s->item == item) {
                const bool checked = item->checkState(kColumnTime) == Qt::Checked;
                if (s->checked != checked) {
                    s->checked = checked;
                    redraw();
                }
            }
    });
    connect(m_list, &QTreeWidget::currentItemChanged, this, [this] {
        if (m_building)
            return;
        showCurrentTexts();
        redraw();
    });

    auto* form = new QFormLayout;
    for (const char* key : kEditableKeys) {
        auto* field = new QLineEdit(left);
        field->setObjectName(QString::fromLatin1(key));
        field->setEnabled(false);
        form->addRow(QString::fromLatin1(captionOf(key)), field);
        m_fields.emplace_back(key, field);
        const std::string k = key;
        connect(field, &QLineEdit::editingFinished, this, [this, k] { saveText(k); });
    }
    leftLayout->addLayout(form);
    m_entryNotes = new QLabel(left);
    m_entryNotes->setWordWrap(true);
    m_entryNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    leftLayout->addWidget(m_entryNotes);

    auto* right = new QWidget(splitter);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 4, 4, 4);
    auto* controls = new QHBoxLayout;
    auto* switches = new QHBoxLayout;
    const auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, right);
        l->setBuddy(buddy);
        controls->addWidget(l);
        controls->addWidget(buddy);
    };
    m_windowMs = new QSpinBox(right);
    m_windowMs->setRange(20, 5000);
    m_windowMs->setSingleStep(20);
    m_windowMs->setSuffix(QStringLiteral(" ms"));
    m_windowMs->setValue(static_cast<int>(analysis::kDefaultWindowMs));
    m_windowMs->setKeyboardTracking(false);
    label(QStringLiteral("S&moothing"), m_windowMs);
    m_xAxis = new QComboBox(right);
    m_xAxis->addItems({QStringLiteral("RPM"), QStringLiteral("Time")});
    label(QStringLiteral("&X axis"), m_xAxis);
    m_torqueUnit = new QComboBox(right);
    m_torqueUnit->addItems({plot::unitText(plot::TorqueUnit::MilliNewtonMetre),
                            plot::unitText(plot::TorqueUnit::NewtonMetre)});
    label(QStringLiteral("&Torque"), m_torqueUnit);
    m_powerUnit = new QComboBox(right);
    m_powerUnit->addItems(
        {plot::unitText(plot::PowerUnit::Watt), plot::unitText(plot::PowerUnit::Horsepower)});
    label(QStringLiteral("Po&wer"), m_powerUnit);
    m_efficiency = new QCheckBox(QStringLiteral("E&fficiency"), right);
    m_inputPower = new QCheckBox(QStringLiteral("&Input power"), right);
    m_correction = new QCheckBox(QStringLiteral("&Rundown correction"), right);
    m_correction->setChecked(true);
    m_uncorrected = new QCheckBox(QStringLiteral("&Uncorrected curve"), right);
    m_uncorrected->setChecked(true);
    m_raw = new QCheckBox(QStringLiteral("Ra&w points"), right);
    m_raw->setChecked(true);
    controls->addStretch(1);
    for (QCheckBox* box : {m_efficiency, m_inputPower, m_correction, m_uncorrected, m_raw})
        switches->addWidget(box);
    switches->addStretch(1);
    rightLayout->addLayout(controls);
    rightLayout->addLayout(switches);

    connect(m_windowMs, &QSpinBox::valueChanged, this, [this] { reanalyseAll(); });
    connect(m_correction, &QCheckBox::toggled, this, [this] { reanalyseAll(); });
    for (QComboBox* box : {m_xAxis, m_torqueUnit, m_powerUnit})
        connect(box, &QComboBox::currentIndexChanged, this, [this] {
            redraw();
            for (auto& s : m_slots)
                updateItem(*s);
        });
    for (QCheckBox* box : {m_efficiency, m_inputPower, m_uncorrected, m_raw})
        connect(box, &QCheckBox::toggled, this, [this] { redraw(); });

    m_pictures = new QStackedWidget(right);
    m_plot = new QCustomPlot(m_pictures);
    m_plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    m_plot->setMouseTracking(true);
    m_plot->setFocusPolicy(Qt::StrongFocus);
    m_plot->installEventFilter(this);
    // The crosshair on a layer of its own: moving it redraws that layer only.
    m_plot->addLayer(QStringLiteral("crosshair"), nullptr, QCustomPlot::limAbove);
    QCPLayer* crossLayer = m_plot->layer(QStringLiteral("crosshair"));
    crossLayer->setMode(QCPLayer::lmBuffered);
    m_cross = new QCPItemStraightLine(m_plot);
    m_cross->setLayer(crossLayer);
    m_cross->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    m_cross->setVisible(false);
    m_crossText = new QCPItemText(m_plot);
    m_crossText->setLayer(crossLayer);
    m_crossText->setPositionAlignment(Qt::AlignTop | Qt::AlignLeft);
    m_crossText->position->setType(QCPItemPosition::ptAxisRectRatio);
    m_crossText->position->setCoords(0.01, 0.01);
    m_crossText->setTextAlignment(Qt::AlignLeft);
    m_crossText->setBrush(QBrush(QColor(255, 255, 255, 220)));
    m_crossText->setPadding(QMargins(4, 2, 4, 2));
    m_crossText->setVisible(false);
    connect(m_plot, &QCustomPlot::mouseMove, this, [this](QMouseEvent* e) {
        crosshairAt(m_plot->xAxis->pixelToCoord(e->position().x()));
    });
    connect(m_plot, &QCustomPlot::mouseDoubleClick, this, [this] { fit(); });
    m_settle.setSingleShot(true);
    m_settle.setInterval(200);
    connect(&m_settle, &QTimer::timeout, this, [this] { setInteracting(false); });
    connect(m_plot, &QCustomPlot::mousePress, this, [this] { setInteracting(true); });
    connect(m_plot, &QCustomPlot::mouseWheel, this, [this] { setInteracting(true); });
    connect(m_plot, &QCustomPlot::mouseRelease, this, [this] { m_settle.start(); });
    m_pictures->addWidget(m_plot);

    m_livePlot = new QCustomPlot(m_pictures);
    m_livePlot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // Redrawn up to 30 times a second beside a recording: plain lines cost a fraction.
    m_livePlot->setNotAntialiasedElements(QCP::aeAll);
    m_pictures->addWidget(m_livePlot);
    startLiveView();
    rightLayout->addWidget(m_pictures, 1);

    m_peaks = new QTableWidget(right);
    m_peaks->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_peaks->setMaximumHeight(170);
    m_peaks->verticalHeader()->setVisible(false);
    rightLayout->addWidget(m_peaks);

    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 3);
    setCentralWidget(splitter);
    resize(1280, 800);
    splitter->setSizes({470, 810});
}

void CurvesWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    const auto action = [&](QMenu* menu, const QString& text, const QKeySequence& keys, auto slot) {
        QAction* a = menu->addAction(text);
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    action(file, QStringLiteral("&Open run…"), QKeySequence::Open, [this] {
        const QString path = QFileDialog::getOpenFileName(
            this, QStringLiteral("Open a run"), QString::fromStdString(m_runsDir.string()),
            QStringLiteral("Run report or run.json (*.csv run.json);;All files (*)"));
        if (path.isEmpty())
            return;
        fs::path p = path.toStdString();
        addRun(p.filename() == run::kRunJsonName ? p.parent_path() : p);
    });
    action(file, QStringLiteral("&Export…"), QKeySequence::Save, [this] {
        const QString path = QFileDialog::getSaveFileName(
            this, QStringLiteral("Export"),
            QString::fromStdString((m_appDir / "curves.png").string()),
            QStringLiteral(
                "PNG picture (*.png);;SVG picture (*.svg);;PDF (*.pdf);;Curves as CSV (*.csv)"));
        if (path.isEmpty())
            return;
        try {
            exportTo(path.toStdString());
        } catch (const std::exception& e) {
            setStatus(QString::fromStdString(e.what()));
        }
    });
    action(file, QStringLiteral("&Refresh"), QKeySequence(Qt::Key_F5), [this] { refresh(); });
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
    action(view, QStringLiteral("&Fit curves"), QKeySequence(Qt::CTRL | Qt::Key_0),
           [this] { fit(); });
    action(view, QStringLiteral("Focus run &list"), QKeySequence(Qt::CTRL | Qt::Key_L),
           [this] { m_list->setFocus(); });
}

analysis::Options CurvesWindow::analysisOptions() const {
    analysis::Options o;
    o.windowMs = m_windowMs->value();
    o.correction = m_correction->isChecked();
    return o;
}

plot::Options CurvesWindow::plotOptions() const {
    plot::Options o;
    o.x = m_xAxis->currentIndex() == 1 ? plot::XAxis::Time : plot::XAxis::Rpm;
    o.series = plot::kTorque | plot::kOutputPower;
    if (m_efficiency->isChecked())
        o.series |= plot::kEfficiency;
    if (m_inputPower->isChecked())
        o.series |= plot::kInputPower;
    o.torqueUnit = m_torqueUnit->currentIndex() == 1 ? plot::TorqueUnit::NewtonMetre
                                                     : plot::TorqueUnit::MilliNewtonMetre;
    o.powerUnit =
        m_powerUnit->currentIndex() == 1 ? plot::PowerUnit::Horsepower : plot::PowerUnit::Watt;
    o.uncorrected = m_uncorrected->isChecked();
    o.rawPoints = m_raw->isChecked();
    return o;
}

CurvesWindow::Slot* CurvesWindow::slotOf(const fs::path& source) const {
    if (source.empty())
        return liveSlot();
    const std::string key = keyOf(source);
    for (const auto& s : m_slots)
        if (!s->live && keyOf(s->entry.source) == key)
            return s.get();
    return nullptr;
}

CurvesWindow::Slot* CurvesWindow::currentSlot() const {
    QTreeWidgetItem* item = m_list->currentItem();
    for (const auto& s : m_slots)
        if (s->item == item && item != nullptr)
            return s.get();
    return nullptr;
}

CurvesWindow::Slot* CurvesWindow::liveSlot() const {
    for (const auto& s : m_slots)
        if (s->live)
            return s.get();
    return nullptr;
}

// The archive's runs as they are now: new ones added and read, vanished ones dropped; the live
// entry stays on top, runs added by hand below the archive's.
void CurvesWindow::listArchive() {
    const run::RunArchive archive(m_appDir, {});
    const std::vector<run::KeptRun> kept = archive.list();
    std::vector<std::unique_ptr<Slot>> next;
    if (Slot* live = liveSlot())
        for (auto& s : m_slots)
            if (s.get() == live)
                next.push_back(std::move(s));
    std::set<std::string> keys;
    for (const run::KeptRun& k : kept) {
        const std::string key = keyOf(k.dir);
        keys.insert(key);
        auto it = std::find_if(m_slots.begin(), m_slots.end(), [&](const auto& s) {
            return s && !s->live && keyOf(s->entry.source) == key;
        });
        if (it != m_slots.end()) {
            next.push_back(std::move(*it));
            continue;
        }
        auto slot = std::make_unique<Slot>();
        slot->fromArchive = true;
        slot->entry.source = k.dir;
        slot->entry.name = k.name;
        slot->entry.time = k.start.empty() ? k.name : k.start;
        slot->entry.label = k.label.empty() ? k.name : k.label;
        next.push_back(std::move(slot));
        load(*next.back(), Keep::Pull);
    }
    for (auto& s : m_slots)
        if (s && !s->live && !s->fromArchive && keys.count(keyOf(s->entry.source)) == 0)
            next.push_back(std::move(s));
    const bool lost =
        std::any_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s && s->checked; });
    // Entries of runs gone from the archive (moved to the trash, deleted) leave the list.
    m_building = true;
    for (auto& s : m_slots)
        if (s)
            delete s->item;
    m_building = false;
    m_slots = std::move(next);
    rebuildList();
    if (lost)
        redraw();
}

void CurvesWindow::rebuildList() {
    const fs::path current = currentSlot() ? currentSlot()->entry.source : fs::path();
    const bool liveCurrent = currentSlot() && currentSlot()->live;
    m_building = true;
    std::vector<QTreeWidgetItem*> items;
    for (auto& s : m_slots) {
        if (s->item == nullptr) {
            s->item = new QTreeWidgetItem;
            s->item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable |
                              (s->live ? Qt::NoItemFlags : Qt::ItemIsUserCheckable));
        }
    }
    while (m_list->topLevelItemCount() > 0)
        m_list->takeTopLevelItem(0);
    for (auto& s : m_slots) {
        m_list->addTopLevelItem(s->item);
        updateItem(*s);
    }
    Slot* again = liveCurrent ? liveSlot() : (current.empty() ? nullptr : slotOf(current));
    if (again == nullptr && !m_slots.empty())
        again = m_slots.front().get();
    if (again)
        m_list->setCurrentItem(again->item);
    m_building = false;
    showCurrentTexts();
}

void CurvesWindow::updateItem(Slot& s) {
    if (s.item == nullptr)
        return;
    const bool was = m_building;
    m_building = true;
    const RunEntry& e = s.entry;
    if (s.live) {
        s.item->setText(kColumnTime, QString::fromLatin1(kLiveName));
        s.item->setText(kColumnLabel, QStringLiteral("%1 records").arg(m_liveSamples.size()));
        s.item->setText(kColumnPeak, m_liveAnalysis && !m_liveAnalysis->pull.empty()
                                         ? QString::fromStdString(peakText(m_liveAnalysis->peaks))
                                         : QString());
    } else {
        s.item->setCheckState(kColumnTime, s.checked ? Qt::Checked : Qt::Unchecked);
        s.item->setText(kColumnTime, QString::fromStdString(shownTime(e.time)));
        s.item->setText(kColumnLabel, QString::fromStdString(e.label));
        QString peak;
        if (s.loading)
            peak = QStringLiteral("reading…");
        else if (!e.problem.empty())
            peak = QStringLiteral("cannot be shown");
        else if (e.analysis && !plot::hasMainPull(*e.analysis))
            peak = e.analysis->warnings.empty()
                       ? QStringLiteral("no pull found")
                       : QString::fromStdString(e.analysis->warnings.front().text);
        else if (e.analysis)
            peak = plot::peakCellText(plot::peakColumn("peak_power_W"), *e.analysis, plotOptions()) + QLatin1Char(' ') +
                   plot::unitText(plotOptions().powerUnit) + QStringLiteral(" at ") +
                   plot::peakCellText(plot::peakColumn("peak_power_rpm"), *e.analysis, plotOptions()) +
                   QStringLiteral(" RPM");
        if (!s.loading && warned(e))
            peak = QStringLiteral("\u26a0 ") + peak;
        s.item->setText(kColumnPeak, peak);
        const QString tip = QString::fromStdString(entryTip(e));
        for (int c = 0; c < 3; ++c) {
            s.item->setToolTip(c, tip);
            s.item->setForeground(c, e.problem.empty() ? QBrush() : QBrush(QColor(170, 0, 0)));
        }
    }
    m_building = was;
}

void CurvesWindow::load(Slot& slot, Keep keep) {
    slot.loading = true;
    slot.loadKeep = keep;
    slot.loadId = ++m_nextLoadId;
    ++m_pending;
    const std::string key = keyOf(slot.entry.source);
    const long id = slot.loadId;
    const analysis::Options options = analysisOptions();
    const fs::path source = slot.entry.source;
    QPointer<CurvesWindow> self(this);
    m_pool.start([self, key, id, options, source, keep] {
        auto entry = std::make_shared<RunEntry>(loadRun(source, options, keep));
        QMetaObject::invokeMethod(
            self,
            [self, key, id, entry] {
                if (self)
                    self->loaded(key, id, entry);
            },
            Qt::QueuedConnection);
    });
    updateItem(slot);
}

Keep CurvesWindow::keepFor(const Slot& slot) const {
    const bool time = m_xAxis->currentIndex() == 1;
    return time && !slot.live && (slot.checked || &slot == currentSlot()) ? Keep::Whole
                                                                          : Keep::Pull;
}

// Drawn by redraw: the checked runs that can be shown; none such: the current one.
bool CurvesWindow::drawn(const Slot& slot) const {
    if (slot.live || !slot.entry.analysis)
        return false;
    const bool anyChecked = std::any_of(m_slots.begin(), m_slots.end(), [](const auto& s) {
        return !s->live && s->checked && s->entry.analysis;
    });
    return anyChecked ? slot.checked : &slot == currentSlot();
}

// The whole runs' curves are kept only while the time axis shows them.
void CurvesWindow::dropUnshownWholes() {
    bool dropped = false;
    for (auto& s : m_slots) {
        if (!s->entry.whole)
            continue;
        const bool shown = std::any_of(m_shown.begin(), m_shown.end(), [&](const plot::Run& r) {
            return r.analysis == s->entry.whole.get();
        });
        if (!shown) {
            s->entry.whole.reset();
            dropped = true;
        }
    }
    if (dropped && m_pending == 0)
        returnFreedMemory();
}

void CurvesWindow::loaded(const std::string& key, long loadId,
                          const std::shared_ptr<RunEntry>& entry) {
    --m_pending;
    for (auto& s : m_slots) {
        if (s->live || s->loadId != loadId || keyOf(s->entry.source) != key)
            continue;
        s->entry = std::move(*entry);
        s->loading = false;
        if (keepFor(*s) == Keep::Pull)
            s->entry.whole.reset(); // the time axis was left while the run was read
        updateItem(*s);
        if (s.get() == currentSlot())
            showCurrentTexts();
        if (s->checked || s.get() == currentSlot())
            m_redrawWanted = true;
    }
    // Against time each run's whole curves arrive in turn: drawn once all are in.
    const bool wholesComing = std::any_of(m_slots.begin(), m_slots.end(), [](const auto& s) {
        return s->loading && s->loadKeep == Keep::Whole;
    });
    if (m_redrawWanted && !(m_xAxis->currentIndex() == 1 && wholesComing)) {
        m_redrawWanted = false;
        redraw();
    }
    if (m_pending == 0)
        returnFreedMemory();
}

bool CurvesWindow::loading() const {
    return m_pending > 0;
}

// The runs are read again: the window keeps only their pulls' curves.
void CurvesWindow::reanalyseAll() {
    for (auto& s : m_slots)
        if (!s->live && s->entry.analysis)
            load(*s, keepFor(*s));
    m_sinceEstimate.invalidate();
}

void CurvesWindow::refresh() {
    for (auto& s : m_slots)
        if (!s->live)
            load(*s, keepFor(*s));
    m_runsChanged = true;
    liveTick();
}

void CurvesWindow::addRun(const fs::path& given) {
    fs::path path = given;
    if (path.filename() == run::kRunJsonName)
        path = path.parent_path();
    if (Slot* s = slotOf(path)) {
        s->checked = true;
        updateItem(*s);
        m_list->setCurrentItem(s->item);
        redraw();
        return;
    }
    auto slot = std::make_unique<Slot>();
    slot->entry.source = path;
    slot->entry.name = path.filename().string();
    slot->entry.time = slot->entry.name;
    slot->entry.label = slot->entry.name;
    slot->checked = true;
    m_slots.push_back(std::move(slot));
    load(*m_slots.back(), m_xAxis->currentIndex() == 1 ? Keep::Whole : Keep::Pull);
    rebuildList();
    m_list->setCurrentItem(m_slots.back()->item);
}

std::vector<CurvesWindow::EntryView> CurvesWindow::entries() const {
    std::vector<EntryView> out;
    for (const auto& s : m_slots) {
        EntryView v;
        v.live = s->live;
        v.name = s->live ? kLiveName : s->entry.name;
        v.time = s->item ? s->item->text(kColumnTime).toStdString() : s->entry.time;
        v.label = s->live ? std::string() : s->entry.label;
        v.peak = s->item ? s->item->text(kColumnPeak).toStdString() : std::string();
        v.problem = s->entry.problem;
        v.notes = joined(s->entry.notes);
        v.checked = s->checked;
        v.loading = s->loading;
        v.usable = s->entry.usable();
        v.source = s->entry.source;
        out.push_back(v);
    }
    return out;
}

void CurvesWindow::setChecked(const fs::path& source, bool checked) {
    if (Slot* s = slotOf(source); s && s->item && !s->live)
        s->item->setCheckState(kColumnTime, checked ? Qt::Checked : Qt::Unchecked);
}

void CurvesWindow::setCurrent(const fs::path& source) {
    if (Slot* s = slotOf(source); s && s->item)
        m_list->setCurrentItem(s->item);
}

void CurvesWindow::setWindowMs(int ms) {
    m_windowMs->setValue(ms);
}

void CurvesWindow::setXAxis(plot::XAxis x) {
    m_xAxis->setCurrentIndex(x == plot::XAxis::Time ? 1 : 0);
}

void CurvesWindow::setExtraSeries(bool efficiency, bool inputPower) {
    m_efficiency->setChecked(efficiency);
    m_inputPower->setChecked(inputPower);
}

std::vector<plot::Run> CurvesWindow::shownRuns() const {
    return m_shown;
}

bool CurvesWindow::liveShown() const {
    return m_pictures->currentWidget() == m_livePlot;
}

// The checked runs; none checked: the current one.
void CurvesWindow::redraw() {
    Slot* current = currentSlot();
    if (current && current->live &&
        std::none_of(m_slots.begin(), m_slots.end(), [](const auto& s) { return s->checked; })) {
        m_pictures->setCurrentWidget(m_livePlot);
        m_shown.clear();
        m_shownHeld.clear();
        dropUnshownWholes();
        updatePeakTable({});
        return;
    }
    m_pictures->setCurrentWidget(m_plot);
    m_settle.stop();
    m_interacting = false;
    m_plot->setNotAntialiasedElements(QCP::aeNone);
    // Against time the runs' whole curves, read again where the window does not hold them (drawn
    // again once they are all in, see loaded).
    const plot::Options options = plotOptions();
    const bool time = options.x == plot::XAxis::Time;
    std::vector<plot::Run> runs;
    std::vector<Held> held;
    int colour = 0;
    int reading = 0;
    for (const auto& s : m_slots) {
        if (!drawn(*s))
            continue;
        const int c = colour++;
        if (!time) {
            runs.push_back({s->entry.label, s->entry.analysis.get(), c});
            held.push_back({s->entry.source, s->entry.analysis, false});
        } else if (s->entry.whole) {
            runs.push_back({s->entry.label, s->entry.whole.get(), c});
            held.push_back({s->entry.source, s->entry.whole, true});
        } else {
            ++reading;
            if (!(s->loading && s->loadKeep == Keep::Whole))
                load(*s, Keep::Whole);
        }
    }
    m_shown = runs;
    m_shownHeld = std::move(held);
    m_redrawWanted = false;
    dropUnshownWholes();
    if (reading > 0)
        setStatus(QStringLiteral("Reading %1 run(s) again for the time axis…").arg(reading));
    else if (m_readingSaid)
        statusBar()->clearMessage();
    m_readingSaid = reading > 0;
    plot::draw(*m_plot, m_shown, options);
    QList<QCPAxis*> vertical;
    for (QCPAxis* axis : m_plot->axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight))
        if (axis->visible())
            vertical << axis;
    m_plot->axisRect()->setRangeDragAxes({m_plot->xAxis}, vertical);
    m_plot->axisRect()->setRangeZoomAxes({m_plot->xAxis}, vertical);
    storeFit();
    m_cross->setVisible(false);
    m_crossText->setVisible(false);
    m_readings.clear();
    updatePeakTable(m_shown);
    m_plot->replot();
}

void CurvesWindow::setInteracting(bool interacting) {
    if (interacting && QApplication::mouseButtons() == Qt::NoButton)
        m_settle.start(); // a wheel step: drawn in full once the wheel rests
    if (interacting == m_interacting)
        return;
    m_interacting = interacting;
    m_plot->setNotAntialiasedElements(interacting ? QCP::aeAll : QCP::aeNone);
    for (int i = 0; i < m_plot->graphCount(); ++i)
        if (m_plot->graph(i)->property(plot::kKindProperty).toString() == QStringLiteral("raw"))
            m_plot->graph(i)->setVisible(!interacting);
    if (!interacting)
        m_plot->replot(QCustomPlot::rpQueuedReplot);
}

void CurvesWindow::storeFit() {
    m_fit.clear();
    for (QCPAxis* axis : m_plot->axisRect()->axes())
        m_fit.push_back({axis, axis->range().lower, axis->range().upper});
}

void CurvesWindow::fit() {
    QCustomPlot* target = liveShown() ? m_livePlot : m_plot;
    if (target == m_livePlot) {
        m_livePlot->rescaleAxes();
        m_livePlot->replot();
        return;
    }
    for (const AxisFit& f : m_fit)
        if (auto* axis = qobject_cast<QCPAxis*>(f.axis.data()))
            axis->setRange(f.lower, f.upper);
    m_plot->replot();
}

void CurvesWindow::crosshairAt(double x) {
    if (m_shown.empty()) {
        m_cross->setVisible(false);
        m_crossText->setVisible(false);
        m_readings.clear();
        m_cross->layer()->replot();
        return;
    }
    const plot::Options o = plotOptions();
    m_readings = plot::valuesAt(m_shown, x, o);
    m_crossX = x;
    m_cross->point1->setCoords(x, 0);
    m_cross->point2->setCoords(x, 1);
    m_cross->setVisible(true);
    m_crossText->setText(crosshairText());
    m_crossText->setVisible(true);
    m_cross->layer()->replot();
}

QString CurvesWindow::crosshairText() const {
    const plot::Options o = plotOptions();
    const bool rpm = o.x == plot::XAxis::Rpm;
    QStringList lines;
    if (!m_readings.empty())
        lines << (rpm ? QStringLiteral("at %1 RPM").arg(format(m_crossX, 0))
                      : QStringLiteral("at %1 s").arg(format(m_crossX, 2)));
    for (std::size_t i = 0; i < m_readings.size() && i < m_shown.size(); ++i) {
        const plot::Reading& r = m_readings[i];
        const QString name = QString::fromStdString(m_shown[i].label);
        if (!r.inRange) {
            lines << QStringLiteral("%1: —").arg(name);
            continue;
        }
        QString line = QStringLiteral("%1: %2 %3, %4 %5")
                           .arg(name)
                           .arg(format(plot::torqueIn(o.torqueUnit, r.torqueMNm), 2))
                           .arg(plot::unitText(o.torqueUnit))
                           .arg(format(plot::powerIn(o.powerUnit, r.outputPowerW), 2))
                           .arg(plot::unitText(o.powerUnit));
        if (o.series & plot::kEfficiency)
            line += QStringLiteral(", %1 %").arg(format(r.efficiencyPct, 1));
        if (o.series & plot::kInputPower)
            line += QStringLiteral(", in %1 %2")
                        .arg(format(plot::powerIn(o.powerUnit, r.inputPowerW), 2))
                        .arg(plot::unitText(o.powerUnit));
        if (!rpm)
            line += QStringLiteral(" at %1 RPM").arg(format(r.rpm, 0));
        lines << line;
    }
    return lines.join('\n');
}

QString CurvesWindow::format(double value, int decimals) const {
    return QString::number(value, 'f', decimals);
}

void CurvesWindow::updatePeakTable(const std::vector<plot::Run>& runs) {
    const plot::Options o = plotOptions();
    std::vector<const plot::PeakColumn*> columns;
    QStringList headers = {QStringLiteral("Run")};
    for (const plot::PeakColumn& column : plot::peakColumns())
        if ((column.places & plot::kInWindow) != 0) {
            columns.push_back(&column);
            headers << plot::peakHeading(column, o);
        }
    m_peaks->clear();
    m_peaks->clearSpans();
    m_peaks->setColumnCount(static_cast<int>(headers.size()));
    m_peaks->setHorizontalHeaderLabels(headers);
    const int spreadRow = runs.size() >= 2 ? 1 : 0;
    m_peaks->setRowCount(static_cast<int>(runs.size()) + spreadRow);
    std::vector<analysis::Peaks> peaksOnly;
    int powerColumn = 1;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const analysis::Analysis& a = *runs[r].analysis;
        if (plot::hasMainPull(a))
            peaksOnly.push_back(a.peaks);
        auto* name = new QTableWidgetItem(QString::fromStdString(runs[r].label));
        name->setForeground(plot::runColour(static_cast<std::size_t>(r)));
        m_peaks->setItem(static_cast<int>(r), 0, name);
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (columns[c]->quantity == plot::Quantity::Power && powerColumn == 1)
                powerColumn = static_cast<int>(c) + 1;
            m_peaks->setItem(static_cast<int>(r), static_cast<int>(c) + 1,
                             new QTableWidgetItem(plot::peakCellText(*columns[c], a, o)));
        }
    }
    m_peaks->resizeColumnsToContents();
    m_peaks->horizontalHeader()->setStretchLastSection(true);
    if (spreadRow && !peaksOnly.empty()) {
        const int pd = o.powerUnit == plot::PowerUnit::Horsepower ? 3 : 1;
        const analysis::Spread s = analysis::peakPowerSpread(peaksOnly);
        const int row = static_cast<int>(runs.size());
        m_peaks->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Spread of peak power")));
        m_peaks->setItem(
            row, powerColumn,
            new QTableWidgetItem(QStringLiteral("%1 to %2 (mean %3, CV %4 %)")
                                     .arg(format(plot::powerIn(o.powerUnit, s.minW), pd),
                                          format(plot::powerIn(o.powerUnit, s.maxW), pd),
                                          format(plot::powerIn(o.powerUnit, s.meanW), pd),
                                          format(s.cvPct, 2))));
        m_peaks->setSpan(row, powerColumn, 1, static_cast<int>(headers.size()) - powerColumn);
    }
}

void CurvesWindow::showCurrentTexts() {
    Slot* s = currentSlot();
    const bool editable = s && !s->live && s->entry.editable && !s->loading;
    for (auto& [key, field] : m_fields) {
        const QSignalBlocker block(field);
        field->setText(s && !s->live ? QString::fromStdString(s->entry.text(key)) : QString());
        field->setEnabled(editable);
    }
    QString notes;
    if (s && !s->live) {
        notes = QString::fromStdString(s->entry.problem.empty() ? joined(s->entry.notes)
                                                                : s->entry.problem);
    } else if (s && s->live) {
        notes = liveFlywheel() ? QStringLiteral("Following Temp.dat as it grows.")
                               : QStringLiteral("Following Temp.dat as it grows; torque and power "
                                                "need the flywheel, known once a run is kept.");
    }
    m_entryNotes->setText(notes);
}

// Saved at once: each finished edit of a field goes to run.json, nothing else in it changes.
void CurvesWindow::saveText(const std::string& key) {
    Slot* s = currentSlot();
    QLineEdit* field = textField(key);
    if (s == nullptr || s->live || !s->entry.editable || field == nullptr)
        return;
    const std::string text = field->text().toStdString();
    if (text == s->entry.text(key))
        return;
    try {
        run::setRunText(s->entry.source, key, text);
    } catch (const std::exception& e) {
        setStatus(QString::fromStdString(e.what()));
        return;
    }
    for (auto& [k, v] : s->entry.texts)
        if (k == key)
            v = text;
    if (key == "label") {
        s->entry.label = text.empty() ? s->entry.name : text;
        updateItem(*s);
        if (s->checked || m_shown.size() <= 1)
            redraw();
    }
    setStatus(QStringLiteral("Saved in %1")
                  .arg(QString::fromStdString((s->entry.source / run::kRunJsonName).string())));
}

QLineEdit* CurvesWindow::textField(const std::string& key) const {
    for (const auto& [k, field] : m_fields)
        if (k == key)
            return field;
    return nullptr;
}

void CurvesWindow::exportTo(const fs::path& file,
                            std::function<void(const std::string& error)> done) {
    std::string ext = file.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".csv") {
        plot::save(liveShown() ? *m_livePlot : *m_plot, file);
        setStatus(QStringLiteral("Saved %1").arg(QString::fromStdString(file.string())));
        if (done)
            done({});
        return;
    }
    if (m_exporting) {
        const std::string error = "cannot write " + file.string() +
                                  ": the curves CSV begun before is still being written";
        setStatus(QString::fromStdString(error));
        if (done)
            done(error);
        return;
    }
    std::vector<CsvRun> runs;
    for (std::size_t i = 0; i < m_shown.size() && i < m_shownHeld.size(); ++i) {
        const Held& h = m_shownHeld[i];
        runs.push_back({h.source, m_shown[i].label, h.analysis->options,
                        h.whole ? h.analysis : nullptr});
    }
    m_exporting = true;
    setStatus(QStringLiteral("Writing the curves of %1 run(s) to %2…")
                  .arg(runs.size())
                  .arg(QString::fromStdString(file.string())));
    QPointer<CurvesWindow> self(this);
    m_pool.start([self, file, runs = std::move(runs), cancel = m_cancelExport,
                  done = std::move(done)]() mutable {
        const std::string error = writeCurvesFile(file, runs, *cancel);
        runs.clear();
        QMetaObject::invokeMethod(
            self,
            [self, file, error, done = std::move(done)] {
                if (!self)
                    return;
                self->m_exporting = false;
                self->setStatus(error.empty() ? QStringLiteral("Saved %1").arg(
                                                    QString::fromStdString(file.string()))
                                              : QString::fromStdString(error));
                if (self->m_pending == 0)
                    returnFreedMemory();
                if (done)
                    done(error);
            },
            Qt::QueuedConnection);
    });
}

void CurvesWindow::copyPicture() {
    QCustomPlot* target = liveShown() ? m_livePlot : m_plot;
    QApplication::clipboard()->setPixmap(target->toPixmap());
    setStatus(QStringLiteral("Picture copied"));
}

void CurvesWindow::trashCurrent() {
    Slot* s = currentSlot();
    if (s == nullptr || s->live || !s->fromArchive)
        return;
    const QString path = QString::fromStdString(s->entry.source.string());
    if (!m_confirm(QStringLiteral("Move the run %1 (%2) to the trash?")
                       .arg(QString::fromStdString(s->entry.name),
                            QString::fromStdString(s->entry.label))))
        return;
    if (!QFile::moveToTrash(path)) {
        setStatus(QStringLiteral("Cannot move %1 to the trash").arg(path));
        return;
    }
    setStatus(QStringLiteral("Moved %1 to the trash").arg(path));
    listArchive();
}

void CurvesWindow::setStatus(const QString& text) {
    statusBar()->showMessage(text, 10000);
}

void CurvesWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CurvesWindow::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            addRun(url.toLocalFile().toStdString());
    event->acceptProposedAction();
}

bool CurvesWindow::eventFilter(QObject* watched, QEvent* event) {
    // Space checks or unchecks the current run for the overlay.
    if (watched == m_list && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space) {
        if (Slot* s = currentSlot(); s && !s->live)
            s->item->setCheckState(kColumnTime, s->checked ? Qt::Unchecked : Qt::Checked);
        return true;
    }
    if (watched == m_plot && event->type() == QEvent::Leave) {
        m_cross->setVisible(false);
        m_crossText->setVisible(false);
        m_cross->layer()->replot();
    }
    return QMainWindow::eventFilter(watched, event);
}

// ---- the live run ----

void CurvesWindow::watchPaths() {
    const QStringList watched = m_watcher.files() + m_watcher.directories();
    for (const fs::path& p : {m_appDir, m_runsDir, m_tail.path()}) {
        const QString q = QString::fromStdString(p.string());
        std::error_code ec;
        if (!watched.contains(q) && fs::exists(p, ec))
            m_watcher.addPath(q);
    }
}

// At most 30 updates a second, and never more often than 25 times an update's own cost: the
// live view takes at most about 5 % of a core (the update, and the painting and events around it),
// however slow the machine or long the run.
void CurvesWindow::scheduleLive() {
    if (m_liveTimer.isActive())
        return;
    const qint64 interval = std::max<qint64>(kLiveIntervalMs, 25 * m_liveCostNs / 1'000'000);
    m_liveTimer.start(
        static_cast<int>(std::max<qint64>(0, interval - m_sinceLiveUpdate.elapsed())));
}

std::optional<analysis::Flywheel> CurvesWindow::liveFlywheel() const {
    for (const auto& s : m_slots)
        if (!s->live && s->fromArchive && s->entry.analysis && s->entry.flywheel.radiusMm > 0 &&
            s->entry.flywheel.weightG > 0)
            return s->entry.flywheel;
    return std::nullopt;
}

void CurvesWindow::liveTick() {
    m_sinceLiveUpdate.restart();
    struct Cost {
        CurvesWindow& w;
        QElapsedTimer t;
        ~Cost() { w.m_liveCostNs = t.nsecsElapsed(); }
    } cost{*this, {}};
    cost.t.start();
    watchPaths();

    // The note of the run in progress: its start names the kept run it becomes.
    std::string noteStart;
    bool noteThere = false;
    {
        std::ifstream in(m_runsDir / ".recording.json", std::ios::binary);
        if (in) {
            try {
                const nlohmann::json note = nlohmann::json::parse(in);
                noteThere = true;
                noteStart = note.value("start", std::string());
            } catch (const std::exception&) {
                // A note being replaced reads as nothing; the next change reads it whole.
            }
        }
    }
    if (noteThere)
        m_liveStart = noteStart;

    LiveTail::Update update = m_tail.poll();
    bool grew = !update.added.empty();
    if (update.restarted) {
        m_liveSamples.clear();
        m_liveAnalysis.reset();
        m_initialLog = 0;
        m_liveSeen = true;
        startLiveView();
    }
    const std::size_t from = m_liveSamples.size();
    m_liveSamples.insert(m_liveSamples.end(), update.added.begin(), update.added.end());
    if ((grew && m_tail.offset() > m_initialLog) || noteThere)
        m_liveSeen = true;

    if (m_runsChanged) {
        m_runsChanged = false;
        listArchive();
    }

    // The run in progress kept: its entry takes the live one's place.
    Slot* keptRun = nullptr;
    if (!m_liveStart.empty() && !noteThere)
        for (auto& s : m_slots)
            if (s->fromArchive && s->entry.time == m_liveStart)
                keptRun = s.get();
    if (keptRun != nullptr) {
        Slot* live = liveSlot();
        const bool wasCurrent = live && currentSlot() == live;
        m_liveStart.clear();
        m_liveSeen = false;
        m_initialLog = m_tail.offset();
        if (live) {
            m_building = true;
            delete live->item;
            m_building = false;
            std::erase_if(m_slots, [](const auto& x) { return x->live; });
        }
        rebuildList();
        if (wasCurrent) {
            m_list->setCurrentItem(keptRun->item);
            redraw();
        }
    }

    if (m_liveSeen && liveSlot() == nullptr) {
        auto slot = std::make_unique<Slot>();
        slot->live = true;
        slot->entry.name = kLiveName;
        slot->entry.source = m_tail.path();
        m_slots.insert(m_slots.begin(), std::move(slot));
        rebuildList();
        m_list->setCurrentItem(m_slots.front()->item);
        redraw();
    }
    if (Slot* live = liveSlot(); live && (grew || update.restarted)) {
        ++m_liveUpdates;
        updateLiveView(from);
        updateItem(*live);
    }
}

void CurvesWindow::startLiveView() {
    QCustomPlot& p = *m_livePlot;
    // The legends of the two rects are ours: their entries go before the curves they show.
    for (int i = 0; i < p.axisRectCount(); ++i)
        if (auto* legend = qobject_cast<QCPLegend*>(p.axisRect(i)->insetLayout()->elementAt(0)))
            legend->clearItems();
    p.clearPlottables();
    p.clearItems();
    if (p.axisRectCount() < 2) {
        p.setAutoAddPlottableToLegend(false);
        p.plotLayout()->clear();
        auto* title = new QCPTextElement(&p, QStringLiteral("Live: the run log as it grows"),
                                         QFont(p.font().family(), 9));
        p.plotLayout()->addElement(0, 0, title);
        auto* top = new QCPAxisRect(&p);
        auto* bottom = new QCPAxisRect(&p);
        p.plotLayout()->addElement(1, 0, top);
        p.plotLayout()->addElement(2, 0, bottom);
        p.plotLayout()->setRowStretchFactor(0, 0.001);
        for (QCPAxisRect* r : {top, bottom}) {
            r->axis(QCPAxis::atRight)->setVisible(true);
            r->setRangeDrag(Qt::Horizontal);
            r->setRangeZoom(Qt::Horizontal);
            auto* legend = new QCPLegend;
            r->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignLeft);
            legend->setLayer(QStringLiteral("legend"));
        }
        connect(top->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                bottom->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::setRange));
        top->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("Speed (RPM)"));
        top->axis(QCPAxis::atRight)->setLabel(QStringLiteral("Voltage (V), current (A)"));
        bottom->axis(QCPAxis::atBottom)->setLabel(QStringLiteral("Time (s)"));
        bottom->axis(QCPAxis::atLeft)->setLabel(QStringLiteral("Torque estimate (mNm)"));
        bottom->axis(QCPAxis::atRight)->setLabel(QStringLiteral("Output power estimate (W)"));
    }
    QCPAxisRect* top = p.axisRect(0);
    QCPAxisRect* bottom = p.axisRect(1);
    const auto graph = [&](QCPAxisRect* r, QCPAxis::AxisType y, QColor colour,
                           const QString& name) {
        QCPGraph* g = p.addGraph(r->axis(QCPAxis::atBottom), r->axis(y));
        QPen pen(colour, 1);
        pen.setCosmetic(true);
        g->setPen(pen);
        g->setName(name);
        g->setAdaptiveSampling(true);
        if (auto* legend = qobject_cast<QCPLegend*>(r->insetLayout()->elementAt(0)))
            g->addToLegend(legend);
        return g;
    };
    m_liveSpeed = graph(top, QCPAxis::atLeft, plot::runColour(0), QStringLiteral("Speed"));
    m_liveVolts = graph(top, QCPAxis::atRight, QColor(200, 120, 0), QStringLiteral("Voltage"));
    m_liveAmps = graph(top, QCPAxis::atRight, QColor(120, 120, 120), QStringLiteral("Current"));
    m_liveTorque = graph(bottom, QCPAxis::atLeft, plot::runColour(0), QStringLiteral("Torque"));
    m_livePower =
        graph(bottom, QCPAxis::atRight, plot::runColour(1), QStringLiteral("Output power"));
    m_sinceEstimate.invalidate();
    p.replot();
}

void CurvesWindow::updateLiveView(std::size_t from) {
    QVector<double> t, rpm, v, a;
    const std::size_t n = m_liveSamples.size() - from;
    t.reserve(static_cast<qsizetype>(n));
    rpm.reserve(static_cast<qsizetype>(n));
    v.reserve(static_cast<qsizetype>(n));
    a.reserve(static_cast<qsizetype>(n));
    for (std::size_t i = from; i < m_liveSamples.size(); ++i) {
        t.push_back(m_liveSamples[i].timeS);
        rpm.push_back(m_liveSamples[i].rpm);
        v.push_back(m_liveSamples[i].volts);
        a.push_back(m_liveSamples[i].amps);
    }
    m_liveSpeed->addData(t, rpm, true);
    m_liveVolts->addData(t, v, true);
    m_liveAmps->addData(t, a, true);
    liveEstimate();
    if (!liveShown())
        return;
    QCPAxisRect* top = m_livePlot->axisRect(0);
    QCPAxisRect* bottom = m_livePlot->axisRect(1);
    if (!m_liveSamples.empty()) {
        const double first = m_liveSamples.front().timeS;
        const double last = m_liveSamples.back().timeS;
        top->axis(QCPAxis::atBottom)->setRange(first, std::max(last, first + 1.0));
        bool found = false;
        for (QCPGraph* g : {m_liveSpeed, m_liveVolts, m_liveAmps, m_liveTorque, m_livePower}) {
            QCPRange r = g->getValueRange(found);
            if (found)
                g->valueAxis()->setRange(r.lower < 0 ? r.lower * 1.05 : 0,
                                         std::max(r.upper * 1.05, 1.0));
        }
        (void)bottom;
    }
    m_livePlot->replot();
}

// The torque and power estimate of the live run, from the analysis core, once enough samples
// are in. Analysing costs time in proportion to the run, so it is done again only after twenty
// times its own cost has passed (and at least once a second): a long live run stays cheap to
// follow.
void CurvesWindow::liveEstimate() {
    const std::optional<analysis::Flywheel> flywheel = liveFlywheel();
    if (!flywheel || m_liveSamples.size() < kLiveEstimateSamples)
        return;
    if (m_sinceEstimate.isValid() &&
        m_sinceEstimate.elapsed() < std::max<qint64>(1000, 20 * m_estimateCostMs))
        return;
    m_sinceEstimate.start();
    analysis::RunData data;
    data.flywheel = *flywheel;
    data.samples = m_liveSamples;
    try {
        m_liveAnalysis =
            std::make_shared<analysis::Analysis>(analysis::analyse(data, analysisOptions()));
    } catch (const std::exception&) {
        m_liveAnalysis.reset();
    }
    m_estimateCostMs = m_sinceEstimate.elapsed();
    m_sinceEstimate.start();
    m_liveTorque->data()->clear();
    m_livePower->data()->clear();
    if (m_liveAnalysis) {
        const analysis::Curves& c = m_liveAnalysis->curves;
        QVector<double> t(c.timeS.begin(), c.timeS.end());
        m_liveTorque->setData(t, QVector<double>(c.accelTorqueMNm.begin(), c.accelTorqueMNm.end()),
                              true);
        m_livePower->setData(
            t, QVector<double>(c.uncorrectedPowerW.begin(), c.uncorrectedPowerW.end()), true);
    }
}

} // namespace curves
