// kavra-tx9-data: the Kavra TX9 dynamometer's data window.

#include "app/app_folder.h"
#include "app/command_line.h"
#include "app/program.h"
#include "sim/pty_stream.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Answers --help and --version; true when the program has nothing more to do.
bool answered(const app::CommandLine& line) {
    if (line.help)
        std::cout << app::kUsage;
    else if (line.version)
        cli::printVersion(app::kProgram, std::cout);
    return line.help || line.version;
}

// While the toolkit starts, its messages are held back: when it finds no display to show the
// window on, it prints several lines and aborts; the program says so in one line instead and
// exits 1. Once it has started, the messages held back go out as they would have.
struct HeldMessage {
    QtMsgType type;
    std::string category;
    QString text;
};
bool g_toolkitStarting = false;
std::vector<HeldMessage>* g_held = nullptr;
QtMessageHandler g_defaultHandler = nullptr;

void startingMessages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (!g_toolkitStarting) {
        g_defaultHandler(type, context, text);
        return;
    }
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        std::cerr << app::kProgram << ": no display to show the window on ("
                  << (display && *display ? std::string("DISPLAY=") + display + " cannot be opened"
                                          : std::string("DISPLAY is not set"))
                  << "); on a machine without a screen start it with QT_QPA_PLATFORM=offscreen, "
                     "or record with tx9 replay\n";
        std::cerr.flush();
        std::_Exit(1);
    }
    g_held->push_back({type, context.category ? context.category : "", text});
}

} // namespace

int main(int argc, char** argv) {
    // Help, version and usage errors need no screen: answered before the toolkit looks for one.
    // The toolkit's own options (single dash, such as -platform) are only known once it has
    // taken them out, so a command line that holds any is read after it started.
    bool toolkitOptions = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            break;
        toolkitOptions = toolkitOptions || (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' &&
                                            arg != "-h");
    }
    if (!toolkitOptions) {
        try {
            if (answered(app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc))))
                return 0;
        } catch (const cli::UsageError& e) {
            return cli::reportUsageError(app::kProgram, e.what(), std::cerr);
        }
    }
    std::vector<HeldMessage> held;
    g_held = &held;
    g_toolkitStarting = true;
    g_defaultHandler = qInstallMessageHandler(startingMessages);
    QApplication qapp(argc, argv);
    g_toolkitStarting = false;
    for (const HeldMessage& message : held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
        g_defaultHandler(message.type, context, message.text);
    }
    g_held = nullptr;
    QGuiApplication::setDesktopFileName("com.kavra.TX9Data");
    QApplication::setWindowIcon(
        QIcon::fromTheme("kavra-tx9-data", QIcon(":/kavra-tx9-data.svg")));

    app::CommandLine line;
    try {
        line = app::Program::commandLine();
    } catch (const cli::UsageError& e) {
        return cli::reportUsageError(app::kProgram, e.what(), std::cerr);
    }
    if (answered(line))
        return 0;

    app::ProgramHost host;
    std::unique_ptr<sim::PtyStream> demo;
    if (line.demo) {
        try {
            demo = std::make_unique<sim::PtyStream>();
            demo->start();
        } catch (const std::exception& e) {
            std::cerr << "kavra-tx9-data: --demo: " << e.what() << '\n';
            return 1;
        }
        host.demoDevice = demo->slavePath();
        std::cerr << "kavra-tx9-data: demo controller on " << demo->slavePath() << " (port 3)\n";
    }

    const std::filesystem::path programFolder =
        QCoreApplication::applicationDirPath().toStdString();
    std::string appDir;
    try {
        appDir = app::applicationFolder(line.appDir, programFolder,
                                        app::UserFolders::fromEnvironment());
    } catch (const std::exception& e) {
        std::cerr << "kavra-tx9-data: " << e.what() << '\n';
        return 1;
    }
    // --app-dir DIR without the companion files: the program's own are used.
    std::error_code noInstall;
    const std::filesystem::path installed = app::installedDataFolder(programFolder);
    host.companionFolder =
        std::filesystem::is_directory(installed, noInstall) ? installed.string()
                                                            : programFolder.string();
    app::Program program(line, appDir, std::cerr, host);
    if (!program.load())
        return program.exitStatus(1);
    program.window().show();
    return program.exitStatus(QApplication::exec());
}
