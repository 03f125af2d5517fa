/*
 * Sends kept runs to the store from a background thread, with a queue on disk so that waiting runs
 * outlast an outage or a restart. The queue is a folder with one empty file for each waiting run,
 * named like the run's folder. runKept() adds the file and wakes the thread, which pushes the
 * queued runs over one RunStore and removes a file once its run is sent or refused. Both sides
 * work through one shared block, whose mutex guards the flags.
 */
#include "store/store_sender.h"

#include "run/durable_file.h"
#include "store/run_store.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

constexpr const char* kQueueFolder = ".store-queue";
constexpr auto kFirstRetry = std::chrono::seconds(1);
constexpr auto kLastRetry = std::chrono::seconds(60);
constexpr auto kConnectTimeoutSeconds = 10;
// How long the end of the program waits for a sender that is not in a send.
constexpr auto kStopWait = std::chrono::milliseconds(500);

} // namespace

SendQueue::SendQueue(fs::path runsDir) : m_runsDir(std::move(runsDir)), m_dir(m_runsDir / kQueueFolder) {}

void SendQueue::add(const std::string& name) {
    std::error_code ec;
    const bool made = fs::create_directories(m_dir, ec);
    if (ec)
        throw StoreError("cannot queue the run " + name + " for the store: cannot make " +
                         m_dir.string() + ": " + ec.message());
    try {
        // A newly made queue folder is itself an entry of the runs folder, which must be synced
        // too or a power cut could lose the whole queue.
        if (made)
            run::syncFolder(m_runsDir);
        // Adding a name twice leaves one entry.
        if (!fs::exists(m_dir / name, ec))
            run::writeNewFile(m_dir / name, "");
        run::syncFolder(m_dir);
    } catch (const std::exception& e) {
        throw StoreError("cannot queue the run " + name + " for the store: " + e.what());
    }
}

std::vector<std::string> SendQueue::waiting() const {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing queue folder gives an empty list. An entry whose run folder is gone is removed, as
    // there is nothing left to send.
    for (const auto& entry : fs::directory_iterator(m_dir, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.front() == '.')
            continue;
        if (fs::is_directory(m_runsDir / name, ec))
            names.push_back(name);
        else
            fs::remove(entry.path(), ec);
    }
    std::sort(names.begin(), names.end());
    return names;
}

void SendQueue::sent(const std::string& name) noexcept {
    std::error_code ec;
    fs::remove(m_dir / name, ec);
    try {
        run::syncFolder(m_dir);
    } catch (const std::exception&) {
        // At worst the run is sent once more after a power cut, which changes nothing.
    }
}

struct StoreSender::Shared {
    Shared(StoreAddress a, fs::path runsDir, std::string b,
           std::function<void(const std::string&)> r)
        : address(std::move(a)), queue(std::move(runsDir)), bench(std::move(b)), report(std::move(r)) {}

    const StoreAddress address;
    SendQueue queue;
    const std::string bench;
    const std::function<void(const std::string&)> report;

    // Guards `stop`, `woken` and `finished`. The const members need no lock, and `report` is
    // called on the sender's thread.
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable ended;
    bool stop = false;
    bool woken = false;
    bool finished = false;

    bool stopping() {
        const std::lock_guard lock(mutex);
        return stop;
    }
};

namespace {

// Sends what is queued until told to stop.
void sendQueued(const std::shared_ptr<StoreSender::Shared>& shared);

} // namespace

StoreSender::StoreSender(StoreAddress address, fs::path runsDir, std::string bench,
                         std::function<void(const std::string&)> report)
    : m_shared(std::make_shared<Shared>(std::move(address), std::move(runsDir), std::move(bench),
                                        std::move(report))) {
    // The thread holds its own share of the block, so it can go on after the StoreSender is gone.
    std::thread([shared = m_shared] { sendQueued(shared); }).detach();
}

StoreSender::~StoreSender() {
    std::unique_lock lock(m_shared->mutex);
    m_shared->stop = true;
    m_shared->wake.notify_all();
    // Waiting releases the mutex, which the thread needs to set `finished`. A longer send is not
    // waited for; its queue file remains for the next start.
    m_shared->ended.wait_for(lock, kStopWait, [this] { return m_shared->finished; });
}

void StoreSender::runKept(const std::string& name) {
    // Queued before the flag is set, so the woken thread finds the file.
    m_shared->queue.add(name);
    const std::lock_guard lock(m_shared->mutex);
    m_shared->woken = true;
    m_shared->wake.notify_all();
}

namespace {

void sendQueued(const std::shared_ptr<StoreSender::Shared>& shared) {
    std::unique_ptr<RunStore> db;
    auto retry = kFirstRetry;
    bool failing = false;
    while (!shared->stopping()) {
        bool allSent = true;
        for (const std::string& name : shared->queue.waiting()) {
            if (shared->stopping())
                break;
            const fs::path dir = shared->queue.runsDir() / name;
            try {
                if (!db)
                    db = std::make_unique<RunStore>(shared->address, shared->bench,
                                                    kConnectTimeoutSeconds);
            } catch (const StoreError& e) {
                // Reported once for an outage, not at every retry; `failing` also brings the
                // message when the store is back.
                if (!failing)
                    shared->report(std::string(e.what()) + "; the kept runs stay queued and are "
                                                            "sent when it can be reached");
                failing = true;
                allSent = false;
                break;
            }
            if (failing)
                shared->report("the store is reached again: sending the queued runs");
            failing = false;
            try {
                db->push(dir);
                shared->queue.sent(name);
                shared->report("sent the run " + name + " to the store");
                retry = kFirstRetry;
            } catch (const RunRefused& e) {
                shared->queue.sent(name);
                shared->report(std::string(e.what()) + "; it is left out of the queue (the run "
                                                        "stays kept in its folder)");
            } catch (const StoreError& e) {
                // The connection may be broken, so the next round opens a new one.
                db.reset();
                shared->report(std::string(e.what()) + "; it stays queued and is sent later");
                failing = true;
                allSent = false;
                break;
            }
        }
        std::unique_lock lock(shared->mutex);
        // `woken` stays set if a run was added after the queue was listed, so this returns at once
        // and the run is not missed.
        if (allSent)
            shared->wake.wait(lock, [&] { return shared->stop || shared->woken; });
        else
            shared->wake.wait_for(lock, retry, [&] { return shared->stop || shared->woken; });
        // Undisturbed failures wait 1, 2, 4, 8, 16, 32, then 60 seconds. A wake by runKept()
        // retries at once without doubling.
        if (!allSent && !shared->woken)
            retry = std::min<std::chrono::seconds>(retry * 2, kLastRetry);
        shared->woken = false;
    }
    const std::lock_guard lock(shared->mutex);
    shared->finished = true;
    shared->ended.notify_all();
}

} // namespace

} // namespace store
