// The port mappings saved for the user (the settings file that `--com N=PATH` leaves) of
// arbitrary bytes, read back at the next start with one mapping of the input's command line over
// them. It must never crash, and:
//   - every port mapped is one of the list (1 to 16) with a device path that is not empty, and
//     opens that path, unless it is a kept mapping whose device is gone: then it says so;
//   - the command line's mapping stands, is saved, and is read back as it was given at the
//     start after.
#include "app/saved_ports.h"

#include "fuzz_support.h"

#include <QCoreApplication>
#include <QSettings>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using fuzzsupport::finding;

namespace fs = std::filesystem;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path file = [] {
        const fs::path folder =
            fs::temp_directory_path() / ("tx9-fuzz-ports-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder / "kavra-tx9-data.ini";
    }();
    if (size == 0)
        return 0;
    // The first byte chooses the port the command line maps; the device is the same always.
    const int port = device::PortMap::kFirstPort + data[0] % device::PortMap::kLastPort;
    const std::string path = "/dev/ttyUSB" + std::to_string(data[0]);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));

    device::PortMap commandLine;
    commandLine.map(port, path);
    device::PortMap ports;
    {
        QSettings saved(QString::fromStdString(file.string()), QSettings::IniFormat);
        ports = app::portsInUse(commandLine, saved);
    }
    for (const auto& [n, device] : ports.mappings()) {
        if (n < device::PortMap::kFirstPort || n > device::PortMap::kLastPort)
            finding("a saved port outside the list was taken");
        if (device.empty())
            finding("a saved port with no device was taken");
        const device::PortMap::Route route = ports.route(n);
        if (route.keptDeviceMissing) {
            std::error_code ec;
            if (n == port || fs::exists(device, ec) || route.note.empty())
                finding("a mapped port passed over its device without a reason");
        } else if (route.path != device) {
            finding("a mapped port does not open its device");
        }
    }
    if (ports.devicePath(port) != path)
        finding("the command line's mapping does not stand");

    QSettings again(QString::fromStdString(file.string()), QSettings::IniFormat);
    const device::PortMap next = app::portsInUse(device::PortMap{}, again);
    if (next.mappings().count(port) == 0 || next.mappings().at(port) != path)
        finding("the command line's mapping was not kept for the next start");
    return 0;
}
