#include "app/lumo_dyno_data.h"
#include "program_on_memory_device.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

namespace {

using app::LumoDynoData;
using window::ListId;
using Writes = std::vector<std::string>;

enum class Kind { TextBox, Label, List, Button };

struct ControlCase {
    const char* name;
    Kind kind;
    const char* text;
    int left, top, width, height; // twips
};

void PrintTo(const ControlCase& c, std::ostream* os) {
    *os << c.name;
}

// Every visible control of the window as designed, in twips.
const ControlCase kControls[] = {
    {"Text2", Kind::TextBox, "Kavra", 240, 240, 972, 288},
    {"Label10", Kind::Label, "Set Com Port", 120, 720, 1212, 252},
    {"Combo1", Kind::List, "", 120, 960, 1212, 288},
    {"Label17", Kind::Label, "Set Braud Rate", 120, 1560, 1212, 372},
    {"Combo2", Kind::List, "", 120, 1800, 1212, 288},
    {"Command1", Kind::Button, "Start", 840, 2400, 492, 492},
    {"Label2", Kind::Label, "Now Ready", 720, 3000, 975, 255},
    {"Label1_2", Kind::Label, "Run Time", 2400, 120, 1215, 255},
    {"Text1_0", Kind::TextBox, "", 2400, 360, 855, 372},
    {"S_19", Kind::Label, "s", 3360, 480, 375, 255},
    {"Label1_0", Kind::Label, "Output Volt", 4080, 120, 1215, 255},
    {"Text1_1", Kind::TextBox, "", 4080, 360, 855, 372},
    {"Label1_17", Kind::Label, "V", 5040, 480, 375, 255},
    {"Label1_1", Kind::Label, "Output Current", 5880, 120, 1215, 255},
    {"Text1_2", Kind::TextBox, "", 5880, 360, 855, 372},
    {"Label1_18", Kind::Label, "A", 6840, 480, 375, 255},
    {"Label1_3", Kind::Label, "RPM", 7560, 120, 1215, 255},
    {"Text1_3", Kind::TextBox, "", 7560, 360, 855, 372},
    {"Label1_8", Kind::Label, "Flywheel Radius", 2400, 1200, 1215, 255},
    {"Text1_4", Kind::TextBox, "", 2400, 1440, 855, 372},
    {"Label1_12", Kind::Label, "mm", 3360, 1560, 375, 255},
    {"Label1_9", Kind::Label, "Flywheel Weight", 4080, 1200, 1215, 255},
    {"Text1_5", Kind::TextBox, "", 4080, 1440, 855, 372},
    {"Label1_13", Kind::Label, "g", 5040, 1560, 375, 255},
    {"Label1_10", Kind::Label, "ESC Neutral", 5880, 1200, 1215, 255},
    {"Text1_6", Kind::TextBox, "", 5880, 1440, 855, 372},
    {"Label1_14", Kind::Label, "us", 6840, 1560, 375, 255},
    {"Label1_11", Kind::Label, "ESC Full", 7560, 1200, 1215, 255},
    {"Text1_7", Kind::TextBox, "", 7560, 1440, 855, 372},
    {"Label1_15", Kind::Label, "us", 8520, 1560, 375, 255},
    {"Label1_4", Kind::Label, "Interval", 2400, 2280, 1215, 255},
    {"Text1_8", Kind::TextBox, "", 2400, 2520, 855, 372},
    {"Label1_5", Kind::Label, "ms", 3360, 2640, 375, 255},
};

QRect pixelsOf(const ControlCase& c) {
    auto px = [](int twips) { return static_cast<int>(std::lround(twips / 15.0)); };
    return QRect(px(c.left), px(c.top), px(c.width), px(c.height));
}

class WindowControl : public ::testing::TestWithParam<ControlCase> {};

TEST_P(WindowControl, StandsAtItsPlaceWithItsKindAndText) {
    const ControlCase& c = GetParam();
    LumoDynoData window;
    QWidget* widget = window.findChild<QWidget*>(c.name);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->parentWidget(), &window);
    EXPECT_EQ(widget->geometry(), pixelsOf(c));
    switch (c.kind) {
    case Kind::TextBox: {
        auto* box = qobject_cast<QLineEdit*>(widget);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), c.text);
        EXPECT_FALSE(box->isReadOnly());
        const QString longText(40000, QChar('7'));
        box->setText(longText);
        EXPECT_EQ(box->text(), longText) << "the text box limits the length of its text";
        const Qt::Alignment horizontal = box->alignment() & Qt::AlignHorizontal_Mask;
        EXPECT_EQ(horizontal, std::string(c.name) == "Text2" ? Qt::AlignHCenter : Qt::AlignLeft);
        break;
    }
    case Kind::Label: {
        auto* label = qobject_cast<QLabel*>(widget);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text().toStdString(), c.text);
        EXPECT_TRUE(label->alignment() & Qt::AlignLeft);
        EXPECT_EQ(label->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        break;
    }
    case Kind::List: {
        auto* list = qobject_cast<QComboBox*>(widget);
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(list->isEditable());
        EXPECT_EQ(list->count(), 0);
        EXPECT_EQ(list->currentText().toStdString(), "");
        EXPECT_EQ(list->currentIndex(), -1);
        break;
    }
    case Kind::Button: {
        auto* button = qobject_cast<QPushButton*>(widget);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text().toStdString(), c.text);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(LumoDynoData, WindowControl, ::testing::ValuesIn(kControls),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LumoDynoData, HasNoControlBeyondTheDesignedOnes) {
    LumoDynoData window;
    int direct = 0;
    for (QObject* child : window.children())
        if (child->isWidgetType())
            ++direct;
    EXPECT_EQ(direct, static_cast<int>(std::size(kControls)));
}

TEST(LumoDynoData, StartsWithItsCaptionClientAreaAndReadyState) {
    LumoDynoData window;
    EXPECT_EQ(window.windowTitle().toStdString(),
              "Kavra TX9 Data (Remember to close this exe before unplug the usb)");
    EXPECT_EQ(window.size(), QSize(672, 236));
    EXPECT_EQ(window.command1Caption(), "Start");
    EXPECT_EQ(window.label2Caption(), "Now Ready");
    for (int i = 0; i < window::Window::kFieldCount; ++i)
        EXPECT_EQ(window.fieldText(i), "") << i;
    EXPECT_EQ(window.Runtime, 0.0);
    EXPECT_EQ(window.Last_runtime, 0.0);
    EXPECT_TRUE(window.listEnabled(ListId::Combo1));
    EXPECT_TRUE(window.listEnabled(ListId::Combo2));
}

TEST(LumoDynoData, ResizingMovesNoControl) {
    LumoDynoData window;
    window.show();
    for (QSize size : {QSize(1200, 700), QSize(300, 120), QSize(672, 236)}) {
        window.resize(size);
        QApplication::processEvents();
        for (const ControlCase& c : kControls)
            EXPECT_EQ(window.findChild<QWidget*>(c.name)->geometry(), pixelsOf(c))
                << c.name << " at " << size.width() << "x" << size.height();
    }
}

// The program around the real window with a memory device, as after start-up.
struct StartedWindow : ::testing::Test, apptest::ProgramOnMemoryDevice<LumoDynoData> {
    Writes writes;

    StartedWindow() {
        program.setPortTrace([this](const std::string& w) { writes.push_back(w); });
    }
    void start() {
        if (!program.Form_Load())
            throw std::runtime_error("start-up failed: " + errors.str());
        window.show();
        QApplication::processEvents();
        writes.clear();
    }
    QComboBox* combo(ListId id) { return window.Combo(id); }
};

TEST_F(StartedWindow, FillAndApplyThroughRealListsWritesExactlyFourTimes) {
    ASSERT_TRUE(program.Form_Load());
    EXPECT_EQ(writes, (Writes{"CommPort=3", "CommPort=3", "Settings=115200,N,8,1",
                              "Settings=115200,N,8,1"}));
    EXPECT_EQ(combo(ListId::Combo1)->count(), 17);
    EXPECT_EQ(combo(ListId::Combo2)->count(), 5);
    EXPECT_EQ(combo(ListId::Combo1)->currentIndex(), 0);
    EXPECT_EQ(combo(ListId::Combo1)->currentText().toStdString(), "3");
    EXPECT_EQ(combo(ListId::Combo2)->currentText().toStdString(), "115200,N,8,1");
    EXPECT_EQ(combo(ListId::Combo1)->itemText(16).toStdString(), "16");
}

TEST_F(StartedWindow, FocusIsOnThePortListWhenShown) {
    start();
    EXPECT_EQ(window.focusWidget() == combo(ListId::Combo1) ||
                  window.focusWidget() == combo(ListId::Combo1)->lineEdit(),
              true);
}

// The focus goes to Combo1 when the window is first shown, not each time it comes back (after
// being minimised): the operator keeps typing where they were.
TEST_F(StartedWindow, FocusStaysWhereTheOperatorPutItWhenTheWindowIsShownAgain) {
    start();
    window.Text1(8)->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_EQ(window.focusWidget(), window.Text1(8));
    window.hide();
    QApplication::processEvents();
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), window.Text1(8));
}

// The Tab key's order: the widget that takes the focus after each one, from Combo1 round to it.
TEST_F(StartedWindow, TabVisitsTheControlsInTheDesignedOrder) {
    start();
    const std::vector<std::string> expected = {
        "Combo2",  "Text2",   "Command1", "Text1_7", "Text1_6", "Text1_5", "Text1_4",
        "Text1_3", "Text1_2", "Text1_1",  "Text1_0", "Text1_8", "Combo1"};
    auto controlOf = [this](QWidget* w) -> std::string {
        while (w && w->parentWidget() != &window)
            w = w->parentWidget();
        return w ? w->objectName().toStdString() : "(none)";
    };
    QWidget* at = combo(ListId::Combo1);
    std::vector<std::string> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        QWidget* next = at->nextInFocusChain();
        while (next != at &&
               (!(next->focusPolicy() & Qt::TabFocus) || !next->isEnabled() || !next->isVisible() ||
                next->focusProxy() || controlOf(next) == controlOf(at)))
            next = next->nextInFocusChain();
        visited.push_back(controlOf(next));
        at = next;
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(StartedWindow, ChoosingWithTheKeyboardAppliesEachChoiceOnce) {
    start();
    QComboBox* ports = combo(ListId::Combo1);
    QTest::keyClick(ports, Qt::Key_Down);
    QTest::keyClick(ports, Qt::Key_Down);
    QComboBox* settings = combo(ListId::Combo2);
    QTest::keyClick(settings, Qt::Key_Down);

    EXPECT_EQ(writes, (Writes{"CommPort=1", "CommPort=2", "Settings=57600,N,8,1"}));
    EXPECT_EQ(program.MSComm1()->commPort(), 2);
    EXPECT_FALSE(program.MSComm1()->portOpen());
}

TEST_F(StartedWindow, ChoosingFromTheDropDownAppliesTheChoice) {
    start();
    QComboBox* ports = combo(ListId::Combo1);
    ports->showPopup();
    QApplication::processEvents();
    QAbstractItemView* view = ports->view();
    view->setCurrentIndex(ports->model()->index(16, 0));
    QTest::keyClick(view, Qt::Key_Return);
    QApplication::processEvents();

    EXPECT_EQ(writes, Writes{"CommPort=16"});
    EXPECT_EQ(ports->currentText().toStdString(), "16");
}

TEST_F(StartedWindow, AChoiceWhileThePortIsOpenClosesWritesAndReopens) {
    start();
    program.MSComm1()->setPortOpen(true);
    writes.clear();
    QTest::keyClick(combo(ListId::Combo2), Qt::Key_Down);

    EXPECT_EQ(writes, (Writes{"PortOpen=false", "Settings=57600,N,8,1", "PortOpen=true"}));
    EXPECT_TRUE(program.MSComm1()->portOpen());
    EXPECT_EQ(device->opens().back().settings, "57600,N,8,1");
}

// Enter in a list's edit field would insert the typed text, or choose the entry it matches; it
// must do nothing at all, and typing applies nothing either.
TEST_F(StartedWindow, TypedTextAndEnterInAListApplyNothing) {
    start();
    for (ListId id : {ListId::Combo1, ListId::Combo2}) {
        QComboBox* list = combo(id);
        const int count = list->count();
        for (const char* typed : {"7", "16", "9600,N,8,1", "nonsense"}) {
            list->lineEdit()->selectAll();
            QTest::keyClicks(list->lineEdit(), typed);
            QTest::keyClick(list->lineEdit(), Qt::Key_Return);
            QTest::keyClick(list->lineEdit(), Qt::Key_Enter);
            QTest::keyClick(list, Qt::Key_Return);
            QApplication::processEvents();
            EXPECT_EQ(list->count(), count) << typed;
            EXPECT_EQ(list->currentIndex(), 0) << typed;
            EXPECT_EQ(list->currentText().toStdString(), typed);
        }
    }
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(program.MSComm1()->commPort(), 3);
    EXPECT_EQ(program.MSComm1()->settings(), "115200,N,8,1");
    EXPECT_EQ(window.listItem(ListId::Combo1, 7), "7");
}

// Every way the operator can leave a list's edit field after typing into it. The toolkit's
// editable list chooses the entry that matches the typed text when its edit field loses the
// focus or takes Enter; none of these may choose anything.
enum class WayOut { Tab, ClickOnAField, ClickOnStart, OpenAndCloseTheList, Enter };

struct TypedCase {
    ListId list;
    const char* typed;
    WayOut way;
};

std::string nameOf(const TypedCase& c) {
    static const char* const kWays[] = {"Tab", "ClickOnAField", "ClickOnStart",
                                        "OpenAndCloseTheList", "Enter"};
    std::string name = std::string(c.list == ListId::Combo1 ? "Combo1" : "Combo2") + "_" +
                       kWays[static_cast<int>(c.way)] + "_";
    for (const char* p = c.typed; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

void PrintTo(const TypedCase& c, std::ostream* os) {
    *os << nameOf(c);
}

std::vector<TypedCase> typedCases() {
    std::vector<TypedCase> cases;
    for (WayOut way : {WayOut::Tab, WayOut::ClickOnAField, WayOut::ClickOnStart,
                       WayOut::OpenAndCloseTheList, WayOut::Enter}) {
        // Texts that match an entry (the dangerous ones) and texts that match none.
        for (const char* typed : {"7", "12", "16", "x"})
            cases.push_back({ListId::Combo1, typed, way});
        for (const char* typed : {"9600,N,8,1", "4800,N,8,1", "300,N,8,1"})
            cases.push_back({ListId::Combo2, typed, way});
    }
    return cases;
}

class TypedListTextIsInert : public StartedWindow,
                             public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedListTextIsInert, OnEveryWayOutOfTheField) {
    const TypedCase& c = GetParam();
    start();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QComboBox* list = combo(c.list);
    QLineEdit* edit = list->lineEdit();
    list->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    edit->selectAll();
    QTest::keyClicks(edit, c.typed);

    switch (c.way) {
    case WayOut::Tab:
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        break;
    case WayOut::ClickOnAField:
        QTest::mouseClick(window.Text1(8), Qt::LeftButton);
        break;
    case WayOut::ClickOnStart:
        QTest::mouseClick(window.Command1(), Qt::LeftButton);
        break;
    case WayOut::OpenAndCloseTheList:
        list->showPopup();
        QApplication::processEvents();
        QTest::keyClick(list->view(), Qt::Key_Escape);
        break;
    case WayOut::Enter:
        QTest::keyClick(edit, Qt::Key_Return);
        break;
    }
    QApplication::processEvents();

    if (c.way == WayOut::ClickOnStart) {
        ASSERT_EQ(window.command1Caption(), "Stop") << errors.str();
        for (const device::MemoryBackend::OpenCall& open : device->opens()) {
            EXPECT_EQ(open.commPort, 3);
            EXPECT_EQ(open.settings, "115200,N,8,1");
        }
        EXPECT_EQ(writes,
                  (Writes{"PortOpen=true", "PortOpen=false", "PortOpen=true", "InBufferCount=0"}));
    } else {
        EXPECT_TRUE(writes.empty());
    }
    EXPECT_EQ(program.MSComm1()->commPort(), 3);
    EXPECT_EQ(program.MSComm1()->settings(), "115200,N,8,1");
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(list->currentText().toStdString(), c.typed) << "the field shows what was typed";
    EXPECT_EQ(list->count(), c.list == ListId::Combo1 ? 17 : 5);
}

INSTANTIATE_TEST_SUITE_P(LumoDynoData, TypedListTextIsInert, ::testing::ValuesIn(typedCases()),
                         [](const auto& info) { return nameOf(info.param); });

// After a typed text, choosing an entry from the drop-down is a choice like any other.
TEST_F(StartedWindow, ChoosingFromTheDropDownAfterTypingAppliesTheEntry) {
    start();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    for (ListId id : {ListId::Combo1, ListId::Combo2}) {
        QComboBox* list = combo(id);
        list->setFocus(Qt::MouseFocusReason);
        list->lineEdit()->selectAll();
        QTest::keyClicks(list->lineEdit(), "12");
        list->showPopup();
        QApplication::processEvents();
        list->view()->setCurrentIndex(list->model()->index(4, 0));
        QTest::keyClick(list->view(), Qt::Key_Return);
        QApplication::processEvents();
    }
    EXPECT_EQ(writes, (Writes{"CommPort=4", "Settings=4800,N,8,1"}));
    EXPECT_EQ(window.listText(ListId::Combo1), "4");
    EXPECT_EQ(window.listText(ListId::Combo2), "4800,N,8,1");
}

TEST_F(StartedWindow, ChoosingFromCodeAfterTypingShowsTheEntry) {
    start();
    QComboBox* list = combo(ListId::Combo1);
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), "99");
    window.setListIndex(ListId::Combo1, 0);
    EXPECT_EQ(window.listText(ListId::Combo1), "3");
    EXPECT_EQ(writes, Writes{"CommPort=3"});
}

TEST_F(StartedWindow, DisabledListsTakeNoChoice) {
    start();
    window.setListEnabled(ListId::Combo1, false);
    QTest::keyClick(combo(ListId::Combo1), Qt::Key_Down);
    EXPECT_FALSE(combo(ListId::Combo1)->isEnabled());
    EXPECT_TRUE(writes.empty());
}

TEST_F(StartedWindow, ClosingTheWindowWithThePortOpenClosesItAndEndsTheProgram) {
    start();
    program.MSComm1()->setPortOpen(true);
    writes.clear();
    window.close();
    EXPECT_EQ(writes, Writes{"PortOpen=false"});
    EXPECT_EQ(platform.endStatus, 0);
    EXPECT_FALSE(device->isOpen());
}

TEST_F(StartedWindow, ClosingTheWindowWithThePortClosedTouchesNoPort) {
    start();
    window.close();
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(platform.endStatus, 0);
}

TEST_F(StartedWindow, Command1RunsTheInstalledClick) {
    start();
    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    EXPECT_EQ(window.command1Caption(), "Stop");
    EXPECT_EQ(window.label2Caption(), "Now Running");
    EXPECT_EQ(window.fieldText(8), "20");
    EXPECT_FALSE(window.listEnabled(ListId::Combo1));
    EXPECT_FALSE(window.listEnabled(ListId::Combo2));
    EXPECT_TRUE(program.MSComm1()->portOpen());
}

// Records the text a line edit shows each time it is painted.
struct PaintedTexts : QObject {
    std::vector<std::string> texts;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            texts.push_back(static_cast<QLineEdit*>(watched)->text().toStdString());
        return false;
    }
};

// Every frame's text is the field's at once, for the handlers reading it back (the interval of
// field 8 among them), however rarely the screen is painted; the newest text is always painted
// in the end, and a write of the text a field already holds leaves the operator's cursor alone.
TEST_F(StartedWindow, FieldsTakeEveryTextAtOnceAndTheNewestIsPainted) {
    start();
    PaintedTexts painted;
    window.Text1(0)->installEventFilter(&painted);
    std::string last;
    for (int frame = 1; frame <= 300; ++frame) {
        last = std::to_string(frame) + ".5";
        window.setFieldText(0, last);
        ASSERT_EQ(window.fieldText(0), last) << "frame " << frame;
        QApplication::processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !painted.texts.empty() && painted.texts.back() == last; }, 5000))
        << (painted.texts.empty() ? "never painted" : "last painted " + painted.texts.back());
    window.Text1(0)->removeEventFilter(&painted);

    window.Text1(4)->setText("50");
    window.Text1(4)->setCursorPosition(1);
    window.setFieldText(4, "50");
    EXPECT_EQ(window.Text1(4)->cursorPosition(), 1);
    window.setFieldText(4, "55");
    EXPECT_EQ(window.fieldText(4), "55");
}

// A box is given its field's newest text by the next paint, however that paint comes; what the
// operator types into a box meanwhile is the field's newest text, not the frame's before it.
TEST_F(StartedWindow, ABoxShowsItsFieldsNewestTextAtThePaintAndTheOperatorsTypingWins) {
    start();
    window.setFieldText(0, "1.25");
    window.setFieldText(0, "1.5");
    window.grab();
    EXPECT_EQ(window.Text1(0)->text().toStdString(), "1.5");

    window.setFieldText(4, "60");
    window.Text1(4)->selectAll();
    QTest::keyClicks(window.Text1(4), "75");
    EXPECT_EQ(window.fieldText(4), "75");
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.Text1(4)->text() == "75"; }, 1000));
    QApplication::processEvents();
    EXPECT_EQ(window.fieldText(4), "75");
    EXPECT_EQ(window.Text1(4)->text().toStdString(), "75");
}

// Put inside another window, the window is painted with its parent's; its boxes still get
// their fields' texts.
TEST(LumoDynoDataInside, ABoxShowsItsFieldsTextWhenTheWindowIsInsideAnother) {
    QWidget outer;
    auto* window = new app::LumoDynoData(&outer);
    outer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&outer));
    QApplication::processEvents();
    window->setFieldText(3, "12200");
    EXPECT_EQ(window->fieldText(3), "12200");
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(window->Text1(3)->text().toStdString(), "12200");
}

// A picture of the window as it stands after start-up, for a person to look at.
TEST_F(StartedWindow, GrabsItsPictureIntoTheBuildFolder) {
    start();
    const QPixmap picture = window.grab();
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(672, 236));
    const QString path = QString(TX9_TEST_OUTPUT) + "/lumo_dyno_data.png";
    EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
}

} // namespace
