/*
 * Builds frames byte by byte and checks what DeviceFrame reads out of them. A shared builder
 * starts from a valid measurement frame and overwrites chosen bytes. The first test pairs each
 * such frame with a small adapter that turns one decoded value into text, so a single table can
 * cover accessors of different types. The second test varies only the kind byte and the end byte.
 */
#include "device/device_frame.h"
#include "numbers/number_text.h"

#include <gtest/gtest.h>

#include <string>

using device::DeviceFrame;

namespace {

// The given pairs are applied after the defaults, so a case can also replace the kind byte (11)
// and the end byte (12). Bytes that are not set stay zero, which the "zero ticks" case relies on.
DeviceFrame frameWith(std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    DeviceFrame f;
    f.bytes[0] = DeviceFrame::kHeader0;
    f.bytes[1] = DeviceFrame::kHeader1;
    f.bytes[11] = 64;
    f.bytes[12] = 250;
    for (auto [index, value] : bytes)
        f.bytes[static_cast<std::size_t>(index)] = value;
    return f;
}

// The function pointer chooses the accessor to test. The expected value is text, so a wrong scale
// or a stray trailing digit shows as a mismatch without comparing floating-point numbers.
struct FieldCase {
    const char* what;
    DeviceFrame frame;
    std::string (*value)(const DeviceFrame&);
    const char* text;
};

std::string runTime(const DeviceFrame& f) {
    return numbers::fileText(f.runTime());
}
std::string ticks(const DeviceFrame& f) {
    return std::to_string(f.ticks());
}
std::string voltage(const DeviceFrame& f) {
    return numbers::fileText(f.voltage());
}
std::string current(const DeviceFrame& f) {
    return numbers::fileText(f.current());
}
std::string rpm(const DeviceFrame& f) {
    return numbers::fileText(f.rpm());
}
std::string radius(const DeviceFrame& f) {
    return numbers::fileText(f.radius());
}
std::string weight(const DeviceFrame& f) {
    return numbers::fileText(f.weight());
}
std::string neutral(const DeviceFrame& f) {
    return numbers::fileText(f.neutralTiming());
}
std::string full(const DeviceFrame& f) {
    return numbers::fileText(f.fullTiming());
}
std::string interval(const DeviceFrame& f) {
    return numbers::fileText(f.interval());
}

} // namespace

// Byte 2 weighs 4096, not 65536, so FF FF FF gives 255*4096 + 255*256 + 255 = 1110015 ticks, and
// run time is ticks / 100. Voltage is also in hundredths: 04 D2 is 1234, hence 12.34. Kind 80
// reuses the same bytes for other fields: 01 2C in bytes 3 and 4 is 300 tenths, radius 30, and
// byte 8 counts steps of 50, so 30 gives 1500.
TEST(DeviceFrame, DecodesEveryFieldWithItsWeightAndScale) {
    const FieldCase cases[] = {
        {"ticks 00 12 34", frameWith({{2, 0x00}, {3, 0x12}, {4, 0x34}}), ticks, "4660"},
        {"run time 00 12 34", frameWith({{2, 0x00}, {3, 0x12}, {4, 0x34}}), runTime, "46.6"},
        {"byte 2 weighs 4096", frameWith({{2, 0x01}, {3, 0x00}, {4, 0x00}}), ticks, "4096"},
        {"byte 3 overlaps byte 2", frameWith({{2, 0x00}, {3, 0x10}, {4, 0x00}}), ticks, "4096"},
        {"run time 40.96", frameWith({{2, 0x00}, {3, 0x10}, {4, 0x00}}), runTime, "40.96"},
        {"largest ticks", frameWith({{2, 0xFF}, {3, 0xFF}, {4, 0xFF}}), ticks, "1110015"},
        {"largest run time", frameWith({{2, 0xFF}, {3, 0xFF}, {4, 0xFF}}), runTime, "11100.15"},
        {"zero ticks", frameWith({}), ticks, "0"},
        {"voltage 12.34", frameWith({{5, 0x04}, {6, 0xD2}}), voltage, "12.34"},
        {"voltage 12.3", frameWith({{5, 0x04}, {6, 0xCE}}), voltage, "12.3"},
        {"voltage 12", frameWith({{5, 0x04}, {6, 0xB0}}), voltage, "12"},
        {"largest voltage", frameWith({{5, 0xFF}, {6, 0xFF}}), voltage, "655.35"},
        {"current 12.3", frameWith({{7, 0x00}, {8, 0x7B}}), current, "12.3"},
        {"largest current", frameWith({{7, 0xFF}, {8, 0xFF}}), current, "6553.5"},
        {"rpm 12300", frameWith({{9, 0x00}, {10, 0x7B}}), rpm, "12300"},
        {"largest rpm", frameWith({{9, 0xFF}, {10, 0xFF}}), rpm, "6553500"},
        {"radius 30", frameWith({{3, 0x01}, {4, 0x2C}, {11, 80}}), radius, "30"},
        {"radius 75.5", frameWith({{3, 0x02}, {4, 0xF3}, {11, 80}}), radius, "75.5"},
        {"weight 100", frameWith({{5, 0x03}, {6, 0xE8}, {11, 80}}), weight, "100"},
        {"weight 1234.5", frameWith({{5, 0x30}, {6, 0x39}, {11, 80}}), weight, "1234.5"},
        {"neutral 1500", frameWith({{8, 30}, {11, 80}}), neutral, "1500"},
        {"full 2000", frameWith({{10, 40}, {11, 80}}), full, "2000"},
        {"largest timing", frameWith({{10, 255}, {11, 80}}), full, "12750"},
        {"interval 20", frameWith({{9, 2}, {11, 80}}), interval, "20"},
        {"interval 0", frameWith({{9, 0}, {11, 80}}), interval, "0"},
        {"largest interval", frameWith({{9, 255}, {11, 80}}), interval, "2550"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.value(c.frame), c.text) << c.what;
}

// Kind and end are judged independently: a wrong end byte leaves the kind readable, and an unknown
// kind such as 81 can still have a valid end.
TEST(DeviceFrame, TellsItsKindByTheKindByteAndItsEndByTheEndByte) {
    struct Case {
        std::uint8_t kindByte;
        std::uint8_t endByte;
        DeviceFrame::Kind kind;
        bool endValid;
    };
    const Case cases[] = {
        {64, 250, DeviceFrame::Kind::Measurement, true},
        {96, 250, DeviceFrame::Kind::Measurement, true},
        {80, 250, DeviceFrame::Kind::Settings, true},
        {64, 251, DeviceFrame::Kind::Measurement, false},
        {80, 0, DeviceFrame::Kind::Settings, false},
        {81, 250, DeviceFrame::Kind::None, true},
        {0, 250, DeviceFrame::Kind::None, true},
        {250, 250, DeviceFrame::Kind::None, true},
    };
    for (const auto& c : cases) {
        DeviceFrame f = frameWith({{11, c.kindByte}, {12, c.endByte}});
        // The cast to int makes a failure print the byte as a number instead of a character.
        EXPECT_EQ(f.kind(), c.kind) << int(c.kindByte);
        EXPECT_EQ(f.endValid(), c.endValid) << int(c.endByte);
    }
}
