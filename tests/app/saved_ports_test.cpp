/*
 * Checks how port mappings from the command line are merged with the ones kept in the user's
 * settings, and how tool tips name the device a port opens. The fixture keeps one INI file in a
 * temporary folder for the length of a test, and every start() opens it anew, so the order of the
 * start() calls is the scenario: what one call keeps, the next one finds. The tool tip tests leave
 * the settings out; the second drives a real combo box with help events and so needs the
 * QApplication of the test main.
 */
#include "app/lumo_dyno_data.h"
#include "app/saved_ports.h"
#include "support/temp_folder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLineEdit>
#include <QSettings>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>

namespace {

using window::ListId;
using device::PortMap;

// The pointers are read during the call and not kept here, so a test may pass the c_str() of a
// temporary string.
PortMap commandLine(std::initializer_list<const char*> mappings) {
    PortMap ports;
    for (const char* mapping : mappings)
        ports.addMapping(mapping);
    return ports;
}

// Each start of the program reads the user's settings afresh, as a new process would.
struct SavedPorts : ::testing::Test {
    // Must stay the first member: the paths below are worked out from it as the fixture is built.
    tx9test::TempFolder folder;
    const QString file = QString::fromStdString(folder.file("kavra-tx9-data.ini"));
    // Devices that exist, as a kept mapping's device must to be used.
    const std::string usb0 = device("ttyUSB0");
    const std::string usb1 = device("ttyUSB1");
    const std::string acm0 = device("ttyACM0");

    // Runs while the members are still being initialised, so it may use `folder` and nothing
    // declared later. An empty ordinary file is enough, as existence is what counts.
    std::string device(const std::string& name) {
        tx9test::writeFile(folder.path() / name, "");
        return folder.file(name);
    }

    // The QSettings object lives for this one call. Its destructor writes pending changes to the
    // file, which is how the next start() comes to see them.
    PortMap start(const PortMap& line, const std::set<int>& forget = {}) {
        QSettings settings(file, QSettings::IniFormat);
        return app::portsInUse(line, settings, forget);
    }
};

TEST_F(SavedPorts, AMappingGivenOnceIsUsedAtTheNextStarts) {
    start(commandLine({("3=" + usb0).c_str(), ("5=" + acm0).c_str()}));

    // Nothing is given this time, so ports 3 and 5 can come from the file alone. Port 4 was never
    // mapped and gets its default, numbered one lower: /dev/ttyS3.
    const PortMap next = start(PortMap());
    EXPECT_EQ(next.devicePath(3), usb0);
    EXPECT_EQ(next.devicePath(5), acm0);
    EXPECT_EQ(next.devicePath(4), "/dev/ttyS3");

    const PortMap changed = start(commandLine({("3=" + usb1).c_str()}));
    EXPECT_EQ(changed.devicePath(3), usb1);
    EXPECT_EQ(changed.devicePath(5), acm0) << "a port not given again keeps its device";
    EXPECT_EQ(start(PortMap()).devicePath(3), usb1);
}

// A kept device that is gone is not opened: the port falls back and says so; `--com N=` forgets
// the kept device for good, the other ports keep theirs.
TEST_F(SavedPorts, AMissingKeptDeviceIsPassedOverAndForgettingTakesItAway) {
    // A device that does not exist is kept all the same; its absence shows at the next start.
    start(commandLine({"3=/nonexistent", ("5=" + acm0).c_str()}));

    const PortMap::Route route = start(PortMap()).route(3);
    EXPECT_EQ(route.path, "/dev/ttyS2");
    EXPECT_TRUE(route.keptDeviceMissing);
    EXPECT_NE(route.note.find("/nonexistent"), std::string::npos) << route.note;
    EXPECT_NE(route.note.find("port 3 fell back to /dev/ttyS2"), std::string::npos) << route.note;

    EXPECT_EQ(start(PortMap(), {3}).mappings(), (std::map<int, std::string>{{5, acm0}}));
    // A second start without the forget set: port 3 would come back here if it had been left out
    // of the first result but not removed from the file.
    const PortMap after = start(PortMap());
    EXPECT_EQ(after.mappings(), (std::map<int, std::string>{{5, acm0}}));
    EXPECT_EQ(after.route(3).note, "");
    QSettings settings(file, QSettings::IniFormat);
    EXPECT_FALSE(settings.contains("ports/3"));
}

// Nothing saved: nothing is mapped, and the lone USB adaptor rule can take port 3.
TEST_F(SavedPorts, NothingSavedMapsNothing) {
    EXPECT_TRUE(start(PortMap()).mappings().empty());
}

// Ports 0 and 17 are out of range, x is no number and port 4 has an empty path, which leaves port
// 6. The test does not create /dev/ttyUSB6, so being listed does not depend on the device
// existing.
TEST_F(SavedPorts, SavedEntriesThatNameNoPortOrNoDeviceArePassedOver) {
    {
        // The inner block destroys this object, and so writes the file, before start() opens it.
        QSettings settings(file, QSettings::IniFormat);
        settings.setValue("ports/0", "/dev/ttyUSB0");
        settings.setValue("ports/17", "/dev/ttyUSB0");
        settings.setValue("ports/x", "/dev/ttyUSB0");
        settings.setValue("ports/4", "");
        settings.setValue("ports/6", "/dev/ttyUSB6");
    }
    EXPECT_EQ(start(PortMap()).mappings(), (std::map<int, std::string>{{6, "/dev/ttyUSB6"}}));
}

TEST(PortToolTip, NamesTheEntryAndTheDeviceItsPortOpens) {
    tx9test::TempFolder usb;
    tx9test::writeFile(usb.path() / "usb-FTDI_FT232R_USB_UART_A10K-if00-port0", "");
    PortMap ports = commandLine({"5=/dev/ttyACM0"});
    // Turns the adaptor search to the test's folder, so devices plugged into the machine have no
    // say. Port 3 has no mapping and takes the one adaptor found; port 5 keeps its mapping.
    ports.setUsbFolder(usb.path());
    EXPECT_EQ(app::portToolTip("3", ports),
              "3 \u2014 " + usb.file("usb-FTDI_FT232R_USB_UART_A10K-if00-port0"));
    EXPECT_EQ(app::portToolTip("5", ports), "5 \u2014 /dev/ttyACM0");
    EXPECT_EQ(app::portToolTip("16", ports), "16 \u2014 /dev/ttyS15");
}

// The entries' tool tips are asked for afresh when one is about to show: a device plugged in
// after start-up shows at once. Entries and their order stay as they are.
TEST(LumoDynoDataToolTips, EveryPortEntryShowsItsDeviceMadeAfreshWhenShown) {
    app::LumoDynoData window;
    std::map<std::string, std::string> devices = {{"3", "/dev/ttyS2"}};
    // The map is captured by reference, so later changes to it reach the tips without setting the
    // function again.
    window.setEntryToolTip(ListId::Combo1, [&devices](const std::string& entry) {
        auto it = devices.find(entry);
        return entry + " \u2014 " + (it != devices.end() ? it->second : "?");
    });
    window.listInsert(ListId::Combo1, "3", 0);
    // Index -1 appends, giving the order 3, 1.
    window.listInsert(ListId::Combo1, "1", -1);
    window.setListIndex(ListId::Combo1, 0);
    QComboBox* list = window.Combo(ListId::Combo1);
    auto tipOf = [list](int i) {
        return list->itemData(i, Qt::ToolTipRole).toString().toStdString();
    };
    EXPECT_EQ(tipOf(0), "3 \u2014 /dev/ttyS2");
    EXPECT_EQ(tipOf(1), "1 \u2014 ?");
    EXPECT_EQ(list->toolTip().toStdString(), "3 \u2014 /dev/ttyS2");

    devices["3"] = "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0";
    window.show();
    // The rows need a laid-out popup before visualRect() can give a position over row 0.
    list->showPopup();
    QApplication::processEvents();
    QWidget* viewport = list->view()->viewport();
    const QPoint over = list->view()->visualRect(list->model()->index(0, 0)).center();
    QHelpEvent help(QEvent::ToolTip, over, viewport->mapToGlobal(over));
    QApplication::sendEvent(viewport, &help);
    EXPECT_EQ(tipOf(0), "3 \u2014 /dev/serial/by-id/usb-1a86_USB_Serial-if00-port0");
    list->hidePopup();

    devices["3"] = "/dev/ttyUSB0";
    // With the popup closed the event goes to the line edit that covers the box, yet the tip made
    // afresh is the one of the combo box itself.
    QHelpEvent closed(QEvent::ToolTip, QPoint(5, 5), list->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(list->lineEdit(), &closed);
    EXPECT_EQ(list->toolTip().toStdString(), "3 \u2014 /dev/ttyUSB0");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(list->itemText(0).toStdString(), "3");
    EXPECT_EQ(list->itemText(1).toStdString(), "1");
}

} // namespace
