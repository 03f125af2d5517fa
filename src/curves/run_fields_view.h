#pragma once
// The current run's texts the user may edit (label, motor, ESC, battery, propeller, and the
// notes over several lines), each saved when its edit is finished; what the user should know
// of the run below them; and, for a kept run whose run.json holds no flywheel that can be used
// (a run recovered after a kill, a stray key in the field before Stop), the flywheel's radius
// and weight to enter, saved in run.json so the run can be analysed.

#include "curves/runs_document.h"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QGroupBox;

namespace curves {

class RunFieldsView : public QWidget {
    Q_OBJECT
public:
    explicit RunFieldsView(QWidget* parent = nullptr);

    // Shows `slot` (none: empty and disabled); `note` is the text below the fields.
    void show(const RunSlot* slot, const QString& note);

signals:
    void textEdited(const std::string& key, const std::string& text);
    void flywheelEntered(const std::string& radiusMm, const std::string& weightG);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::pair<std::string, QLineEdit*>> m_lines;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_entryNotes = nullptr;
    QGroupBox* m_flywheel = nullptr;
    QLineEdit* m_radius = nullptr;
    QLineEdit* m_weight = nullptr;
};

} // namespace curves
