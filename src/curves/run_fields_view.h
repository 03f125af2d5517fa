#pragma once
// The current run's texts the user may edit (label, motor, ESC, battery, propeller, and the
// notes over several lines), each saved when its edit is finished; the maker's sheet of its motor
// (Kv, R, I0 and its voltage, max current: saved when an edit of one is finished), filled by
// choosing a motor of the application folder's motor list, and the list edited (the run's motor
// text and sheet added to it, a motor removed); what the user should know
// of the run below them; and, for a kept run whose run.json holds no flywheel that can be used
// (a run recovered after a kill, a stray key in the field before Stop), the flywheel's radius
// and weight to enter, saved in run.json so the run can be analysed.

#include "curves/runs_document.h"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QComboBox;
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

    // Shows the motor list's names (its problem instead, when it cannot be read).
    void showMotors(const std::vector<std::string>& names, const QString& problem);
    // The sheet's fields' captions, as the reasons name them.
    static std::vector<std::string> sheetCaptions();

signals:
    void textEdited(const std::string& key, const std::string& text);
    // The sheet's fields, one text a figure (run_entry.h's sheetOfTexts reads them).
    void sheetEdited(const std::vector<std::string>& texts);
    void motorChosen(const std::string& name);
    // Keep the run's motor (the motor text as its name) with the sheet in the fields in the list.
    void motorSaved(const std::string& name, const std::vector<std::string>& texts);
    void motorRemoved(const std::string& name);
    void flywheelEntered(const std::string& radiusMm, const std::string& weightG);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::vector<std::string> sheetFieldTexts() const;

    std::vector<std::pair<std::string, QLineEdit*>> m_lines;
    QGroupBox* m_sheet = nullptr;
    std::vector<QLineEdit*> m_sheetFields;
    QComboBox* m_motors = nullptr;
    QPushButton* m_saveMotor = nullptr;
    QPushButton* m_removeMotor = nullptr;
    QLabel* m_motorsProblem = nullptr;
    bool m_editable = false; // the run shown is a kept run whose texts can be saved
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_entryNotes = nullptr;
    QGroupBox* m_flywheel = nullptr;
    QLineEdit* m_radius = nullptr;
    QLineEdit* m_weight = nullptr;
};

} // namespace curves
