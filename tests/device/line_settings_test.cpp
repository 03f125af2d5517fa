/*
 * Checks how the settings text of a serial line is parsed and how a port number is turned into a
 * device path. Most tests are tables whose rows carry the input and the expected result or a
 * fragment of the error message. Where USB adaptors matter, a temporary folder of empty files
 * stands in for the system's adaptor folder, and the map is pointed at it before any path is asked
 * for. Mappings are then added and the chosen path, and in one test its note, is compared.
 */
#include "device/line_settings.h"
#include "device/port_map.h"
#include "device/serial_backend.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using device::LineSettings;
using device::parseLineSettings;
using device::PortError;
using device::PortMap;

// The items are baud rate, parity, data bits and stop bits, in that order. The parity letter may
// be lower case, as in "9600,e,7,2", and blanks around an item are ignored, as in the last row.
TEST(LineSettings, ReadsEveryFormTheSettingsTextTakes) {
    using P = LineSettings::Parity;
    using S = LineSettings::StopBits;
    struct Case {
        const char* text;
        LineSettings settings;
    };
    const Case cases[] = {
        {"115200,N,8,1", {115200, P::None, 8, S::One}},
        {"4800,N,8,1", {4800, P::None, 8, S::One}},
        {"9600,e,7,2", {9600, P::Even, 7, S::Two}},
        {"1200,O,5,1.5", {1200, P::Odd, 5, S::OneAndHalf}},
        {"300,M,6,1", {300, P::Mark, 6, S::One}},
        {" 19200 , S , 8 , 1 ", {19200, P::Space, 8, S::One}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseLineSettings(c.text), c.settings) << c.text;
}

// An empty item still counts as an item: "9600,,8,1" has four, so the parity is blamed, and
// "9600,N,8," is blamed on its stop bits. Only a wrong number of commas gives the "four items"
// message.
TEST(LineSettings, RefusesMalformedTextNamingTheWrongItem) {
    struct Case {
        const char* text;
        const char* names;
    };
    const Case cases[] = {
        {"", "four items"},
        {"115200,N,8", "four items"},
        {"115200,N,8,1,1", "four items"},
        {"fast,N,8,1", "baud rate"},
        {"0,N,8,1", "baud rate"},
        {"-9600,N,8,1", "baud rate"},
        {"99999999999,N,8,1", "baud rate"},
        {"9600,X,8,1", "parity"},
        {"9600,NN,8,1", "parity"},
        {"9600,,8,1", "parity"},
        {"9600,N,9,1", "data bits"},
        {"9600,N,4,1", "data bits"},
        {"9600,N,8,3", "stop bits"},
        {"9600,N,8,", "stop bits"},
    };
    for (const auto& c : cases) {
        try {
            parseLineSettings(c.text);
            // ADD_FAILURE records the failure without leaving the test, so the remaining rows
            // still run.
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const PortError& e) {
            const std::string what = e.what();
            // The message must quote the whole text as given, not just the bad item. For the empty
            // text this looks for two adjacent quotation marks.
            EXPECT_NE(what.find(std::string("\"") + c.text + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.names), std::string::npos) << what;
        }
    }
}

// Without a mapping, port n falls to ttyS(n-1), so port 16 is /dev/ttyS15.
TEST(PortMap, ExplicitMappingsWinOverTheTtySConvention) {
    PortMap map;
    EXPECT_EQ(map.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyS2");
    EXPECT_EQ(map.devicePath(16), "/dev/ttyS15");
    map.addMapping("3=/dev/ttyUSB0");
    // Only the first "=" separates port from path, so the path keeps its own and comes out as
    // /tmp/a=b.
    map.addMapping("12=/tmp/a=b");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyUSB0");
    EXPECT_EQ(map.devicePath(12), "/tmp/a=b");
    EXPECT_EQ(map.devicePath(4), "/dev/ttyS3");
    // A second mapping of the same port replaces the first.
    map.addMapping("3=/dev/ttyACM0");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyACM0");
    EXPECT_THROW(map.devicePath(0), PortError);
}

// Port 3, the list's default, opens a lone USB serial adaptor unless a mapping names its device;
// no other port does, and two adaptors are left for the operator to map.
TEST(PortMap, PortThreeOpensTheLoneUsbDeviceWhenNothingMapsIt) {
    struct Case {
        const char* what;
        std::vector<std::string> devices; // in the USB folder; empty name: no folder at all
        const char* mapping;              // for port 3, or nullptr
        const char* port3;                // the path port 3 opens, "@0" the first device
    };
    const std::string adaptor = "usb-FTDI_FT232R_USB_UART_A10K4XYZ-if00-port0";
    const Case cases[] = {
        {"no folder", {""}, nullptr, "/dev/ttyS2"},
        {"empty folder", {}, nullptr, "/dev/ttyS2"},
        {"one adaptor", {adaptor}, nullptr, "@0"},
        {"one adaptor and a hidden name", {adaptor, ".lock"}, nullptr, "@0"},
        {"two adaptors", {adaptor, "usb-Prolific_PL2303-if00-port0"}, nullptr, "/dev/ttyS2"},
        {"one adaptor, port 3 mapped", {adaptor}, "3=/dev/ttyACM0", "/dev/ttyACM0"},
    };
    for (const Case& c : cases) {
        tx9test::TempFolder root;
        const std::filesystem::path folder = root.path() / "by-id";
        // A single empty name marks the row with no folder at all; an empty list still creates the
        // folder and leaves it empty. The two rows must differ here, since both are expected to
        // give /dev/ttyS2.
        if (c.devices != std::vector<std::string>{""}) {
            std::filesystem::create_directory(folder);
            for (const std::string& name : c.devices)
                tx9test::writeFile(folder / name, "");
        }
        PortMap map;
        // The map has to look in the temporary folder, or the result would depend on what is
        // plugged into the machine running the test.
        map.setUsbFolder(folder);
        if (c.mapping)
            map.addMapping(c.mapping);
        // The temporary folder's path is known only at run time, so the table writes "@0" and the
        // real path is put together here.
        const std::string expected =
            std::string(c.port3) == "@0" ? (folder / c.devices[0]).string() : c.port3;
        EXPECT_EQ(map.devicePath(3), expected) << c.what;
        // Ports 4 and 1 are checked in each row, so an adaptor or a mapping meant for port 3 that
        // leaked to another port would show.
        EXPECT_EQ(map.devicePath(4), "/dev/ttyS3") << c.what;
        EXPECT_EQ(map.devicePath(1), "/dev/ttyS0") << c.what;
    }
}

// What a port opens and what is said of it: a mapping kept from an earlier start is used while
// its device exists, else the port falls back as if unmapped; whenever the port did not get what
// the operator may expect, the note names the device it fell back to.
TEST(PortMap, RoutesKeptMappingsAndSaysWhereAPortFellBack) {
    struct Case {
        const char* what;
        int port;
        int adaptors;      // in the USB folder
        const char* kept;  // a kept mapping of the port: "@" a device that exists, else a path
        const char* given; // a mapping of this start, or nullptr
        bool forget;       // the port's mapping taken away again
        const char* path;  // "@usb" the first adaptor, "@kept" the existing kept device
        const char* note;  // with @usb, @kept and @folder put in
    };
    // The rows with a missing kept device count on /dev/ttyUSB9 and /dev/ttyACM9 not existing on
    // the machine. A missing device given at this start is still used and gets no note, unlike a
    // kept one. With port 5 the note says nothing of adaptors, because only port 3 looks for them.
    const Case cases[] = {
        {"one adaptor", 3, 1, nullptr, nullptr, false, "@usb", ""},
        {"no adaptor", 3, 0, nullptr, nullptr, false, "/dev/ttyS2",
         "no USB serial adaptor was found in @folder; port 3 fell back to /dev/ttyS2"},
        {"two adaptors", 3, 2, nullptr, nullptr, false, "/dev/ttyS2",
         "2 USB serial adaptors are in @folder, and none of them is port 3's; port 3 fell back "
         "to /dev/ttyS2"},
        {"kept device there", 3, 1, "@", nullptr, false, "@kept", ""},
        {"kept device missing, one adaptor", 3, 1, "/dev/ttyUSB9", nullptr, false, "@usb",
         "port 3's device /dev/ttyUSB9, kept from an earlier --com 3=/dev/ttyUSB9, is missing "
         "(--com 3= forgets it); port 3 fell back to @usb"},
        {"kept device missing, no adaptor", 3, 0, "/dev/ttyUSB9", nullptr, false, "/dev/ttyS2",
         "port 3's device /dev/ttyUSB9, kept from an earlier --com 3=/dev/ttyUSB9, is missing "
         "(--com 3= forgets it); no USB serial adaptor was found in @folder; port 3 fell back "
         "to /dev/ttyS2"},
        {"kept device missing on port 5", 5, 1, "/dev/ttyACM9", nullptr, false, "/dev/ttyS4",
         "port 5's device /dev/ttyACM9, kept from an earlier --com 5=/dev/ttyACM9, is missing "
         "(--com 5= forgets it); port 5 fell back to /dev/ttyS4"},
        {"a missing device given at this start", 3, 1, nullptr, "/dev/ttyUSB9", false,
         "/dev/ttyUSB9", ""},
        {"given over a kept one", 3, 0, "/dev/ttyUSB9", "/dev/ttyUSB8", false, "/dev/ttyUSB8", ""},
        {"kept one forgotten", 3, 1, "/dev/ttyUSB9", nullptr, true, "@usb", ""},
        {"unmapped port 4", 4, 1, nullptr, nullptr, false, "/dev/ttyS3", ""},
    };
    for (const Case& c : cases) {
        tx9test::TempFolder root;
        const std::filesystem::path folder = root.path() / "by-id";
        std::filesystem::create_directory(folder);
        std::vector<std::string> adaptors;
        for (int i = 0; i < c.adaptors; ++i) {
            adaptors.push_back((folder / ("usb-FTDI_FT232R-" + std::to_string(i))).string());
            tx9test::writeFile(adaptors.back(), "");
        }
        // The kept device lies beside the by-id folder, not in it, so it is not counted as an
        // adaptor.
        const std::string keptDevice = root.file("ttyACM-kept");
        tx9test::writeFile(keptDevice, "");
        PortMap map;
        map.setUsbFolder(folder);
        // The order matters: the kept mapping goes in first, so that one given at this start can
        // replace it, and forgetting comes last, so that it removes whatever is there.
        if (c.kept)
            map.mapKept(c.port, std::string(c.kept) == "@" ? keptDevice : c.kept);
        if (c.given)
            map.map(c.port, c.given);
        if (c.forget)
            map.unmap(c.port);
        // Replaces each mark as often as it occurs, so a note may name the same path twice.
        // Without adaptors "@usb" would become empty text; the rows that use it have one adaptor.
        auto fill = [&](std::string text) {
            for (const auto& [mark, value] :
                 {std::pair<std::string, std::string>{"@usb", adaptors.empty() ? "" : adaptors[0]},
                  {"@kept", keptDevice},
                  {"@folder", folder.string()}})
                for (std::size_t at; (at = text.find(mark)) != std::string::npos;)
                    text.replace(at, mark.size(), value);
            return text;
        };
        const PortMap::Route route = map.route(c.port);
        EXPECT_EQ(route.path, fill(c.path)) << c.what;
        EXPECT_EQ(route.note, fill(c.note)) << c.what;
        // The flag is expected only when a kept path that does not exist is still in force:
        // neither replaced by a given mapping nor forgotten.
        EXPECT_EQ(route.keptDeviceMissing,
                  c.kept && std::string(c.kept) != "@" && !c.given && !c.forget)
            << c.what;
        // The plain path lookup must agree with the route, fallbacks included.
        EXPECT_EQ(map.devicePath(c.port), route.path) << c.what;
    }
}

// The folder is read at each open: an adaptor plugged in after start-up is found.
TEST(PortMap, FindsAnAdaptorPluggedInLater) {
    tx9test::TempFolder folder;
    PortMap map;
    map.setUsbFolder(folder.path());
    EXPECT_EQ(map.devicePath(3), "/dev/ttyS2");
    // The same map is asked before and after the file appears, so a folder listing remembered from
    // the first call would fail here.
    tx9test::writeFile(folder.path() / "usb-1a86_USB2.0-Ser_-if00-port0", "");
    EXPECT_EQ(map.devicePath(3), folder.file("usb-1a86_USB2.0-Ser_-if00-port0"));
}

// A sign is refused as "not a whole number", while 99999999999 is all digits and so is reported as
// out of range, not as unreadable. Bad mapping text raises std::invalid_argument, whereas asking
// for the path of port 0 raises PortError.
TEST(PortMap, RefusesBadMappingsWithAReason) {
    struct Case {
        const char* text;
        const char* names;
    };
    const Case cases[] = {
        {"3", "no \"=\""},
        {"=/dev/ttyUSB0", "no port number"},
        {"x=/dev/ttyUSB0", "not a whole number"},
        {"-1=/dev/ttyUSB0", "not a whole number"},
        {"0=/dev/ttyUSB0", "outside 1 to 16"},
        {"17=/dev/ttyUSB0", "outside 1 to 16"},
        {"99999999999=/dev/ttyUSB0", "outside 1 to 16"},
        {"3=", "no device path"},
    };
    for (const auto& c : cases) {
        // Each row gets a fresh map, so no earlier row can influence it.
        PortMap map;
        try {
            map.addMapping(c.text);
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const std::invalid_argument& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(c.text), std::string::npos) << what;
            EXPECT_NE(what.find(c.names), std::string::npos) << what;
        }
    }
}
