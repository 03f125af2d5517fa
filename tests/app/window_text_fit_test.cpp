// Every text the window shows fits its control at the control's fixed size, measured with the
// metrics of the font the control draws with. Run at scale 1, at QT_SCALE_FACTOR=2 and with a
// comma as the decimal separator (see CMakeLists.txt).

#include "app/lumo_dyno_data.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QStyleOptionViewItem>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using window::ListId;
using app::LumoDynoData;

// The width a line edit leaves for its text: its contents less the text margins and the
// edit's own margin of 2 pixels on each side (QLineEdit draws its text inset by that much).
int textRoom(const QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth = edit->hasFrame()
                           ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                           : 0;
    const QRect contents = edit->style()
                               ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                               .marginsRemoved(edit->textMargins());
    return contents.width() - 2 * 2;
}

int textRoom(const QPushButton* button) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.rect = button->rect();
    return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
}

struct Shown {
    std::string control;
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << s.control << " \"" << s.text << "\"";
}

class WindowTextFit : public ::testing::Test {
protected:
    WindowTextFit() {
        window.listInsert(ListId::Combo1, "3", 0);
        for (int n = 1; n <= 16; ++n)
            window.listInsert(ListId::Combo1, std::to_string(n), -1);
        for (const char* line :
             {"115200,N,8,1", "57600,N,8,1", "19200,N,8,1", "9600,N,8,1", "4800,N,8,1"})
            window.listInsert(ListId::Combo2, line, -1);
        window.show();
        QApplication::processEvents();
    }

    LumoDynoData window;
};

TEST_F(WindowTextFit, TheWindowDrawsWithItsOwnNarrowFace) {
    const QFontInfo info(window.font());
    EXPECT_EQ(info.family().toStdString(), "Liberation Sans Narrow")
        << "the fonts-liberation package provides the window's face";
    EXPECT_EQ(window.font().pointSize(), 8);
}

TEST_F(WindowTextFit, EveryLabelShowsItsWholeCaption) {
    std::vector<std::pair<QLabel*, QString>> shown;
    for (QLabel* label : window.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        shown.emplace_back(label, label->text());
    for (const char* status : {"Now Ready", "Now Running", "Error!"})
        shown.emplace_back(window.Label2(), status);
    ASSERT_GE(shown.size(), 20u);
    for (const auto& [label, text] : shown) {
        label->setText(text);
        const QFontMetrics metrics = label->fontMetrics();
        const QRect room = label->contentsRect();
        const Shown what{label->objectName().toStdString(), text.toStdString()};
        EXPECT_LE(metrics.horizontalAdvance(text), room.width()) << what;
        EXPECT_LE(metrics.height(), room.height()) << what;
    }
}

TEST_F(WindowTextFit, TheButtonShowsStartAndStopWhole) {
    QPushButton* button = window.Command1();
    for (const char* caption : {"Start", "Stop"}) {
        button->setText(caption);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(caption), textRoom(button)) << caption;
        EXPECT_LE(button->fontMetrics().height(), button->height()) << caption;
    }
}

// The widest value each field can be given by a frame, with the user's separator.
TEST_F(WindowTextFit, TextBoxesShowTheirWidestValuesWhole) {
    const QString separator = QString::fromStdString(window.decimalSeparator());
    const std::vector<QString> widest = {"11100.15", "655.35", "6553.5", "6553500", "6553.5",
                                         "6553.5",   "12750",  "12750",  "2550"};
    for (int i = 0; i < window::Window::kFieldCount; ++i) {
        QLineEdit* box = window.Text1(i);
        QString text = widest[static_cast<std::size_t>(i)];
        text.replace('.', separator);
        EXPECT_LE(box->fontMetrics().horizontalAdvance(text), textRoom(box))
            << Shown{box->objectName().toStdString(), text.toStdString()};
    }
    QLineEdit* brand = window.Text2();
    EXPECT_LE(brand->fontMetrics().horizontalAdvance(brand->text()), textRoom(brand));
}

// Each entry in the closed list's edit field, and in the open drop-down list, where the entry
// needs its item's size from the list's own item painter.
TEST_F(WindowTextFit, EveryListEntryShowsWholeClosedAndOpen) {
    for (ListId id : {ListId::Combo1, ListId::Combo2}) {
        QComboBox* list = window.Combo(id);
        QLineEdit* edit = list->lineEdit();
        for (int i = 0; i < list->count(); ++i) {
            const QString text = list->itemText(i);
            EXPECT_LE(edit->fontMetrics().horizontalAdvance(text), textRoom(edit))
                << Shown{list->objectName().toStdString() + " closed", text.toStdString()};
        }

        list->showPopup();
        QApplication::processEvents();
        QAbstractItemView* view = list->view();
        ASSERT_TRUE(view->isVisible());
        EXPECT_EQ(QFontInfo(view->font()).family(), QFontInfo(window.font()).family());
        const int room = view->viewport()->width();
        for (int i = 0; i < list->count(); ++i) {
            const QModelIndex index = list->model()->index(i, 0);
            QStyleOptionViewItem option;
            option.initFrom(view);
            option.font = view->font();
            option.fontMetrics = QFontMetrics(view->font());
            const int needed = view->itemDelegate()->sizeHint(option, index).width();
            EXPECT_LE(needed, room)
                << Shown{list->objectName().toStdString() + " open", list->itemText(i).toStdString()};
        }
        list->hidePopup();
        QApplication::processEvents();
    }
}

} // namespace
