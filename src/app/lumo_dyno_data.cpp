#include "app/lumo_dyno_data.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTimer>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

namespace app {

namespace {

// The layout is kept in twips as designed; 15 twips make one pixel at 96 dots per inch.
int px(int twips) {
    return static_cast<int>(std::lround(twips / 15.0));
}

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

bool isEnterKey(QEvent* event) {
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease &&
        event->type() != QEvent::ShortcutOverride)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// Throws std::out_of_range naming the list when it has no entry index.
void requireEntry(const QComboBox* combo, int index) {
    if (index < 0 || index >= combo->count())
        throw std::out_of_range("no entry " + std::to_string(index) + " in " +
                                combo->objectName().toStdString());
}

} // namespace

LumoDynoData::LumoDynoData(QWidget* parent) : QWidget(parent) {
    setObjectName("LumoDynoData");
    setWindowTitle("Kavra TX9 Data (Remember to close this exe before unplug the usb)");
    resize(kClientWidth, kClientHeight);
    setFont(windowFont());
    m_repaintTimer = new QTimer(this);
    m_repaintTimer->setSingleShot(true);
    connect(m_repaintTimer, &QTimer::timeout, this, &LumoDynoData::repaintPutOff);

    m_text2 = makeTextBox("Text2", 240, 240, 972, 288);
    m_text2->setText("Kavra");
    m_text2->setAlignment(Qt::AlignCenter);
    makeLabel("Label10", "Set Com Port", 120, 720, 1212, 252);
    m_combo1 = makeList("Combo1", 120, 960, 1212, 288, window::ListId::Combo1);
    m_edit1 = m_combo1->lineEdit();
    makeLabel("Label17", "Set Braud Rate", 120, 1560, 1212, 372);
    m_combo2 = makeList("Combo2", 120, 1800, 1212, 288, window::ListId::Combo2);
    m_edit2 = m_combo2->lineEdit();
    m_command1 = new QPushButton(window::kCaptionStart, this);
    m_command1->setObjectName("Command1");
    m_command1->setGeometry(px(840), px(2400), px(492), px(492));
    connect(m_command1, &QPushButton::clicked, this, [this] {
        if (m_command1Click)
            m_command1Click();
    });
    m_label2 = makeLabel("Label2", window::kStatusReady, 720, 3000, 975, 255);

    struct FieldPlace {
        int index;
        const char* caption;
        const char* captionName;
        const char* unit;
        const char* unitName;
        int left;
        int top;
        int unitLeft;
    };
    static constexpr FieldPlace kFields[] = {
        {0, "Run Time", "Label1_2", "s", "S_19", 2400, 120, 3360},
        {1, "Output Volt", "Label1_0", "V", "Label1_17", 4080, 120, 5040},
        {2, "Output Current", "Label1_1", "A", "Label1_18", 5880, 120, 6840},
        {3, "RPM", "Label1_3", nullptr, nullptr, 7560, 120, 0},
        {4, "Flywheel Radius", "Label1_8", "mm", "Label1_12", 2400, 1200, 3360},
        {5, "Flywheel Weight", "Label1_9", "g", "Label1_13", 4080, 1200, 5040},
        {6, "ESC Neutral", "Label1_10", "us", "Label1_14", 5880, 1200, 6840},
        {7, "ESC Full", "Label1_11", "us", "Label1_15", 7560, 1200, 8520},
        {8, "Interval", "Label1_4", "ms", "Label1_5", 2400, 2280, 3360},
    };
    for (const FieldPlace& f : kFields) {
        makeLabel(f.captionName, f.caption, f.left, f.top, 1215, 255);
        const std::string name = "Text1_" + std::to_string(f.index);
        QLineEdit* box = makeTextBox(name.c_str(), f.left, f.top + 240, 855, 372);
        m_text1[static_cast<std::size_t>(f.index)] = box;
        connect(box, &QLineEdit::textChanged, this, [this, index = f.index] {
            m_unshownText[static_cast<std::size_t>(index)].reset();
        });
        if (f.unit)
            makeLabel(f.unitName, f.unit, f.unitLeft, f.top + 360, 375, 255);
    }

    // Tab order: Combo1, Combo2, Text2, Command1, fields 7 down to 0, then field 8.
    QWidget* order[] = {m_combo1,   m_combo2,   m_text2,    m_command1, m_text1[7],
                        m_text1[6], m_text1[5], m_text1[4], m_text1[3], m_text1[2],
                        m_text1[1], m_text1[0], m_text1[8]};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(order[i], order[i + 1]);
}

QFont LumoDynoData::windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

LumoDynoData::~LumoDynoData() {
    for (QObject* watched :
         {static_cast<QObject*>(m_combo1), static_cast<QObject*>(m_combo2),
          static_cast<QObject*>(m_edit1), static_cast<QObject*>(m_edit2),
          static_cast<QObject*>(m_combo1->view()->viewport()),
          static_cast<QObject*>(m_combo2->view()->viewport())})
        watched->removeEventFilter(this);
}

std::optional<window::ListId> LumoDynoData::listOf(const QObject* watched) const {
    for (window::ListId id : {window::ListId::Combo1, window::ListId::Combo2}) {
        const QComboBox* combo = Combo(id);
        if (watched == combo || watched == combo->lineEdit() || watched == combo->view()->viewport())
            return id;
    }
    return std::nullopt;
}

void LumoDynoData::setEntryToolTip(window::ListId list,
                                   std::function<std::string(const std::string&)> tip) {
    m_entryToolTips[list == window::ListId::Combo1 ? 0 : 1] = std::move(tip);
    refreshToolTips(list);
}

void LumoDynoData::refreshToolTips(window::ListId list) {
    const auto& tip = m_entryToolTips[list == window::ListId::Combo1 ? 0 : 1];
    if (!tip)
        return;
    QComboBox* combo = Combo(list);
    for (int i = 0; i < combo->count(); ++i)
        combo->setItemData(i, qs(tip(combo->itemText(i).toStdString())), Qt::ToolTipRole);
    const int chosen = combo->currentIndex();
    combo->setToolTip(chosen >= 0 ? combo->itemData(chosen, Qt::ToolTipRole).toString() : QString());
}

QComboBox* LumoDynoData::makeList(const char* name, int left, int top, int width, int height,
                                  window::ListId id) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(name);
    combo->setEditable(true);
    // No inserting, no completing: the entries never change and a typed text stays just text.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    // The editable list chooses the entry matching its edit field's text when the field finishes
    // editing (Enter, or the focus leaving it: Tab, a click elsewhere, Start, the drop-down
    // opening). A typed text is never applied, so the list is cut off from both signals; only a
    // choice of an entry (activated) reaches the list's Click.
    disconnect(combo->lineEdit(), &QLineEdit::editingFinished, combo, nullptr);
    disconnect(combo->lineEdit(), &QLineEdit::returnPressed, combo, nullptr);
    combo->setGeometry(px(left), px(top), px(width), px(height));
    combo->installEventFilter(this);
    combo->lineEdit()->installEventFilter(this);
    combo->view()->viewport()->installEventFilter(this);
    connect(combo, &QComboBox::activated, this, [this, combo, id](int) {
        combo->lineEdit()->setCursorPosition(0);
        refreshToolTips(id);
        raiseListClick(id);
    });
    return combo;
}

QLabel* LumoDynoData::makeLabel(const char* name, const char* text, int left, int top, int width,
                                int height) {
    auto* label = new QLabel(text, this);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setGeometry(px(left), px(top), px(width), px(height));
    return label;
}

QLineEdit* LumoDynoData::makeTextBox(const char* name, int left, int top, int width, int height) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    box->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A QLineEdit cuts its text at 32767 characters unless told otherwise; the boxes take any
    // length.
    box->setMaxLength(std::numeric_limits<int>::max());
    box->setGeometry(px(left), px(top), px(width), px(height));
    return box;
}

QLineEdit* LumoDynoData::Text1(int index) const {
    if (index < 0 || index >= kFieldCount)
        throw std::out_of_range("no field " + std::to_string(index));
    return m_text1[static_cast<std::size_t>(index)];
}

std::string LumoDynoData::fieldText(int index) const {
    const QLineEdit* box = Text1(index);
    const std::optional<QString>& unshown = m_unshownText[static_cast<std::size_t>(index)];
    return (unshown ? *unshown : box->text()).toStdString();
}

// A frame mostly writes some fields with the text they already hold (the speed between its
// steps, the settings frame's values); such a write leaves the box as it is (no new layout of
// the same text, the cursor and undo left where the operator had them).
void LumoDynoData::setFieldText(int index, const std::string& text) {
    QLineEdit* box = Text1(index);
    std::optional<QString>& unshown = m_unshownText[static_cast<std::size_t>(index)];
    QString newText = qs(text);
    if (newText == box->text()) {
        unshown.reset();
        return;
    }
    if (unshown == newText)
        return;
    unshown = std::move(newText);
    if (!m_showPosted) {
        m_showPosted = true;
        QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest));
    }
}

// A line edit asks for the whole box to be painted again when its text changes, frame and all,
// and with it the captions that overlap the box; only the box's contents, where the text is
// drawn, change.
void LumoDynoData::showText(QLineEdit* box, const QString& text) {
    if (!box->isVisible()) {
        box->setText(text);
        return;
    }
    box->setAttribute(Qt::WA_UpdatesDisabled, true);
    box->setText(text);
    box->setAttribute(Qt::WA_UpdatesDisabled, false);
    QStyleOptionFrame frame;
    frame.initFrom(box);
    frame.rect = box->rect();
    frame.lineWidth = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, box);
    frame.state |= QStyle::State_Sunken;
    box->update(box->style()->subElementRect(QStyle::SE_LineEditContents, &frame, box));
}

void LumoDynoData::showFieldTexts() {
    m_showPosted = false;
    for (std::size_t i = 0; i < m_text1.size(); ++i) {
        if (std::optional<QString> text = std::exchange(m_unshownText[i], std::nullopt))
            showText(m_text1[i], *text);
    }
}

std::string LumoDynoData::command1Caption() const {
    return m_command1->text().toStdString();
}

void LumoDynoData::setCommand1Caption(const std::string& caption) {
    m_command1->setText(qs(caption));
}

std::string LumoDynoData::label2Caption() const {
    return m_label2->text().toStdString();
}

void LumoDynoData::setLabel2Caption(const std::string& caption) {
    m_label2->setText(qs(caption));
}

bool LumoDynoData::listEnabled(window::ListId list) const {
    return Combo(list)->isEnabled();
}

void LumoDynoData::setListEnabled(window::ListId list, bool enabled) {
    Combo(list)->setEnabled(enabled);
}

// A QComboBox makes the first entry put into an empty list its current one at once; the list
// is kept with no chosen entry and its text unchanged until an entry is chosen.
void LumoDynoData::listInsert(window::ListId list, const std::string& text, int index) {
    QComboBox* combo = Combo(list);
    const int before = combo->currentIndex();
    const QString typed = combo->currentText();
    if (index < 0 || index > combo->count())
        index = combo->count();
    combo->insertItem(index, qs(text));
    if (before == -1) {
        combo->setCurrentIndex(-1);
        combo->setEditText(typed);
    }
    refreshToolTips(list);
}

int LumoDynoData::listCount(window::ListId list) const {
    return Combo(list)->count();
}

std::string LumoDynoData::listItem(window::ListId list, int index) const {
    QComboBox* combo = Combo(list);
    requireEntry(combo, index);
    return combo->itemText(index).toStdString();
}

std::string LumoDynoData::listText(window::ListId list) const {
    return Combo(list)->currentText().toStdString();
}

void LumoDynoData::setListIndex(window::ListId list, int index) {
    QComboBox* combo = Combo(list);
    requireEntry(combo, index);
    combo->setCurrentIndex(index);
    combo->setEditText(combo->itemText(index));
    combo->lineEdit()->setCursorPosition(0);
    refreshToolTips(list);
    raiseListClick(list);
}

std::string LumoDynoData::decimalSeparator() const {
    return QLocale::system().decimalPoint().toStdString();
}

// Qt paints a window when its update request arrives, one request however many controls changed
// since the last paint; a request within the pacer's interval after the last paint is held back
// and answered by one paint at the end of the interval. Only the window's own requests are
// paced: a window put inside another is painted with its parent's.
bool LumoDynoData::event(QEvent* event) {
    if (event->type() == QEvent::UpdateRequest) {
        if (const auto wait = isWindow() ? m_pacer.ask(RepaintPacer::Clock::now()) : std::nullopt) {
            if (!m_repaintTimer->isActive())
                m_repaintTimer->start(std::chrono::ceil<std::chrono::milliseconds>(*wait));
            return true;
        }
        showFieldTexts();
    }
    // A paint that comes without an update request (the window uncovered, a grab) shows the
    // newest texts too.
    if (event->type() == QEvent::Paint)
        showFieldTexts();
    return QWidget::event(event);
}

void LumoDynoData::repaintPutOff() {
    m_pacer.made(RepaintPacer::Clock::now());
    showFieldTexts();
    QEvent request(QEvent::UpdateRequest);
    QWidget::event(&request);
}

// The first showing puts the focus on Combo1; when the window comes back later (restored after
// being minimised) the focus stays where the operator left it.
void LumoDynoData::showEvent(QShowEvent* event) {
    showFieldTexts();
    QWidget::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_combo1->setFocus(Qt::OtherFocusReason);
}

void LumoDynoData::closeEvent(QCloseEvent* event) {
    event->accept();
    if (m_unload)
        m_unload();
}

// Enter in a list's edit field would insert the typed text or choose a matching entry; it is
// eaten before the list or its edit field sees it. With the drop-down open the key goes to the
// drop-down, not here, so choosing an entry with Enter there still works. A tool tip about to
// show over a list or its drop-down first has the entries' tool tips made afresh.
bool LumoDynoData::eventFilter(QObject* watched, QEvent* event) {
    const std::optional<window::ListId> list = listOf(watched);
    if (list && event->type() == QEvent::ToolTip)
        refreshToolTips(*list);
    if (list && watched != Combo(*list)->view()->viewport() && isEnterKey(event)) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace app
