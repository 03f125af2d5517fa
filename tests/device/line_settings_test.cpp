#include "device/line_settings.h"
#include "device/port_map.h"
#include "device/serial_backend.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using device::LineSettings;
using device::parseLineSettings;
using device::PortError;
using device::PortMap;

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
            ADD_FAILURE() << "accepted \"" << c.text << "\"";
        } catch (const PortError& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(std::string("\"") + c.text + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.names), std::string::npos) << what;
        }
    }
}

TEST(PortMap, ExplicitMappingsWinOverTheTtySConvention) {
    PortMap map;
    EXPECT_EQ(map.devicePath(1), "/dev/ttyS0");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyS2");
    EXPECT_EQ(map.devicePath(16), "/dev/ttyS15");
    map.addMapping("3=/dev/ttyUSB0");
    map.addMapping("12=/tmp/a=b");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyUSB0");
    EXPECT_EQ(map.devicePath(12), "/tmp/a=b");
    EXPECT_EQ(map.devicePath(4), "/dev/ttyS3");
    map.addMapping("3=/dev/ttyACM0");
    EXPECT_EQ(map.devicePath(3), "/dev/ttyACM0");
    EXPECT_THROW(map.devicePath(0), PortError);
}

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
        {"0=/dev/ttyUSB0", "out of range"},
        {"99999999999=/dev/ttyUSB0", "out of range"},
        {"3=", "no device path"},
    };
    for (const auto& c : cases) {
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
