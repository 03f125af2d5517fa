// kavra-tx9-data: the Kavra TX9 dynamometer's data window.

#include "app_folder/app_folder.h"
#include "app/command_line.h"
#include "app/program.h"
#include "sim/pty_stream.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// What the program writes before each of its own messages: "kavra-tx9-data: ".
std::ostream& say() {
    return std::cerr << app::kProgram << ": ";
}

// Answers --help and --version; true when the program has nothing more to do.
bool answered(const app::CommandLine& line) {
    if (line.help)
        std::cout << app::kUsage;
    else if (line.version)
        cli::printVersion(app::kProgram, std::cout);
    return line.help || line.version;
}

// Help, version and usage errors need no screen: answered before the toolkit looks for one.
// The toolkit's own options (single dash, such as -platform) are only known once it has taken
// them out, so a command line that holds any is read after it started (nothing is answered
// here). Returns the exit status when the program has nothing more to do.
std::optional<int> answeredWithoutScreen(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--")
            break;
        if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && arg != "-h")
            return std::nullopt;
    }
    try {
        if (answered(app::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc))))
            return 0;
    } catch (const cli::UsageError& e) {
        return cli::reportUsageError(app::kProgram, e.what(), std::cerr);
    }
    return std::nullopt;
}

// While the toolkit starts, its messages are held back: when it finds no display to show the
// window on, it prints several lines and aborts; the program says so in one line instead and
// exits 1. Once it has started, the messages held back go out as they would have.
class ToolkitStart {
public:
    ToolkitStart() {
        s_held = &m_held;
        s_default = qInstallMessageHandler(hold);
    }
    ~ToolkitStart() { started(); }
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;

    // The toolkit has started: the messages held back go out, and later ones go straight out.
    void started() {
        if (!s_held)
            return;
        s_held = nullptr;
        for (const Held& message : m_held) {
            const QMessageLogContext context(nullptr, 0, nullptr, message.category.c_str());
            s_default(message.type, context, message.text);
        }
        m_held.clear();
    }

private:
    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };

    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (!s_held) {
            s_default(type, context, text);
            return;
        }
        if (type == QtFatalMsg) {
            const char* display = std::getenv("DISPLAY");
            say() << "no display to show the window on ("
                  << (display && *display ? std::string("DISPLAY=") + display + " cannot be opened"
                                          : std::string("DISPLAY is not set"))
                  << "); on a machine without a screen start it with QT_QPA_PLATFORM=offscreen, "
                     "or record with tx9 replay\n";
            std::cerr.flush();
            std::_Exit(1);
        }
        s_held->push_back({type, context.category ? context.category : "", text});
    }

    std::vector<Held> m_held;
    static inline std::vector<Held>* s_held = nullptr;
    static inline QtMessageHandler s_default = nullptr;
};

// --demo: the controller simulator on a pseudo-terminal, which port 3 opens for this run alone.
// Returns nothing without --demo; throws std::runtime_error when the simulator cannot start.
std::unique_ptr<sim::PtyStream> startDemo(const app::CommandLine& line, app::ProgramHost& host) {
    if (!line.demo)
        return nullptr;
    auto demo = std::make_unique<sim::PtyStream>();
    try {
        demo->start();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string("--demo: ") + e.what());
    }
    host.demoDevice = demo->slavePath();
    say() << "demo controller on " << demo->slavePath() << " (port 3)\n";
    return demo;
}

// Where the program finds the companion files an --app-dir DIR without them lacks: its
// installed data folder when it is installed, else its own folder.
std::string companionFolder(const std::filesystem::path& programFolder) {
    std::error_code noInstall;
    const std::filesystem::path installed = app::installedDataFolder(programFolder);
    return std::filesystem::is_directory(installed, noInstall) ? installed.string()
                                                               : programFolder.string();
}

// On an X11 display the toolkit hands each paint to the X server through shared memory, and
// before the next paint it waits for the server to have read the last one: a round trip per
// paint. The window's paints during a run are a few small fields 30 times a second, which
// are cheaper sent in the request itself (about a third of the paint's cost at the
// controller's line rate). The pixels are the same either way. A choice the user made in the
// environment is kept, and the setting is taken back once the toolkit has read it, so
// programs started from this one do not inherit it.
class SmallPaintsOverX11 {
public:
    SmallPaintsOverX11() : m_set(!qEnvironmentVariableIsSet(kName)) {
        if (m_set)
            qputenv(kName, "1");
    }
    // The toolkit has connected to its display.
    void connected() {
        if (m_set)
            qunsetenv(kName);
        m_set = false;
    }

private:
    static constexpr const char* kName = "QT_XCB_NO_MITSHM";
    bool m_set;
};

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = answeredWithoutScreen(argc, argv))
        return *status;
    ToolkitStart toolkitStart;
    SmallPaintsOverX11 smallPaints;
    QApplication qapp(argc, argv);
    smallPaints.connected();
    toolkitStart.started();
    QGuiApplication::setDesktopFileName("com.kavra.TX9Data");
    const QString icon = QString::fromUtf8(app::kProgram);
    QApplication::setWindowIcon(QIcon::fromTheme(icon, QIcon(":/" + icon + ".svg")));

    app::CommandLine line;
    try {
        line = app::Program::commandLine();
    } catch (const cli::UsageError& e) {
        return cli::reportUsageError(app::kProgram, e.what(), std::cerr);
    }
    if (answered(line))
        return 0;

    const std::filesystem::path programFolder =
        QCoreApplication::applicationDirPath().toStdString();
    app::ProgramHost host;
    host.companionFolder = companionFolder(programFolder);
    std::unique_ptr<sim::PtyStream> demo;
    std::string appDir;
    try {
        demo = startDemo(line, host);
        appDir = app::applicationFolder(line.appDir, programFolder,
                                        app::UserFolders::fromEnvironment());
    } catch (const std::exception& e) {
        say() << e.what() << '\n';
        return 1;
    }
    app::Program program(line, appDir, std::cerr, host);
    if (!program.load())
        return program.exitStatus(1);
    program.window().show();
    return program.exitStatus(QApplication::exec());
}
