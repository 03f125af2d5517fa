#include "app/saved_ports.h"

#include "vocabulary/port_selection.h"

#include <QSettings>
#include <QString>

#include <exception>

namespace app {

namespace {

const QString kGroup = QStringLiteral("ports");

} // namespace

device::PortMap portsInUse(const device::PortMap& commandLine, QSettings& saved,
                           const std::set<int>& forget) {
    device::PortMap ports;
    saved.beginGroup(kGroup);
    for (int port : forget)
        saved.remove(QString::number(port));
    for (const QString& key : saved.childKeys()) {
        bool number = false;
        const int port = key.toInt(&number);
        const QString path = saved.value(key).toString();
        if (number && port >= device::PortMap::kFirstPort && port <= device::PortMap::kLastPort &&
            !path.isEmpty())
            ports.mapKept(port, path.toStdString());
    }
    for (const auto& [port, path] : commandLine.mappings()) {
        ports.map(port, path);
        // A key that reads as the same port in another spelling ("04", or one a damaged file
        // padded) would be read back after ours at the next start: the port keeps one key.
        for (const QString& key : saved.childKeys()) {
            bool number = false;
            if (key.toInt(&number) == port && number && key != QString::number(port))
                saved.remove(key);
        }
        saved.setValue(QString::number(port), QString::fromStdString(path));
    }
    saved.endGroup();
    saved.sync();
    return ports;
}

std::string portToolTip(const std::string& entry, const device::PortMap& ports) {
    try {
        return entry + " \u2014 " + ports.devicePath(window::portNumberOf(entry));
    } catch (const std::exception&) {
        return entry;
    }
}

} // namespace app
