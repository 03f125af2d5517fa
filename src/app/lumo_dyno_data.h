#pragma once

#include "app/repaint_pacer.h"
#include "vocabulary/window.h"

#include <QFont>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace app {

// The main window LumoDynoData on Qt Widgets: every control at its fixed place and size (the
// layout is given in twips, 15 to the pixel; no layout manager, so resizing moves nothing), the
// nine fields Text1(0)..Text1(8), the lists Combo1 and Combo2, Command1, the status Label2, the
// brand box Text2 and the caption and unit labels. Object names are the system's control names
// ("Text1_0", "Combo1", "Label1_2", "S_19", ...).
//
// The widgets' texts are the window's state: the handlers read and write them through the
// Window interface, so what the user types is what they read. The window itself runs no
// handler logic: Command1's click and the window's close call the callbacks that the program
// installs, and a list's Click runs when the user chooses an entry (QComboBox::activated) or
// setListIndex chooses one, never on a mere change of the current index, so the port writes of
// port selection happen exactly once per choice. Enter in a list's edit field does nothing:
// a typed text is never inserted, never selects an entry and is never applied.
//
// A field takes every frame's text at once (what the handlers read back through fieldText is
// always the newest), but the window is painted at most kRepaintsPerSecond times a second: at the
// controller's line rate a repaint a receive event would cost the program many times what
// recording the run costs, for changes no eye can follow. The text box itself is given the
// field's newest text when the window is next painted (a new text is laid out and shaped once
// a paint, not once a frame); whatever changes the box's own text meanwhile (the operator
// typing) is the field's newest text from then on. The paint after the last change always
// comes, within 1/kRepaintsPerSecond of a second.
class LumoDynoData : public QWidget, public window::Window {
public:
    static constexpr int kClientWidth = 672;
    static constexpr int kClientHeight = 236;
    static constexpr int kRepaintsPerSecond = 30;

    explicit LumoDynoData(QWidget* parent = nullptr);
    ~LumoDynoData() override;

    // The one font of every control: a narrow sans serif of 8 points, Liberation Sans Narrow
    // (Debian's fonts-liberation; Arial Narrow, its metric twin, elsewhere). The places and
    // sizes of the controls are fixed in twips; the toolkit's default font (about 9 points of a
    // wide face) cuts "Output Current", "Flywheel Weight", "Now Running" and the line settings
    // "115200,N,8,1" at those widths, this one fits every caption, entry and status text.
    static QFont windowFont();

    std::string fieldText(int index) const override;
    void setFieldText(int index, const std::string& text) override;
    std::string command1Caption() const override;
    void setCommand1Caption(const std::string& caption) override;
    std::string label2Caption() const override;
    void setLabel2Caption(const std::string& caption) override;
    bool listEnabled(window::ListId list) const override;
    void setListEnabled(window::ListId list, bool enabled) override;
    void listInsert(window::ListId list, const std::string& text, int index) override;
    int listCount(window::ListId list) const override;
    std::string listItem(window::ListId list, int index) const override;
    std::string listText(window::ListId list) const override;
    void setListIndex(window::ListId list, int index) override;
    // QLocale::system(): follows LC_ALL / LC_NUMERIC / LANG.
    std::string decimalSeparator() const override;

    // The tool tip of a list's entries, made afresh each time one is about to show, so a device
    // plugged in meanwhile shows at once; the closed list shows its chosen entry's. The program
    // gives the port list the device each port opens ("3 — /dev/serial/by-id/usb-…").
    void setEntryToolTip(window::ListId list, std::function<std::string(const std::string& entry)> tip);

    // Command1's click.
    void setCommand1Handler(std::function<void()> handler) { m_command1Click = std::move(handler); }
    // The window's Unload: run when the window is closed, which is never refused.
    void setUnloadHandler(std::function<void()> handler) { m_unload = std::move(handler); }

    QLineEdit* Text1(int index) const;
    QLineEdit* Text2() const { return m_text2; }
    QComboBox* Combo(window::ListId list) const {
        return list == window::ListId::Combo1 ? m_combo1 : m_combo2;
    }
    QPushButton* Command1() const { return m_command1; }
    QLabel* Label2() const { return m_label2; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QComboBox* makeList(const char* name, int left, int top, int width, int height,
                        window::ListId id);
    QLabel* makeLabel(const char* name, const char* text, int left, int top, int width, int height);
    QLineEdit* makeTextBox(const char* name, int left, int top, int width, int height);
    void refreshToolTips(window::ListId list);
    // The repaint put off by the pacer, made now.
    void repaintPutOff();
    // The fields' texts not yet given to their boxes, given now (just before a paint).
    void showFieldTexts();
    static void showText(QLineEdit* box, const QString& text);
    // The list whose combo box, edit field or drop-down viewport this is.
    std::optional<window::ListId> listOf(const QObject* watched) const;

    std::array<QLineEdit*, kFieldCount> m_text1{};
    // A field's newest text while its box still shows an older one.
    std::array<std::optional<QString>, kFieldCount> m_unshownText;
    // An update request is on its way to give the boxes their texts.
    bool m_showPosted = false;
    QLineEdit* m_text2 = nullptr;
    QComboBox* m_combo1 = nullptr;
    QComboBox* m_combo2 = nullptr;
    QLineEdit* m_edit1 = nullptr;
    QLineEdit* m_edit2 = nullptr;
    QPushButton* m_command1 = nullptr;
    QLabel* m_label2 = nullptr;
    bool m_shown = false;
    RepaintPacer m_pacer{std::chrono::milliseconds(1000 / kRepaintsPerSecond)};
    QTimer* m_repaintTimer = nullptr;
    std::array<std::function<std::string(const std::string&)>, 2> m_entryToolTips;
    std::function<void()> m_command1Click;
    std::function<void()> m_unload;
};

} // namespace app
