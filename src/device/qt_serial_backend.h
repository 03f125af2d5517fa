#pragma once

#include "device/port_map.h"
#include "device/serial_backend.h"

#include <QObject>
#include <QSerialPort>

#include <string>

namespace device {

// The real serial device behind MSComm1, through QSerialPort. The port number becomes a device
// path by the PortMap, the settings text becomes line settings by parseLineSettings. Bytes are
// read in full on every readyRead and handed to the sink as one arrival; the read buffer is left
// unlimited so nothing is dropped while a handler runs.
//
// Every error that takes the device away is passed on to the sink. On a pseudo-terminal whose
// master closes, QSerialPort raises ResourceError over and over until the port is closed: the
// sink (MSComm) closes this backend at the first one, which disconnects it, and the rest never
// arrive. Final: the destructor calls close(), which would not reach a derived class's version.
class QtSerialBackend final : public QObject, public SerialBackend {
public:
    explicit QtSerialBackend(PortMap portMap, QObject* parent = nullptr);
    ~QtSerialBackend() override;

    void open(int commPort, const std::string& settings, SerialSink& sink) override;
    void close() override;
    std::string openedPath() const override { return m_path; }

    const PortMap& portMap() const { return m_portMap; }

private:
    void readAll();
    void handleError(QSerialPort::SerialPortError error);

    PortMap m_portMap;
    QSerialPort m_port;
    SerialSink* m_sink = nullptr;
    std::string m_path;
};

} // namespace device
