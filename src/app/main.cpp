// kavra-tx9-data: the Kavra TX9 dynamometer's data window.

#include "app/application.h"
#include "app/command_line.h"
#include "app/lumo_dyno_data.h"
#include "app/qt_platform.h"
#include "device/qt_serial_backend.h"

#ifdef TX9_WITH_SIM
#include "sim/pty_stream.h"
#endif

#include <QApplication>

#include <iostream>
#include <memory>
#include <stdexcept>

int main(int argc, char** argv) {
    // Help and usage errors need no screen: answered before the toolkit looks for one. The
    // toolkit's own options (single dash, such as -platform) are only known once it has taken
    // them out, so a command line that holds any is checked after it started.
    bool toolkitOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << app::kUsage;
            return 0;
        }
        toolkitOptions = toolkitOptions || (arg.size() > 1 && arg[0] == '-' && arg[1] != '-');
    }
    if (!toolkitOptions) {
        try {
            (void)app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        } catch (const std::exception& e) {
            std::cerr << "kavra-tx9-data: " << e.what() << '\n' << app::kUsage;
            return 2;
        }
    }
    QApplication qapp(argc, argv);

    std::vector<std::string> arguments;
    const QStringList qtArguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < qtArguments.size(); ++i)
        arguments.push_back(qtArguments[i].toStdString());

    app::CommandLine line;
    try {
        line = app::parseCommandLine(arguments);
    } catch (const std::exception& e) {
        std::cerr << "kavra-tx9-data: " << e.what() << '\n' << app::kUsage;
        return 2;
    }

#ifdef TX9_WITH_SIM
    std::unique_ptr<sim::PtyStream> demo;
    if (line.demo) {
        try {
            demo = std::make_unique<sim::PtyStream>();
            demo->start();
        } catch (const std::exception& e) {
            std::cerr << "kavra-tx9-data: --demo: " << e.what() << '\n';
            return 1;
        }
        line.ports.map(3, demo->slavePath());
        std::cerr << "kavra-tx9-data: demo controller on " << demo->slavePath() << " (port 3)\n";
    }
#else
    if (line.demo) {
        std::cerr << "kavra-tx9-data: --demo: this build has no controller simulator\n";
        return 2;
    }
#endif

    const std::string appDir =
        line.appDir ? *line.appDir : QCoreApplication::applicationDirPath().toStdString();
    std::optional<std::filesystem::path> driveRoot;
    if (line.driveRoot)
        driveRoot = *line.driveRoot;
    app::QtPlatform platform(appDir, app::DriveMap(driveRoot));

    app::LumoDynoData window;
    const device::PortMap ports = line.ports;
    app::Application program(
        window, platform, [ports] { return std::make_unique<device::QtSerialBackend>(ports); },
        std::cerr);
    window.setCommand1Handler([&program] { program.Command1_Click(); });
    window.setUnloadHandler([&program] { program.Form_Unload(); });

    if (!program.Form_Load())
        return platform.exitStatus();
    window.show();
    const int status = QApplication::exec();
    return platform.ended() ? platform.exitStatus() : status;
}
