#include "device/qt_serial_backend.h"
#include "numbers/quoted.h"

#include "device/device_access.h"
#include "device/line_settings.h"

#include <QByteArray>
#include <QString>

namespace device {

namespace {

QSerialPort::Parity toQt(LineSettings::Parity parity) {
    switch (parity) {
    case LineSettings::Parity::Even:
        return QSerialPort::EvenParity;
    case LineSettings::Parity::Odd:
        return QSerialPort::OddParity;
    case LineSettings::Parity::Mark:
        return QSerialPort::MarkParity;
    case LineSettings::Parity::Space:
        return QSerialPort::SpaceParity;
    case LineSettings::Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits toQt(LineSettings::StopBits stopBits) {
    switch (stopBits) {
    case LineSettings::StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case LineSettings::StopBits::Two:
        return QSerialPort::TwoStop;
    case LineSettings::StopBits::One:
        break;
    }
    return QSerialPort::OneStop;
}

// Puts the line settings on the port. A closed port only records them and always agrees; an
// open one gives false for the first setting its driver refuses.
bool applyLine(QSerialPort& port, const LineSettings& line) {
    return port.setBaudRate(line.baud) &&
           port.setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits)) &&
           port.setParity(toQt(line.parity)) && port.setStopBits(toQt(line.stopBits));
}

} // namespace

QtSerialBackend::QtSerialBackend(PortMap portMap, QObject* parent)
    : QObject(parent), m_portMap(std::move(portMap)) {}

QtSerialBackend::~QtSerialBackend() {
    close();
}

void QtSerialBackend::open(int commPort, const std::string& settings, SerialSink& sink) {
    close();
    const PortMap::Route route = m_portMap.route(commPort);
    const std::string& path = route.path;
    // Why the port opens this device, when it is not what the operator may expect.
    const std::string why = route.note.empty() ? "" : " (" + route.note + ")";
    LineSettings line;
    try {
        line = parseLineSettings(settings);
    } catch (const PortError& e) {
        throw PortError("cannot open " + path + ": " + e.what() + why);
    }

    m_port.setPortName(QString::fromStdString(path));
    applyLine(m_port, line);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_port.setReadBufferSize(0);

    // Errors are watched from before the open, so a device that fails at once is seen too.
    connect(&m_port, &QSerialPort::errorOccurred, this, &QtSerialBackend::handleError);
    if (!m_port.open(QIODevice::ReadWrite)) {
        std::string reason = m_port.errorString().toStdString();
        disconnect(&m_port, nullptr, this, nullptr);
        m_port.clearError();
        // A device the user may not use names the fix: the group that may.
        if (const std::string fix = deviceAccessFix(path); !fix.empty())
            reason += "; " + fix;
        throw PortError("cannot open " + path + ": " + reason + why);
    }
    // The settings are applied again on the open device: some drivers accept them only then,
    // and one they refuse is an open failure with the driver's reason.
    if (!applyLine(m_port, line)) {
        const std::string reason = m_port.errorString().toStdString();
        disconnect(&m_port, nullptr, this, nullptr);
        m_port.close();
        m_port.clearError();
        throw PortError("cannot apply settings " + numbers::quoted(settings) + " to " + path +
                        ": " + reason + why);
    }
    m_path = path;
    m_sink = &sink;
    connect(&m_port, &QSerialPort::readyRead, this, &QtSerialBackend::readAll);
}

void QtSerialBackend::close() {
    m_sink = nullptr;
    disconnect(&m_port, nullptr, this, nullptr);
    if (m_port.isOpen())
        m_port.close();
    m_port.clearError();
}

void QtSerialBackend::readAll() {
    while (m_sink && m_port.isOpen() && m_port.bytesAvailable() > 0) {
        const QByteArray bytes = m_port.readAll();
        if (bytes.isEmpty())
            break;
        m_sink->bytesArrived(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                             static_cast<std::size_t>(bytes.size()));
    }
}

void QtSerialBackend::handleError(QSerialPort::SerialPortError error) {
    if (error == QSerialPort::NoError || !m_sink)
        return;
    // Only errors that take the device away end the run; a timeout or a refused single write
    // does not.
    if (error != QSerialPort::ResourceError && error != QSerialPort::DeviceNotFoundError &&
        error != QSerialPort::PermissionError && error != QSerialPort::ReadError)
        return;
    m_sink->deviceLost("serial device " + m_path + " lost: " + m_port.errorString().toStdString());
}

} // namespace device
