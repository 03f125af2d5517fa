#include "app/lumo_dyno_data.h"
#include "program_on_memory_device.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The user's regional settings write a comma (LC_ALL=de_DE.UTF-8): fields show and read numbers
// with it, the run files keep the point.
TEST(CommaLocale, FieldsShowAndReadCommasWhileRunFilesKeepThePoint) {
    apptest::ProgramOnMemoryDevice<app::LumoDynoData> p;
    auto& [folder, platform, window, errors, device, program] = p;
    ASSERT_EQ(window.decimalSeparator(), ",");
    ASSERT_TRUE(program.Form_Load());
    window.show();
    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    ASSERT_EQ(window.label2Caption(), "Now Running");

    // A settings frame (50 mm, 100 g, 1500 us, 2000 us, 20 ms) and one measurement frame
    // (1.5 s, 12.34 V, 5 A, 100 RPM) from the reference run.
    const std::string capture =
        tx9test::readFile(std::string(TX9_TEST_DATA) + "/back_to_back_small/capture.bin");
    device->deliver(reinterpret_cast<const std::uint8_t*>(capture.data()), 26);

    EXPECT_EQ(window.fieldText(0), "1,5");
    EXPECT_EQ(window.fieldText(1), "12,34");
    EXPECT_EQ(window.fieldText(4), "50");

    window.Text1(4)->selectAll();
    QTest::keyClicks(window.Text1(4), "12,5");
    ASSERT_EQ(window.fieldText(4), "12,5");
    QTest::mouseClick(window.Command1(), Qt::LeftButton);

    EXPECT_EQ(window.label2Caption(), "Now Ready") << errors.str();
    EXPECT_EQ(tx9test::readFile(folder.path() / "Temp.dat"), "1.5,12.34,5,100\r\n");
    const std::string report = tx9test::readFile(folder.path() / "save.csv");
    const std::string footer = "12.5,100,\"1500\",\"2000\"\r\n";
    ASSERT_GE(report.size(), footer.size());
    EXPECT_EQ(report.substr(report.size() - footer.size()), footer) << report;
    EXPECT_NE(report.find("\r\n1.5,12.34,5,100,"), std::string::npos) << report;
}

} // namespace
