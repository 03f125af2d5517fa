#include "device/receive_handler.h"
#include "numbers/quoted.h"

#include "device/device_frame.h"
#include "device/error_path.h"
#include "numbers/number_error.h"
#include "numbers/number_text.h"

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

namespace device {

namespace {

using numbers::Real;
using window::kFieldCurrent;
using window::kFieldFull;
using window::kFieldInterval;
using window::kFieldNeutral;
using window::kFieldRadius;
using window::kFieldRpm;
using window::kFieldRunTime;
using window::kFieldVoltage;
using window::kFieldWeight;

// The number of bytes that finish a frame once its two header bytes have been taken.
constexpr int kFrameRest = static_cast<int>(DeviceFrame::kSize) - 2;

// Rounds to the nearest whole number, an exact half to the even neighbour, as the conversion of
// the interval to a 32-bit integer does.
double roundHalfEven(double x) {
    double down = std::floor(x);
    double diff = x - down;
    if (diff < 0.5)
        return down;
    if (diff > 0.5)
        return down + 1.0;
    return std::fmod(down, 2.0) == 0.0 ? down : down + 1.0;
}

// The interval step s: field 8 (ms) read afresh as a number, divided by 10 and rounded half to
// even into a 32-bit signed integer. A frame is thinned to every s-th tick of run time.
std::int32_t intervalStep(const window::Window& window) {
    const std::string text = window.fieldText(kFieldInterval);
    double milliseconds = 0.0;
    try {
        milliseconds = numbers::readFieldReal(text, window.decimalSeparator()).value();
    } catch (const numbers::NumberError& e) {
        throw numbers::NumberError(std::string("the sample interval (field 8): ") + e.what());
    }
    const double step = (Real(milliseconds) / numbers::Whole(10)).value();
    const double rounded = roundHalfEven(step);
    if (!std::isfinite(rounded) ||
        rounded < static_cast<double>(std::numeric_limits<std::int32_t>::min()) ||
        rounded > static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        throw numbers::NumberError("sample interval " + numbers::quoted(text) +
                                   " gives an interval step outside the 32-bit range");
    const auto s = static_cast<std::int32_t>(rounded);
    if (s == 0)
        throw numbers::NumberError("sample interval " + numbers::quoted(text) +
                                   " gives an interval step of 0 (division by zero)");
    return s;
}

// The measurement test for one kind byte. Every part is evaluated every time, whatever the
// frame's kind, so a field 8 that does not give an interval step fails any frame.
bool takenAs(const window::Window& window, const DeviceFrame& frame, std::uint8_t kind) {
    const std::int32_t ticks = frame.ticks();
    const std::int32_t step = intervalStep(window);
    const double runTime = frame.runTime().value();
    const bool nonZero = ticks != 0;
    const bool onInterval = ticks % step == 0;
    const bool ofKind = frame.kindByte() == kind;
    const bool newTime = runTime != window.Last_runtime;
    const bool ended = frame.endValid();
    return nonZero && onInterval && ofKind && newTime && ended;
}

} // namespace

ReceiveHandler::ReceiveHandler(window::Window& window, MSComm& port, RunLog& runLog,
                               std::ostream& errors)
    : m_window(window), m_port(port), m_runLog(runLog), m_errors(errors) {}

void ReceiveHandler::attach() {
    m_port.setOnComm([this] { onComm(); });
    m_port.setOnDeviceLost([this](const std::string& reason) { deviceLost(reason); });
}

void ReceiveHandler::onComm() {
    bool appended = false;
    try {
        if (m_port.commEvent() != MSComm::comEvReceive)
            return;
        const std::string separator = m_window.decimalSeparator();
        DeviceFrame frame;
        while (m_port.inBufferCount() >= static_cast<int>(DeviceFrame::kSize)) {
            std::uint8_t header = 0;
            m_port.setInputLen(1);
            if (m_port.input(&header, 1) != 1)
                throw PortError("the port delivered no byte where one was waiting");
            if (header != DeviceFrame::kHeader0)
                continue;
            if (m_port.input(&header, 1) != 1)
                throw PortError("the port delivered no byte where one was waiting");
            if (header != DeviceFrame::kHeader1) {
                // A byte that fails as the second header byte may itself start the next frame:
                // it goes back to the buffer and is examined again as a first header byte, so
                // that the frames found never depend on how the bytes were split into events.
                if (header == DeviceFrame::kHeader0)
                    m_port.putBack(header);
                continue;
            }
            // Exactly the rest of this frame, never more: a frame that follows it in the buffer
            // is the next one handled in this same event, not discarded with this read.
            frame.bytes[0] = DeviceFrame::kHeader0;
            frame.bytes[1] = DeviceFrame::kHeader1;
            m_port.setInputLen(kFrameRest);
            const std::size_t taken = m_port.input(frame.bytes.data() + 2, kFrameRest);
            if (taken != static_cast<std::size_t>(kFrameRest))
                throw PortError("the port delivered " + std::to_string(taken) +
                                " bytes of a frame where " + std::to_string(kFrameRest) +
                                " were waiting");

            if (takenAs(m_window, frame, DeviceFrame::kMeasurement64) ||
                takenAs(m_window, frame, DeviceFrame::kMeasurement96)) {
                m_window.Runtime = frame.runTime().value();
                m_window.Last_runtime = m_window.Runtime;
                m_window.setFieldText(kFieldRunTime,
                                      numbers::fieldText(Real(m_window.Runtime), separator));
                const numbers::Decimal voltage = frame.voltage();
                m_window.setFieldText(kFieldVoltage, numbers::fieldText(voltage, separator));
                const numbers::Decimal current = frame.current();
                m_window.setFieldText(kFieldCurrent, numbers::fieldText(current, separator));
                const numbers::Decimal rpm = frame.rpm();
                m_window.setFieldText(kFieldRpm, numbers::fieldText(rpm, separator));
                appended = true;
                m_runLog.append(RunLogRecord{Real(m_window.Runtime), voltage, current, rpm});
            } else if (frame.kindByte() == DeviceFrame::kSettings && frame.endValid()) {
                m_window.setFieldText(kFieldRadius, numbers::fieldText(frame.radius(), separator));
                m_window.setFieldText(kFieldWeight, numbers::fieldText(frame.weight(), separator));
                m_window.setFieldText(kFieldNeutral,
                                      numbers::fieldText(frame.neutralTiming(), separator));
                m_window.setFieldText(kFieldFull,
                                      numbers::fieldText(frame.fullTiming(), separator));
                m_window.setFieldText(kFieldInterval,
                                      numbers::fieldText(frame.interval(), separator));
            }
        }
        // Every record taken in this event reaches the operating system before the event ends:
        // one write per event, not one per record.
        if (appended) {
            appended = false;
            m_runLog.flush();
        }
    } catch (const std::exception& e) {
        std::vector<std::string> reasons{e.what()};
        // Records taken before the failure still go to the run log. When that fails too, its
        // reason is the second one: those records are lost, and the operator is told so.
        if (appended) {
            try {
                m_runLog.flush();
            } catch (const std::exception& flushFailure) {
                reasons.push_back(std::string("the records taken in this receive event were not "
                                              "written: ") +
                                  flushFailure.what());
            }
        }
        takeErrorPath(std::move(reasons), false);
    }
}

void ReceiveHandler::errorPath(const std::string& reason) {
    takeErrorPath({reason}, false);
}

void ReceiveHandler::deviceLost(const std::string& reason) {
    takeErrorPath({reason}, true);
}

void ReceiveHandler::takeErrorPath(std::vector<std::string> reasons, bool deviceLost) {
    const std::vector<std::string> all =
        runErrorPath(m_window, m_port, m_runLog, m_errors, "receive handler", std::move(reasons),
                     window::FieldsAfterRun::Keep);
    if (m_listener)
        m_listener(all, deviceLost);
}

} // namespace device
