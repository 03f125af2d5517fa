#include "sim/live_stream.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace sim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStep = std::chrono::milliseconds(10);
constexpr auto kMaxLag = std::chrono::milliseconds(500);

// Writes what the line takes now; false with a reason when the line failed.
bool sendNow(int fd, const std::vector<std::uint8_t>& bytes, std::string& failure) {
    if (bytes.empty())
        return true;
    pollfd p{fd, POLLOUT, 0};
    int ready = ::poll(&p, 1, 0);
    if (ready < 0) {
        if (errno == EINTR)
            return true;
        failure = std::string("poll failed: ") + std::strerror(errno);
        return false;
    }
    if (ready == 0 || (p.revents & POLLHUP) || !(p.revents & POLLOUT))
        return true;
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
                         double seconds) {
    std::int64_t stepLimit =
        seconds < 0.0 ? -1 : static_cast<std::int64_t>(seconds / Simulator::kStepSeconds + 0.5);
    std::int64_t sent = 0;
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
        SimStep step = simulator.step();
        ++sent;
        std::string failure;
        if (!sendNow(fd, step.bytes, failure))
            return {LiveStreamEnd::Reason::LineFailed, failure};
        if (step.connectionDropped)
            return {LiveStreamEnd::Reason::ConnectionDropped, {}};
        next += kStep;
    }
}

} // namespace sim
