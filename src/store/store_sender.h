#pragma once

#include "store/store_address.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace store {

// The runs of an archive waiting to be sent to the shared store: one empty file per run in
// `runs/.store-queue/`, named as the run's folder, made durable before add() returns, removed
// once the run is in the store. A queue outlives the program: what was not sent is sent later.
class SendQueue {
public:
    explicit SendQueue(std::filesystem::path runsDir);

    // Adds the kept run `name` (a folder of the runs folder). Throws StoreError.
    void add(const std::string& name);
    // The runs waiting, oldest name first; those whose folder is gone are dropped.
    std::vector<std::string> waiting() const;
    // The run `name` is in the store. Never throws.
    void sent(const std::string& name) noexcept;

    const std::filesystem::path& runsDir() const { return m_runsDir; }

private:
    std::filesystem::path m_runsDir;
    std::filesystem::path m_dir;
};

// Sends kept runs to the shared store from a thread of its own, so that keeping a run never
// waits on the network: runKept() only adds the run to the queue and wakes the sender. A run
// that cannot be sent (the server down, the network gone) stays queued and is tried again, a
// little later each time (up to a minute), and whenever another run is kept; nothing is lost
// and nothing is sent twice (the store knows each run by its identity).
//
// `report` is called from the sender's thread with a line for each run sent and each failure
// (the first of a streak with its reason, then once the store is reached again).
class StoreSender {
public:
    StoreSender(StoreAddress address, std::filesystem::path runsDir, std::string bench,
                std::function<void(const std::string&)> report);
    // Stops the sender without waiting on the network: a send under way is left to finish or to
    // be cut by the program's end; its run stays queued until it is in the store.
    ~StoreSender();
    StoreSender(const StoreSender&) = delete;
    StoreSender& operator=(const StoreSender&) = delete;

    // Queues the kept run `name` and wakes the sender. Throws StoreError when the queue cannot
    // be written (the run itself is kept all the same).
    void runKept(const std::string& name);

    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace store
