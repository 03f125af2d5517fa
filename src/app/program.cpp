#include "app/program.h"

#include "device/qt_serial_backend.h"

#include <QCoreApplication>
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

} // namespace

CommandLine Program::commandLine() {
    std::vector<std::string> arguments;
    const QStringList qtArguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qtArguments.size(); ++i)
        arguments.push_back(qtArguments[i].toStdString());
    return parseCommandLine(arguments);
}

Program::Program(const CommandLine& line, const std::string& appDir, std::ostream& errors)
    : m_platform(appDir, driveMapOf(line)),
      m_application(
          m_window, m_platform,
          [ports = line.ports] { return std::make_unique<device::QtSerialBackend>(ports); },
          errors) {
    m_window.setCommand1Handler([this] { m_application.Command1_Click(); });
    m_window.setUnloadHandler([this] { m_application.Form_Unload(); });
}

} // namespace app
