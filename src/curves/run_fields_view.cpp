/*
 * Builds the panel in which a run's texts, its motor sheet and a missing flywheel are edited, and
 * reports each edit as a signal without storing anything itself. The constructor makes the fields
 * disabled; show() fills them from a run slot and decides which may be edited, and showMotors()
 * fills the motor list. Both can come in any order, so show() leaves the editable state in a
 * member for showMotors() to use. While fields are filled their signals are blocked, which keeps a
 * refresh from looking like the user's edit.
 */
#include "curves/run_fields_view.h"
#include "run/user_texts.h"

#include "curves/shown_numbers.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace curves {

namespace {

// The sheet's fields, in run::sheetFields()'s order, with their units as the window shows them.
constexpr const char* kSheetCaptions[] = {"&Kv (RPM/V)", "R (m\u03a9)", "I0 (A)", "I0 at (V)",
                                          "Max current (A)"};

// The ampersand marks a keyboard shortcut in a label and would appear as a stray sign in a
// message. The captions hold an ohm sign, hence UTF-8.
QString plainCaption(const char* caption) {
    return QString::fromUtf8(caption).remove(QLatin1Char('&'));
}

} // namespace

// Gives the captions in the order of the sheet's fields, as sheetOfTexts() needs them to name the
// field it refuses.
std::vector<std::string> RunFieldsView::sheetCaptions() {
    std::vector<std::string> captions;
    for (const char* c : kSheetCaptions)
        captions.push_back(plainCaption(c).toStdString());
    return captions;
}

// Returns one text for each field, blank ones included, so that a position in the list still
// identifies the figure.
std::vector<std::string> RunFieldsView::sheetFieldTexts() const {
    std::vector<std::string> texts;
    for (const QLineEdit* field : m_sheetFields)
        texts.push_back(field->text().trimmed().toStdString());
    return texts;
}

RunFieldsView::RunFieldsView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    for (const run::UserText& text : run::kUserTexts) {
        // The key is copied into a string because the lambda below keeps its own copy for as long
        // as the line edit lives.
        const std::string k = text.key;
        QWidget* field = nullptr;
        if (k == "notes") {
            m_notes = new QPlainTextEdit(this);
            // Without this the Tab key would put a tab into the notes instead of moving to the
            // next field.
            m_notes->setTabChangesFocus(true);
            m_notes->setMaximumHeight(m_notes->fontMetrics().lineSpacing() * 5);
            // QPlainTextEdit has no editingFinished signal, so eventFilter() watches for the loss
            // of focus to report an edit of the notes.
            m_notes->installEventFilter(this);
            field = m_notes;
        } else {
            auto* line = new QLineEdit(this);
            connect(line, &QLineEdit::editingFinished, this,
                    [this, k, line] { emit textEdited(k, line->text().toStdString()); });
            m_lines.emplace_back(k, line);
            field = line;
        }
        field->setObjectName(QString::fromLatin1(text.key));
        // Nothing can be typed until show() has a run whose texts may be edited.
        field->setEnabled(false);
        form->addRow(QString::fromLatin1(text.caption), field);
    }
    layout->addLayout(form);

    // The maker's sheet: two figures a row, the motor list's choice and its buttons below.
    m_sheet = new QGroupBox(QStringLiteral("Maker's sheet of the motor"), this);
    m_sheet->setObjectName(QStringLiteral("sheet"));
    auto* sheetLayout = new QGridLayout(m_sheet);
    const auto fields = run::sheetFields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto* field = new QLineEdit(m_sheet);
        field->setObjectName(QString::fromLatin1(fields[i].key));
        field->setEnabled(false);
        // The captions are taken by position, so kSheetCaptions needs an entry for each of
        // run::sheetFields(), in the same order.
        auto* caption = new QLabel(QString::fromUtf8(kSheetCaptions[i]), m_sheet);
        caption->setBuddy(field);
        // Each figure takes a caption cell and a field cell, two figures to a row: figure 3 goes
        // to row 1 with its caption in column 2 and its field in column 3.
        const int row = static_cast<int>(i) / 2;
        const int column = static_cast<int>(i) % 2 * 2;
        sheetLayout->addWidget(caption, row, column);
        sheetLayout->addWidget(field, row, column + 1);
        // Leaving any one field sends the whole sheet, so the receiver gets all the figures
        // together and not a single change.
        connect(field, &QLineEdit::editingFinished, this,
                [this] { emit sheetEdited(sheetFieldTexts()); });
        m_sheetFields.push_back(field);
    }
    // Rounds up to the first free row: five figures fill rows 0 to 2, so the list goes into row 3.
    const int listRow = static_cast<int>(fields.size() + 1) / 2;
    m_motors = new QComboBox(m_sheet);
    m_motors->setObjectName(QStringLiteral("motor list"));
    m_motors->setEnabled(false);
    auto* fromList = new QLabel(QStringLiteral("&Choose"), m_sheet);
    fromList->setBuddy(m_motors);
    sheetLayout->addWidget(fromList, listRow, 0);
    sheetLayout->addWidget(m_motors, listRow, 1, 1, 3);
    // The first entry says what the box is for; choosing a motor fills the run's sheet.
    connect(m_motors, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            emit motorChosen(m_motors->itemText(index).toStdString());
        // The box returns to its first entry after every choice, so the same motor can be chosen
        // again and the box never claims to show the run's motor.
        const QSignalBlocker block(m_motors);
        m_motors->setCurrentIndex(0);
    });
    m_saveMotor = new QPushButton(QStringLiteral("Save to t&he list"), m_sheet);
    m_saveMotor->setObjectName(QStringLiteral("save motor"));
    m_saveMotor->setToolTip(QStringLiteral(
        "Keeps this sheet in the motor list under the run's motor text (a motor of that name "
        "is given this sheet)"));
    m_removeMotor = new QPushButton(QStringLiteral("Rem&ove from the list"), m_sheet);
    m_removeMotor->setObjectName(QStringLiteral("remove motor"));
    m_removeMotor->setToolTip(QStringLiteral("Removes the motor named in the run's motor text "
                                             "from the motor list"));
    sheetLayout->addWidget(m_saveMotor, listRow + 1, 0, 1, 2);
    sheetLayout->addWidget(m_removeMotor, listRow + 1, 2, 1, 2);
    // The name is read from the motor field at the moment of the click, so text not yet stored
    // with the run counts too.
    const auto motorName = [this] {
        for (const auto& [key, field] : m_lines)
            if (key == "motor")
                return field->text().trimmed().toStdString();
        return std::string();
    };
    connect(m_saveMotor, &QPushButton::clicked, this,
            [this, motorName] { emit motorSaved(motorName(), sheetFieldTexts()); });
    connect(m_removeMotor, &QPushButton::clicked, this,
            [this, motorName] { emit motorRemoved(motorName()); });
    m_motorsProblem = new QLabel(m_sheet);
    m_motorsProblem->setObjectName(QStringLiteral("motor list problem"));
    m_motorsProblem->setWordWrap(true);
    m_motorsProblem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_motorsProblem->setVisible(false);
    sheetLayout->addWidget(m_motorsProblem, listRow + 2, 0, 1, 4);
    layout->addWidget(m_sheet);

    m_flywheel = new QGroupBox(QStringLiteral("Flywheel of this run"), this);
    m_flywheel->setObjectName(QStringLiteral("flywheel"));
    auto* fly = new QFormLayout(m_flywheel);
    m_radius = new QLineEdit(m_flywheel);
    m_radius->setObjectName(QStringLiteral("flywheel radius"));
    m_weight = new QLineEdit(m_flywheel);
    m_weight->setObjectName(QStringLiteral("flywheel weight"));
    fly->addRow(QStringLiteral("R&adius (mm)"), m_radius);
    fly->addRow(QStringLiteral("&Weight (g)"), m_weight);
    auto* save = new QPushButton(QStringLiteral("Save and &analyse"), m_flywheel);
    save->setObjectName(QStringLiteral("save flywheel"));
    fly->addRow(save);
    // The texts go out trimmed but unchecked; whoever receives the signal has to judge whether
    // they are usable numbers.
    const auto enter = [this] {
        emit flywheelEntered(m_radius->text().trimmed().toStdString(),
                             m_weight->text().trimmed().toStdString());
    };
    connect(save, &QPushButton::clicked, this, enter);
    // Return in the weight field, the last of the two, does the same as the button.
    connect(m_weight, &QLineEdit::returnPressed, this, enter);
    m_flywheel->setVisible(false);
    layout->addWidget(m_flywheel);

    m_entryNotes = new QLabel(this);
    m_entryNotes->setObjectName(QStringLiteral("entry notes"));
    m_entryNotes->setWordWrap(true);
    m_entryNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_entryNotes);
}

void RunFieldsView::showMotors(const std::vector<std::string>& names, const QString& problem) {
    {
        // Clearing and refilling move the current index, and the blocker keeps those changes from
        // reaching any listener.
        const QSignalBlocker block(m_motors);
        m_motors->clear();
        m_motors->addItem(names.empty() ? QStringLiteral("(no motors in the list)")
                                        : QStringLiteral("(a motor of the list)"));
        for (const std::string& name : names)
            m_motors->addItem(QString::fromStdString(name));
        m_motors->setCurrentIndex(0);
    }
    m_motorsProblem->setText(problem);
    m_motorsProblem->setVisible(!problem.isEmpty());
    // The first entry is only a heading, so a count above 1 means there is at least one motor. A
    // problem with the list stops saving and removing, but not choosing a motor that was read.
    m_motors->setEnabled(m_editable && m_motors->count() > 1);
    m_saveMotor->setEnabled(m_editable && problem.isEmpty());
    m_removeMotor->setEnabled(m_editable && problem.isEmpty() && m_motors->count() > 1);
}

bool RunFieldsView::eventFilter(QObject* watched, QEvent* event) {
    // Only notes changed since they were last filled or reported are sent, so merely passing
    // through the field emits nothing.
    if (watched == m_notes && event->type() == QEvent::FocusOut && m_notes->isEnabled() &&
        m_notes->document()->isModified()) {
        // The mark is cleared before the signal, so a receiver that moves the focus or calls
        // show() does not cause a second report.
        m_notes->document()->setModified(false);
        emit textEdited("notes", m_notes->toPlainText().toStdString());
    }
    // The event is passed on in every case, since the editor still needs its own focus handling.
    return QWidget::eventFilter(watched, event);
}

void RunFieldsView::show(const RunSlot* s, const QString& note) {
    // With no slot, or with the live run, every field is emptied and disabled. A kept run that is
    // still loading shows its texts but cannot be edited.
    const bool kept = s && !s->live;
    const bool editable = kept && s->entry.editable && !s->loading;
    for (auto& [key, field] : m_lines) {
        const QSignalBlocker block(field);
        field->setText(kept ? QString::fromStdString(s->entry.text(key)) : QString());
        field->setEnabled(editable);
    }
    {
        const QSignalBlocker block(m_notes);
        const QString notes = kept ? QString::fromStdString(s->entry.text("notes")) : QString();
        // Setting the text resets the cursor and the undo history, so a focused editor that
        // already holds the same text is left alone.
        if (!m_notes->hasFocus() || m_notes->toPlainText() != notes)
            m_notes->setPlainText(notes);
        // Text put in by the program must not count as an edit when the focus next leaves the
        // field.
        m_notes->document()->setModified(false);
        m_notes->setEnabled(editable);
    }
    const ShownNumbers number;
    const std::vector<std::string> sheet =
        kept ? sheetTexts(s->entry.sheet) : std::vector<std::string>();
    for (std::size_t i = 0; i < m_sheetFields.size(); ++i) {
        QLineEdit* field = m_sheetFields[i];
        const QSignalBlocker block(field);
        // Without a kept run the list of texts is empty, and the bounds check blanks every field.
        field->setText(i < sheet.size() ? number.localised(QString::fromStdString(sheet[i]))
                                        : QString());
        field->setEnabled(editable);
    }
    m_motors->setEnabled(editable && m_motors->count() > 1);
    // isVisibleTo() asks whether the message would show within this panel, which also holds while
    // the window is hidden; isVisible() would then be false despite a problem.
    m_saveMotor->setEnabled(editable && !m_motorsProblem->isVisibleTo(this));
    m_removeMotor->setEnabled(editable && !m_motorsProblem->isVisibleTo(this) &&
                              m_motors->count() > 1);
    // Kept for showMotors(), which may run later without a slot at hand.
    m_editable = editable;
    const bool needsFlywheel = kept && s->fromArchive && !s->loading && s->entry.needsFlywheel;
    // The fields are cleared only when the box is about to appear, so a refresh while it is open
    // does not wipe what is being typed.
    if (needsFlywheel && !m_flywheel->isVisibleTo(this)) {
        m_radius->clear();
        m_weight->clear();
    }
    m_flywheel->setVisible(needsFlywheel);
    m_entryNotes->setText(note);
}

} // namespace curves
