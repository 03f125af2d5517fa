/*
 * Runs streamLive on a background thread that feeds the master end of a fresh pseudo-terminal. The
 * thread and its owner share one Impl on the heap: the two flags are atomic, while the descriptor
 * passes between them through thread start and join. Because stop() joins before Impl is freed,
 * the raw pointer the thread holds stays valid.
 */
#include "sim/pty_stream.h"

#include "sim/live_stream.h"
#include "sim/pseudo_terminal.h"

#include <atomic>
#include <iostream>
#include <thread>
#include <unistd.h>

namespace sim {

struct PtyStream::Impl {
    SimulatorParams params;
    std::string slavePath;
    int master = -1;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> listening{false};
    std::thread thread;
};

PtyStream::PtyStream(std::uint64_t seed) : m_impl(std::make_unique<Impl>()) {
    m_impl->params.seed = seed;
    m_impl->params.repeat = true;
}

PtyStream::PtyStream(const SimulatorParams& params) : m_impl(std::make_unique<Impl>()) {
    m_impl->params = params;
    m_impl->params.repeat = true;
}

PtyStream::~PtyStream() {
    stop();
}

void PtyStream::start() {
    // A thread that has ended by itself stays joinable, so a new terminal is opened only after
    // stop() has been called.
    if (m_impl->thread.joinable())
        return;
    PseudoTerminal pty = openRawPseudoTerminal();
    m_impl->master = pty.master;
    m_impl->slavePath = pty.slavePath;
    m_impl->stopFlag = false;
    Impl* impl = m_impl.get();
    impl->thread = std::thread([impl] {
        Simulator simulator(impl->params);
        LiveStreamEnd end =
            streamLive(simulator, impl->master, impl->stopFlag, -1.0, &impl->listening);
        impl->listening = false;
        // Closing the master here lets the program on the slave see the hang-up at once instead of
        // at stop().
        if (end.reason == LiveStreamEnd::Reason::ConnectionDropped) {
            ::close(impl->master);
            impl->master = -1;
        }
        if (end.reason == LiveStreamEnd::Reason::LineFailed)
            std::cerr << "simulated controller on " << impl->slavePath
                      << " stopped: " << end.message << '\n';
    });
}

void PtyStream::stop() {
    if (!m_impl)
        return;
    m_impl->stopFlag = true;
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    // Read only after the join, because the thread may write it; -1 means the thread has already
    // closed the descriptor, which must not be closed twice.
    if (m_impl->master >= 0) {
        ::close(m_impl->master);
        m_impl->master = -1;
    }
    m_impl->listening = false;
}

const std::string& PtyStream::slavePath() const {
    return m_impl->slavePath;
}

bool PtyStream::listening() const {
    return m_impl->listening.load();
}

} // namespace sim
