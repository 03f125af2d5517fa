// The program as main puts it together, on ports of a test's own: which device Start opens when
// the command line maps no port, what is kept for the next start, and the port list's tool tips.

#include "app/program.h"
#include "support/pty.h"
#include "support/temp_folder.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct ProgramPorts : ::testing::Test {
    tx9test::TempFolder root;
    app::ProgramHost host;

    ProgramPorts() {
        std::filesystem::create_directory(root.path() / "app");
        tx9test::writeFile(root.path() / "app" / "RCS.dat", "rcs");
        tx9test::writeFile(root.path() / "app" / "RTA.dat", "rta");
        std::filesystem::create_directory(root.path() / "by-id");
        host.settingsFile = root.file("settings.ini");
        host.usbFolder = root.path() / "by-id";
    }

    // The device path a Start of a program started with these --com mappings tried to open.
    // Every device here is missing, so each Start fails and names its path.
    std::string deviceOpenedAtStart(std::initializer_list<const char*> mappings) {
        app::CommandLine line;
        for (const char* mapping : mappings)
            line.ports.addMapping(mapping);
        std::ostringstream errors;
        app::Program program(line, (root.path() / "app").string(), errors, host);
        if (!program.load())
            return "(start-up failed) " + errors.str();
        QTest::mouseClick(program.window().Command1(), Qt::LeftButton);
        const std::string said = errors.str();
        const std::size_t at = said.find("cannot open ");
        if (program.window().label2Caption() != "Error!" || at == std::string::npos)
            return "(no failed open) " + said;
        const std::size_t from = at + std::string("cannot open ").size();
        return said.substr(from, said.find(':', from) - from);
    }

    // The device the port list shows for port 3, for cases whose device may exist on the host
    // (/dev/ttyS2), where a Start could succeed.
    std::string deviceShownForPortThree() {
        std::ostringstream errors;
        app::Program program(app::CommandLine(), (root.path() / "app").string(), errors, host);
        if (!program.load())
            return "(start-up failed) " + errors.str();
        const std::string tip = program.window()
                                    .Combo(window::ListId::Combo1)
                                    ->itemData(0, Qt::ToolTipRole)
                                    .toString()
                                    .toStdString();
        const std::string prefix = "3 \u2014 ";
        return tip.starts_with(prefix) ? tip.substr(prefix.size()) : "(tool tip) " + tip;
    }

    std::string addAdaptor(const std::string& name) {
        const std::filesystem::path link = root.path() / "by-id" / name;
        std::filesystem::create_symlink(root.path() / "no-such-ttyUSB", link);
        return link.string();
    }
};

TEST_F(ProgramPorts, PortThreeOpensTheLoneUsbAdaptorWithNoOption) {
    const std::string adaptor = addAdaptor("usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0");
    EXPECT_EQ(deviceOpenedAtStart({}), adaptor);
    addAdaptor("usb-Prolific_Technology_Inc._USB-Serial_Controller-if00-port0");
    EXPECT_EQ(deviceShownForPortThree(), "/dev/ttyS2") << "two adaptors: the operator maps one";
}

TEST_F(ProgramPorts, AMappingGivenWithComIsUsedAtTheNextStartFromAMenu) {
    addAdaptor("usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0");
    // A device that exists (a kept one is used only then), though not one that opens.
    const std::string mapped = root.file("ttyACM-once");
    tx9test::writeFile(mapped, "");
    const std::string mapping = "3=" + mapped;
    EXPECT_EQ(deviceOpenedAtStart({mapping.c_str()}), mapped);
    EXPECT_EQ(deviceOpenedAtStart({}), mapped) << "the saved mapping wins over the lone adaptor";
}

// A kept device that is gone: Start opens what port 3 opens unmapped (here the lone adaptor,
// a pseudo-terminal), and says so on the error stream and as the status tool tip; `--com 3=`
// forgets the kept device, and the next Start says nothing.
TEST_F(ProgramPorts, AMissingKeptDeviceFallsBackAndStartSaysToWhich) {
    tx9test::Pty controller;
    const std::filesystem::path adaptor = root.path() / "by-id" / "usb-FTDI_FT232R-if00-port0";
    std::filesystem::create_symlink(controller.slavePath(), adaptor);
    const std::string gone = root.file("ttyUSB-unplugged");
    const std::string mapping = "3=" + gone;
    EXPECT_EQ(deviceOpenedAtStart({mapping.c_str()}), gone) << "given now: opened as given";

    auto startWith = [this](std::initializer_list<const char*> comValues, std::string& said) {
        std::vector<std::string> arguments;
        for (const char* value : comValues)
            arguments.insert(arguments.end(), {"--com", value});
        const app::CommandLine line = app::parseCommandLine(arguments);
        std::ostringstream errors;
        app::Program program(line, (root.path() / "app").string(), errors, host);
        if (!program.load())
            return "(start-up failed) " + errors.str();
        QTest::mouseClick(program.window().Command1(), Qt::LeftButton);
        const std::string status = program.window().label2Caption();
        const std::string tip = program.window().Label2()->toolTip().toStdString();
        QTest::mouseClick(program.window().Command1(), Qt::LeftButton);
        said = errors.str();
        return status + " | " + tip;
    };
    const std::string note = "port 3's device " + gone + ", kept from an earlier --com 3=" + gone +
                             ", is missing (--com 3= forgets it); port 3 fell back to " +
                             adaptor.string();
    std::string said;
    EXPECT_EQ(startWith({}, said), "Now Running | " + note);
    EXPECT_NE(said.find("kavra-tx9-data: " + note + "\n"), std::string::npos) << said;
    EXPECT_EQ(startWith({"3="}, said), "Now Running | ");
    EXPECT_EQ(said.find("fell back"), std::string::npos) << said;
    EXPECT_EQ(startWith({}, said), "Now Running | ") << "forgotten for good";
}

// With no adaptor, port 3 falls back to /dev/ttyS2 and Start says why, whether or not this host
// has such a device.
TEST_F(ProgramPorts, StartWithNoAdaptorSaysNoneWasFoundAndWherePortThreeFellBack) {
    std::ostringstream errors;
    app::Program program(app::CommandLine(), (root.path() / "app").string(), errors, host);
    ASSERT_TRUE(program.load()) << errors.str();
    QTest::mouseClick(program.window().Command1(), Qt::LeftButton);
    const std::string note = "no USB serial adaptor was found in " +
                             (root.path() / "by-id").string() + "; port 3 fell back to /dev/ttyS2";
    EXPECT_NE(errors.str().find(note), std::string::npos) << errors.str();
    EXPECT_NE(program.window().Label2()->toolTip().toStdString().find(note), std::string::npos)
        << program.window().Label2()->toolTip().toStdString();
}

TEST_F(ProgramPorts, TheDemoDeviceIsNeverKept) {
    host.demoDevice = root.file("demo-pty");
    EXPECT_EQ(deviceOpenedAtStart({}), root.file("demo-pty"));
    host.demoDevice.reset();
    EXPECT_EQ(deviceShownForPortThree(), "/dev/ttyS2");
    QSettings settings(QString::fromStdString(*host.settingsFile), QSettings::IniFormat);
    EXPECT_TRUE(settings.allKeys().isEmpty());
}

// The window keeps the system's "Error!", its caption and its layout; the reason is the status
// label's tool tip, and a line of the application folder's failure log.
TEST_F(ProgramPorts, AFailedStartShowsItsReasonAsTheStatusToolTip) {
    app::CommandLine line;
    line.ports.addMapping("3=" + root.file("unplugged-ttyUSB0"));
    std::ostringstream errors;
    app::Program program(line, (root.path() / "app").string(), errors, host);
    ASSERT_TRUE(program.load()) << errors.str();
    app::LumoDynoData& window = program.window();
    const QString title = window.windowTitle();
    const QRect place = window.Label2()->geometry();
    EXPECT_EQ(window.Label2()->toolTip().toStdString(), "");

    QTest::mouseClick(window.Command1(), Qt::LeftButton);
    ASSERT_EQ(window.Label2()->text().toStdString(), "Error!");
    const std::string tip = window.Label2()->toolTip().toStdString();
    EXPECT_NE(tip.find("cannot open " + root.file("unplugged-ttyUSB0")), std::string::npos) << tip;
    EXPECT_EQ(window.windowTitle(), title);
    EXPECT_EQ(window.Label2()->geometry(), place);
    const std::string log = tx9test::readFile(root.path() / "app" / "kavra-tx9-data.log");
    EXPECT_NE(log.find(tip), std::string::npos) << log;
}

TEST_F(ProgramPorts, EachPortEntryShowsTheDeviceItOpens) {
    const std::string adaptor = addAdaptor("usb-1a86_USB_Serial-if00-port0");
    app::CommandLine line;
    line.ports.addMapping("5=/dev/ttyACM0");
    std::ostringstream errors;
    app::Program program(line, (root.path() / "app").string(), errors, host);
    ASSERT_TRUE(program.load()) << errors.str();
    QComboBox* ports = program.window().Combo(window::ListId::Combo1);
    ASSERT_EQ(ports->count(), 17);
    auto tipOf = [ports](int i) {
        return ports->itemData(i, Qt::ToolTipRole).toString().toStdString();
    };
    EXPECT_EQ(tipOf(0), "3 \u2014 " + adaptor);
    EXPECT_EQ(tipOf(1), "1 \u2014 /dev/ttyS0");
    EXPECT_EQ(tipOf(3), "3 \u2014 " + adaptor);
    EXPECT_EQ(tipOf(5), "5 \u2014 /dev/ttyACM0");
    EXPECT_EQ(tipOf(16), "16 \u2014 /dev/ttyS15");
    EXPECT_EQ(ports->toolTip().toStdString(), "3 \u2014 " + adaptor);
}

// The shared store given with --store is kept for the next starts, and --store= forgets it; the
// kept address is never one with a password (the command line refuses those).
TEST_F(ProgramPorts, AStoreGivenOnceIsKeptUntilForgotten) {
    const auto start = [&](std::optional<std::string> store) {
        app::CommandLine line;
        line.store = std::move(store);
        std::ostringstream errors;
        app::Program program(line, (root.path() / "app").string(), errors, host);
        EXPECT_TRUE(program.load()) << errors.str();
        return errors.str();
    };
    // A store that is not there: the sender says so on its own stream, the program starts.
    const std::string address = "host=" + root.file("no-server") + " dbname=dyno";
    start(address);
    EXPECT_NE(tx9test::readFile(root.file("settings.ini")).find("no-server"), std::string::npos);
    start(std::nullopt);
    EXPECT_NE(tx9test::readFile(root.file("settings.ini")).find("no-server"), std::string::npos)
        << "kept for the next start";
    start(std::string());
    EXPECT_EQ(tx9test::readFile(root.file("settings.ini")).find("no-server"), std::string::npos)
        << "--store= forgets it";
}

} // namespace
