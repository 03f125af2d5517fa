// How long kavra-tx9-data takes from launch to its window on screen: the program's own start-up
// (the toolkit, the command line, the companion files, the hidden serial form and its port, the
// two lists) done exactly as the program's main does it up to show(), then the time until the
// window's first frame has been painted. The probe then closes the window the way a user does
// (which unloads the program) and ends.
//
//   startup_probe [--launched-at NS] [kavra-tx9-data arguments...]
//
// NS is CLOCK_REALTIME in nanoseconds taken by whoever started the probe just before starting
// it, so the figure includes the exec and the loading of the shared libraries. Without it the
// figure counts from the process's start time in /proc/self/stat (10 ms steps on most kernels).
// Prints one line on standard output:
//
//   exposed_ms E painted_ms P since_process_start_ms S peak_rss_kib K
//
// E is when the window system first reported the window exposed, P when the first paint of the
// window had been delivered, both from the launch; S is P measured from the process start time
// instead (-1 for E when no expose was seen); K the process's peak resident size at P. Exit status:
// 0 measured, 1 the program ended during start-up (the window was never shown), 2 usage error.

#include "app/command_line.h"
#include "app/lumo_dyno_data.h"
#include "app/program.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

double nowRealtimeMs() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double nowBoottimeMs() {
    timespec t{};
    ::clock_gettime(CLOCK_BOOTTIME, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The process's start as milliseconds since boot: field 22 of /proc/self/stat, in clock ticks.
// The command name (field 2) is in parentheses and may hold spaces, so fields count from the
// last ')'.
double processStartBoottimeMs() {
    std::ifstream in("/proc/self/stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        throw std::runtime_error("cannot read the process start time from /proc/self/stat");
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Fields 3 to 21 come before the start time.
    for (int i = 3; i <= 21; ++i)
        fields >> field;
    unsigned long long ticks = 0;
    if (!(fields >> ticks))
        throw std::runtime_error("cannot read the process start time from /proc/self/stat");
    return static_cast<double>(ticks) * 1e3 / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The process's peak resident size so far, in KiB (VmHWM of /proc/self/status); -1 when unknown.
long peakResidentKiB() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// Notes when the window is first exposed and when its first paint has been delivered, then
// closes it once the event loop is idle again.
class FirstFrameWatch : public QObject {
public:
    explicit FirstFrameWatch(QWidget& window) : m_window(window) {}

    double exposedRealtimeMs() const { return m_exposed; }
    double paintedRealtimeMs() const { return m_painted; }
    double paintedBoottimeMs() const { return m_paintedBoot; }
    long peakResidentKiBWhenPainted() const { return m_peakKiB; }
    bool painted() const { return m_painted > 0; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_exposed == 0 && m_window.windowHandle() &&
            watched == m_window.windowHandle() && m_window.windowHandle()->isExposed())
            m_exposed = nowRealtimeMs();
        if (event->type() == QEvent::Paint && watched == &m_window && !m_paintSeen) {
            m_paintSeen = true;
            // Runs once the paint (and the flush of the window's backing store that the same
            // update does) is over.
            QTimer::singleShot(0, this, [this] {
                m_painted = nowRealtimeMs();
                m_paintedBoot = nowBoottimeMs();
                m_peakKiB = peakResidentKiB();
                m_window.close();
            });
        }
        return false;
    }

private:
    QWidget& m_window;
    bool m_paintSeen = false;
    double m_exposed = 0;
    double m_painted = 0;
    double m_paintedBoot = 0;
    long m_peakKiB = -1;
};

int probe(int argc, char** argv) {
    // The probe's own option is taken out before the toolkit and the command line see the rest.
    double launchedRealtimeMs = 0;
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--launched-at" && i + 1 < argc) {
            launchedRealtimeMs = std::strtod(argv[++i], nullptr) / 1e6;
            continue;
        }
        rest.push_back(argv[i]);
    }
    int restCount = static_cast<int>(rest.size());
    rest.push_back(nullptr);
    const double startBoottimeMs = processStartBoottimeMs();
    const double startRealtimeMs = nowRealtimeMs() - (nowBoottimeMs() - startBoottimeMs);
    if (launchedRealtimeMs == 0)
        launchedRealtimeMs = startRealtimeMs;

    // From here on, what the program's main does up to showing its window.
    QApplication qapp(restCount, rest.data());

    app::CommandLine line;
    try {
        line = app::Program::commandLine();
    } catch (const cli::UsageError& e) {
        return cli::reportUsageError("startup_probe", e.what(), std::cerr);
    }
    if (line.help || line.version) {
        std::cout << "usage: startup_probe [--launched-at NS] [kavra-tx9-data arguments...]\n"
                  << app::kUsage;
        return 0;
    }
    if (line.demo) {
        std::cerr << "startup_probe: --demo is not measured; start-up without it\n";
        return 2;
    }

    const std::string appDir =
        line.appDir ? *line.appDir : QCoreApplication::applicationDirPath().toStdString();
    app::Program program(line, appDir, std::cerr);
    app::LumoDynoData& window = program.window();

    // On the application, so it also sees the expose events of the native window that show()
    // creates.
    FirstFrameWatch watch(window);
    qapp.installEventFilter(&watch);
    if (!program.load()) {
        std::cerr << "startup_probe: the program ended during start-up, the window was never "
                     "shown (see the reason above)\n";
        return 1;
    }
    window.show();
    QApplication::exec();

    if (!watch.painted()) {
        std::cerr << "startup_probe: the window was closed before its first paint\n";
        return 1;
    }
    std::printf("exposed_ms %.3f painted_ms %.3f since_process_start_ms %.3f peak_rss_kib %ld\n",
                watch.exposedRealtimeMs() > 0 ? watch.exposedRealtimeMs() - launchedRealtimeMs
                                              : -1.0,
                watch.paintedRealtimeMs() - launchedRealtimeMs,
                watch.paintedBoottimeMs() - startBoottimeMs, watch.peakResidentKiBWhenPainted());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return probe(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "startup_probe: " << e.what() << '\n';
        return 1;
    }
}
