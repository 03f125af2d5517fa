/*
 * Puts the recording program together and connects its parts. The settings and the command line
 * give the store address and the port map, and the constructor then hands the window's button,
 * close and tool tips to the application through callbacks that capture the program object. load()
 * comes after construction: it starts the application and, when a store address and an archive are
 * both there, creates the sender. The callback for kept runs feeds that sender and does nothing
 * while there is none.
 */
#include "app/program.h"

#include "app/saved_ports.h"
#include "version/version.h"
#include "device/qt_serial_backend.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSettings>

#include <iostream>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace app {

namespace {

DriveMap driveMapOf(const CommandLine& line) {
    std::optional<std::filesystem::path> root;
    if (line.driveRoot)
        root = *line.driveRoot;
    return DriveMap(root);
}

// storeOf() and portsOf() each open the settings through here, so the store address and the port
// mappings come from the same INI file.
std::unique_ptr<QSettings> settingsOf(const ProgramHost& host) {
    return host.settingsFile
               ? std::make_unique<QSettings>(QString::fromStdString(*host.settingsFile),
                                             QSettings::IniFormat)
               : std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             "kavra-tx9", version::kProgramName);
}

constexpr const char* kStoreKey = "store/address";

// The shared store in use: the one given (then kept), else the one kept; `--store=` forgets it.
// A kept address that is no longer usable is dropped with its reason.
std::optional<store::StoreAddress> storeOf(const CommandLine& line, const ProgramHost& host,
                                           std::ostream& errors) {
    const std::unique_ptr<QSettings> settings = settingsOf(host);
    if (line.store) {
        if (line.store->empty()) {
            settings->remove(kStoreKey);
            return std::nullopt;
        }
        settings->setValue(kStoreKey, QString::fromStdString(*line.store));
        // Parsed outside the try below: a StoreError for an address given now leaves the
        // constructor, while one for a kept address is only reported.
        return store::StoreAddress(*line.store);
    }
    const QString kept = settings->value(kStoreKey).toString();
    if (kept.isEmpty())
        return std::nullopt;
    try {
        return store::StoreAddress(kept.toStdString());
    } catch (const store::StoreError& e) {
        // The key stays in the settings, so the next start tries the same address again.
        errors << kProgram << ": the kept store is not used: " << e.what() << std::endl;
        return std::nullopt;
    }
}

device::PortMap portsOf(const CommandLine& line, const ProgramHost& host) {
    const std::unique_ptr<QSettings> settings = settingsOf(host);
    device::PortMap ports = portsInUse(line.ports, *settings, line.forgetPorts);
    ports.setUsbFolder(host.usbFolder);
    // Mapped after portsInUse() has saved the command line's mappings, so the demo device
    // overrides the port for this run without reaching the settings.
    if (host.demoDevice)
        ports.map(device::PortMap::kUsbPort, *host.demoDevice);
    return ports;
}

} // namespace

CommandLine Program::commandLine() {
    std::vector<std::string> arguments;
    const QStringList qtArguments = QCoreApplication::arguments();
    // Argument 0 is the program's own name.
    for (qsizetype i = 1; i < qtArguments.size(); ++i)
        arguments.push_back(qtArguments[i].toStdString());
    return parseCommandLine(arguments);
}

void Program::PortNotice::runStarted(const run::RunStation& station) {
    // Asks the same port map that the serial backend is made from, so the note speaks of the
    // mapping this run was given.
    const std::string note = m_program.m_ports.route(station.port().commPort()).note;
    if (note.empty())
        return;
    m_program.m_errors << kProgram << ": " << note << std::endl;
    m_program.m_window.Label2()->setToolTip(QString::fromStdString(note));
}

bool Program::load() {
    if (!m_application.Form_Load())
        return false;
    // Only after Form_Load has succeeded, as station() is used here without a test for null.
    m_application.station()->addObserver(m_portNotice);
    if (m_storeAddress && m_application.keeper() && m_application.keeper()->archive()) {
        // The sender's lines come from its own thread, and it may outlive the program by a
        // send: they go to the process's own error stream.
        m_storeSender = std::make_unique<store::StoreSender>(
            *m_storeAddress, m_application.keeper()->archive()->runsDir(), store::thisBench(),
            [](const std::string& line) { std::cerr << kProgram << ": " << line << std::endl; });
    } else if (m_storeAddress) {
        m_errors << kProgram << ": no run is kept (--no-archive), so none is sent to the store"
                 << std::endl;
    }
    return true;
}

// The members are made in the order of the class: the window, the platform and the ports exist
// before the application that refers to them, and are destroyed after it. The backend factory only
// captures this object; it reads the port map when it is called.
Program::Program(const CommandLine& line, const std::string& appDir, std::ostream& errors,
                 const ProgramHost& host)
    : m_errors(errors), m_storeAddress(storeOf(line, host, errors)),
      m_platform(appDir, driveMapOf(line)), m_ports(portsOf(line, host)),
      m_application(
          m_window, m_platform,
          [this] { return std::make_unique<device::QtSerialBackend>(m_ports); }, errors) {
    if (host.companionFolder)
        m_platform.setCompanionFallbackFolder(*host.companionFolder);
    m_window.setEntryToolTip(window::ListId::Combo1, [this](const std::string& entry) {
        return portToolTip(entry, m_ports);
    });
    m_application.setArchiving(!line.noArchive);
    // The sender is looked up at each call because load() creates it later. It was given the runs
    // folder, so the run's folder name is enough.
    m_application.setKeptHandler([this](const std::filesystem::path& runDir) {
        if (m_storeSender)
            m_storeSender->runKept(runDir.filename().string());
    });
    m_application.setReasonDisplay([this](const std::string& reason) {
        m_window.Label2()->setToolTip(QString::fromStdString(reason));
    });
    m_window.setCommand1Handler([this] { m_application.Command1_Click(); });
    m_window.setUnloadHandler([this] { m_application.Form_Unload(); });
}

} // namespace app
