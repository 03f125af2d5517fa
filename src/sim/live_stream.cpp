#include "sim/live_stream.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStep = std::chrono::milliseconds(10);
constexpr auto kMaxLag = std::chrono::milliseconds(500);

// What poll says of the line at this moment.
struct LineState {
    bool listened = false; // somebody holds the other end (no hang-up)
    bool writable = false; // and the line takes bytes now
};

bool probeLine(int fd, LineState& state, std::string& failure) {
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    while ((ready = ::poll(&p, 1, 0)) < 0 && errno == EINTR) {
    }
    if (ready < 0) {
        failure = std::string("poll failed: ") + std::strerror(errno);
        return false;
    }
    state.listened = ready == 0 || !(p.revents & POLLHUP);
    state.writable = ready > 0 && state.listened && (p.revents & POLLOUT);
    return true;
}

// Drops what a listener that has gone left unread. A pseudo-terminal keeps it for whoever
// opens the slave next: bytes still on their way sit in the master's queue, bytes already
// through sit in the slave's input, which only the slave can flush, so the slave is opened for
// a moment to flush it. A line that is not a pseudo-terminal's master has nothing to drop.
void dropUnread(int fd) {
    ::tcflush(fd, TCOFLUSH);
    char slavePath[128] = {};
    if (::ptsname_r(fd, slavePath, sizeof slavePath) != 0)
        return;
    int slave = ::open(slavePath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave < 0)
        return;
    ::tcflush(slave, TCIFLUSH);
    ::close(slave);
}

// Writes what the line takes now; false with a reason when the line failed.
bool sendNow(int fd, const std::vector<std::uint8_t>& bytes, std::string& failure) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return true;
            failure = std::string("write failed: ") + std::strerror(errno);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

LiveStreamEnd streamLive(Simulator& simulator, int fd, const std::atomic<bool>& stop,
                         double seconds, std::atomic<bool>* listening) {
    const std::int64_t stepLimit = seconds < 0.0 ? -1 : Simulator::stepsIn(seconds);
    std::int64_t sent = 0;
    bool listened = false;
    auto next = Clock::now();
    for (;;) {
        if (stop.load())
            return {LiveStreamEnd::Reason::Stopped, {}};
        auto now = Clock::now();
        if (now < next) {
            std::this_thread::sleep_until(next);
            continue;
        }
        if (now - next > kMaxLag)
            next = now;
        if (stepLimit >= 0 && sent >= stepLimit)
            return {LiveStreamEnd::Reason::TimeUp, {}};
        if (!simulator.params().repeat && simulator.runOver())
            return {LiveStreamEnd::Reason::RunOver, {}};
        LineState line;
        std::string failure;
        if (!probeLine(fd, line, failure))
            return {LiveStreamEnd::Reason::LineFailed, failure};
        if (line.listened != listened) {
            dropUnread(fd);
            if (line.listened)
                simulator.startOver();
            listened = line.listened;
            if (listening)
                listening->store(listened);
        }
        SimStep step = simulator.step();
        ++sent;
        if (line.writable && !sendNow(fd, step.bytes, failure))
            return {LiveStreamEnd::Reason::LineFailed, failure};
        if (step.connectionDropped)
            return {LiveStreamEnd::Reason::ConnectionDropped, {}};
        next += kStep;
    }
}

} // namespace sim
