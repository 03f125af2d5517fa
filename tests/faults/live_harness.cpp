// The program's run stack without a window, over the real QSerialPort backend, with the run
// archive and the folder's lock as the program has them: the process that the fault tests
// start, feed through a pseudo-terminal, stop or kill.
//
//   live_harness --port PATH --app-dir DIR
//
// Port 3 is mapped to PATH; Start is clicked at once. On standard output it says "running" after
// Start, "taken N" each time a receive event has handed records to the operating system (N the
// records so far), and "status TEXT" when Label2 changes. A line "stop" on standard input clicks
// Stop; the process then says the final status and ends.
#include "device/qt_serial_backend.h"
#include "run/run_keeper.h"
#include "run/run_station.h"
#include "vocabulary/headless_window.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void say(const std::string& line) {
    const std::string text = line + "\n";
    (void)!::write(STDOUT_FILENO, text.data(), text.size());
}

// Says how many records have reached the operating system each time a receive event wrote some.
class TakenReporter : public run::RunObserver {
public:
    void recordsWritten(const run::RunStation&, long total) override {
        say("taken " + std::to_string(total));
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::string portPath;
    std::string appDir;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--port")
            portPath = argv[i + 1];
        else if (option == "--app-dir")
            appDir = argv[i + 1];
    }
    if (portPath.empty() || appDir.empty()) {
        std::cerr << "usage: live_harness --port PATH --app-dir DIR\n";
        return 2;
    }

    device::PortMap map;
    map.map(3, portPath);
    window::HeadlessWindow window;
    run::RunStation station(window, std::make_unique<device::QtSerialBackend>(map), appDir,
                            std::cerr);
    station.fillAndApply();
    run::RunKeeper keeper(appDir, true, "test", std::cerr);
    station.addObserver(keeper);
    TakenReporter taken;
    station.addObserver(taken);

    std::string lastStatus = window.label2Caption();
    QTimer statusWatch;
    QObject::connect(&statusWatch, &QTimer::timeout, [&] {
        if (window.label2Caption() != lastStatus) {
            lastStatus = window.label2Caption();
            say("status " + lastStatus);
        }
    });
    statusWatch.start(10);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(n));
        if (pending.find("stop\n") != std::string::npos) {
            station.Command1_Click();
            say("status " + window.label2Caption());
            app.quit();
        }
    });

    station.Command1_Click();
    lastStatus = window.label2Caption();
    say(lastStatus == "Now Running" ? "running" : "status " + lastStatus);
    return app.exec();
}
