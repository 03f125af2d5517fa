#include "curves/run_fields_view.h"

#include <QEvent>
#include <QFormLayout>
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

} // namespace

RunFieldsView::RunFieldsView(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* form = new QFormLayout;
    for (const char* key : kEditableKeys) {
        const std::string k = key;
        QWidget* field = nullptr;
        if (k == "notes") {
            m_notes = new QPlainTextEdit(this);
            m_notes->setTabChangesFocus(true);
            m_notes->setMaximumHeight(m_notes->fontMetrics().lineSpacing() * 5);
            m_notes->installEventFilter(this);
            field = m_notes;
        } else {
            auto* line = new QLineEdit(this);
            connect(line, &QLineEdit::editingFinished, this,
                    [this, k, line] { emit textEdited(k, line->text().toStdString()); });
            m_lines.emplace_back(k, line);
            field = line;
        }
        field->setObjectName(QString::fromLatin1(key));
        field->setEnabled(false);
        form->addRow(QString::fromLatin1(captionOf(k)), field);
    }
    layout->addLayout(form);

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
    const auto enter = [this] {
        emit flywheelEntered(m_radius->text().trimmed().toStdString(),
                             m_weight->text().trimmed().toStdString());
    };
    connect(save, &QPushButton::clicked, this, enter);
    connect(m_weight, &QLineEdit::returnPressed, this, enter);
    m_flywheel->setVisible(false);
    layout->addWidget(m_flywheel);

    m_entryNotes = new QLabel(this);
    m_entryNotes->setObjectName(QStringLiteral("entry notes"));
    m_entryNotes->setWordWrap(true);
    m_entryNotes->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_entryNotes);
}

bool RunFieldsView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_notes && event->type() == QEvent::FocusOut && m_notes->isEnabled() &&
        m_notes->document()->isModified()) {
        m_notes->document()->setModified(false);
        emit textEdited("notes", m_notes->toPlainText().toStdString());
    }
    return QWidget::eventFilter(watched, event);
}

void RunFieldsView::show(const RunSlot* s, const QString& note) {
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
        if (!m_notes->hasFocus() || m_notes->toPlainText() != notes)
            m_notes->setPlainText(notes);
        m_notes->document()->setModified(false);
        m_notes->setEnabled(editable);
    }
    const bool needsFlywheel = kept && s->fromArchive && !s->loading && s->entry.needsFlywheel;
    if (needsFlywheel && !m_flywheel->isVisibleTo(this)) {
        m_radius->clear();
        m_weight->clear();
    }
    m_flywheel->setVisible(needsFlywheel);
    m_entryNotes->setText(note);
}

} // namespace curves
