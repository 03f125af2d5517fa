// A lab's benches sending to one shared store: BENCHES recording programs' senders, each keeping
// a run every EVERY seconds for MINUTES minutes (their starts spread over the interval), against a
// PostgreSQL server started for the purpose; a watcher sees each run arrive in the store. Prints
// how many runs were kept, how many reached the store, and how long after its keeping each was
// there (median, 95th percentile, worst). Exit status 1 when a run was lost or took longer than
// one second.
//
//   store_soak TEMPLATE_RUN_FOLDER [BENCHES [EVERY [MINUTES]]]

#include "store/store_sender.h"

#include "support/postgres_server.h"

#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string newUuid(std::mt19937_64& random) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = "xxxxxxxx-xxxx-4xxx-8xxx-xxxxxxxxxxxx";
    for (char& c : id)
        if (c == 'x')
            c = kHex[random() % 16];
    return id;
}

// The template run kept again under a new identity and folder name.
void keepCopy(const fs::path& from, const fs::path& runs, const std::string& name,
              const std::string& id) {
    const fs::path dir = runs / name;
    fs::create_directories(dir);
    for (const char* file : {"Temp.dat", "save.csv"})
        if (fs::exists(from / file))
            fs::copy_file(from / file, dir / file);
    std::string json = readAll(from / "run.json");
    const std::size_t at = json.find("\"id\": \"");
    if (at != std::string::npos) {
        const std::size_t end = json.find('"', at + 7);
        json.replace(at + 7, end - at - 7, id);
    }
    std::ofstream(dir / "run.json", std::ios::binary) << json;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: store_soak TEMPLATE_RUN_FOLDER [BENCHES [EVERY [MINUTES]]]\n";
        return 2;
    }
    const fs::path templateRun = argv[1];
    const int benches = argc > 2 ? std::stoi(argv[2]) : 8;
    const double every = argc > 3 ? std::stod(argv[3]) : 10.0;
    const double minutes = argc > 4 ? std::stod(argv[4]) : 10.0;

    std::string whyNot;
    const std::unique_ptr<tx9test::PostgresServer> server = tx9test::PostgresServer::start(whyNot);
    if (!server) {
        std::cerr << "store_soak: " << whyNot << '\n';
        return 1;
    }
    const store::StoreAddress address(server->address());
    const fs::path scratch = fs::temp_directory_path() / ("tx9-store-soak-" + std::to_string(::getpid()));

    std::mutex mutex;
    std::map<std::string, Clock::time_point> keptAt;
    std::map<std::string, double> arrived; // seconds after keeping
    std::atomic<bool> stop{false};

    std::thread watcher([&] {
        PGconn* db = PQconnectdb(server->address().c_str());
        while (!stop) {
            PGresult* r = PQexec(db, "SELECT uuid FROM tx9_runs");
            const auto now = Clock::now();
            if (PQresultStatus(r) == PGRES_TUPLES_OK) {
                const std::lock_guard lock(mutex);
                for (int i = 0; i < PQntuples(r); ++i) {
                    const std::string id = PQgetvalue(r, i, 0);
                    if (const auto it = keptAt.find(id); it != keptAt.end() && !arrived.count(id))
                        arrived[id] = std::chrono::duration<double>(now - it->second).count();
                }
            }
            PQclear(r);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        PQfinish(db);
    });

    const auto start = Clock::now();
    const auto end = start + std::chrono::duration<double>(minutes * 60);
    std::vector<std::thread> senders;
    for (int b = 0; b < benches; ++b) {
        senders.emplace_back([&, b] {
            std::mt19937_64 random(static_cast<unsigned>(b) * 7919 + 1);
            const fs::path runs = scratch / ("bench" + std::to_string(b)) / "runs";
            fs::create_directories(runs);
            store::StoreSender sender(address, runs, "bench-" + std::to_string(b),
                                      [](const std::string&) {});
            auto next = start + std::chrono::duration<double>(every * b / benches);
            for (int n = 0; next < end; ++n) {
                std::this_thread::sleep_until(next);
                const std::string id = newUuid(random);
                const std::string name = "run-" + std::to_string(n);
                keepCopy(templateRun, runs, name, id);
                {
                    const std::lock_guard lock(mutex);
                    keptAt[id] = Clock::now();
                }
                sender.runKept(name);
                next += std::chrono::duration<double>(every);
            }
            // The last runs are given time to arrive before the sender goes.
            std::this_thread::sleep_for(std::chrono::seconds(5));
        });
    }
    for (std::thread& t : senders)
        t.join();
    stop = true;
    watcher.join();

    std::vector<double> delays;
    for (const auto& [id, seconds] : arrived)
        delays.push_back(seconds);
    std::sort(delays.begin(), delays.end());
    const std::size_t kept = keptAt.size();
    const std::size_t lost = kept - delays.size();
    const auto at = [&](double q) {
        return delays.empty() ? 0.0 : delays[std::min(delays.size() - 1, static_cast<std::size_t>(q * delays.size()))];
    };
    const std::size_t late = static_cast<std::size_t>(
        std::count_if(delays.begin(), delays.end(), [](double d) { return d > 1.0; }));
    std::printf("%d benches, a run every %.1f s each for %.1f min: %zu kept, %zu in the store, %zu "
                "lost; in the store after %.0f ms (median), %.0f ms (95 %%), %.0f ms (worst); %zu "
                "over 1 s\n",
                benches, every, minutes, kept, delays.size(), lost, at(0.5) * 1000,
                at(0.95) * 1000, delays.empty() ? 0.0 : delays.back() * 1000, late);
    std::error_code ec;
    fs::remove_all(scratch, ec);
    return lost == 0 && late == 0 ? 0 : 1;
}
