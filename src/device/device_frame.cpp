/*
 * Works out each quantity from the frame's bytes on every call and keeps nothing. Both kinds of
 * frame use the same bytes for different fields: 5 and 6 hold a voltage in one, a weight in the
 * other. The field methods don't look at kind(), so the caller must.
 */
#include "device/device_frame.h"

namespace device {

namespace {
int word(std::uint8_t high, std::uint8_t low) {
    return 256 * high + low;
}
} // namespace

DeviceFrame::Kind DeviceFrame::kind() const {
    switch (kindByte()) {
    case kMeasurement64:
    case kMeasurement96:
        return Kind::Measurement;
    case kSettings:
        return Kind::Settings;
    default:
        return Kind::None;
    }
}

std::int32_t DeviceFrame::ticks() const {
    return 4096 * bytes[2] + 256 * bytes[3] + bytes[4];
}

numbers::Real DeviceFrame::runTime() const {
    return numbers::Real(ticks() / 100.0);
}

// Built from whole hundredths, so no binary rounding enters: bytes 4 and 210 make 1234, exactly
// 12.34 V.
numbers::Decimal DeviceFrame::voltage() const {
    return numbers::Decimal::fromParts(false, numbers::Uint128(word(bytes[5], bytes[6])), 2);
}

numbers::Decimal DeviceFrame::current() const {
    return numbers::Decimal::fromParts(false, numbers::Uint128(word(bytes[7], bytes[8])), 1);
}

numbers::Decimal DeviceFrame::rpm() const {
    return numbers::Decimal::fromInteger(std::int64_t{word(bytes[9], bytes[10])} * 100);
}

numbers::Real DeviceFrame::radius() const {
    return numbers::Real(word(bytes[3], bytes[4]) / 10.0);
}

numbers::Real DeviceFrame::weight() const {
    return numbers::Real(word(bytes[5], bytes[6]) / 10.0);
}

numbers::Real DeviceFrame::neutralTiming() const {
    return numbers::Real(50.0 * bytes[8]);
}

numbers::Real DeviceFrame::fullTiming() const {
    return numbers::Real(50.0 * bytes[10]);
}

// Byte 9 lies between the bytes of the two timings, 8 and 10.
numbers::Real DeviceFrame::interval() const {
    return numbers::Real(10.0 * bytes[9]);
}

} // namespace device
