// The curves window's follower of the live run log over arbitrary bytes written in arbitrary
// pieces: the input's first byte seeds the piece sizes, the rest is the run log. After each
// piece is appended the follower is polled. It must:
//   - hand out the same records and name the same lines, in the same order, however the log was
//     cut into pieces: the same as one poll of the whole log;
//   - never hand out a record from a line whose line end has not been written;
//   - start over (restarted) when the file is emptied, and then read the new one alone.
#include "curves/live_tail.h"

#include "fuzz_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using fuzzsupport::finding;

namespace fs = std::filesystem;

struct Seen {
    std::vector<analysis::Sample> samples;
    std::vector<std::string> problems;
};

// The update's records and problems, the problems without the file's path (the two followers
// follow files of two folders).
void take(const curves::LiveTail::Update& update, const fs::path& file, Seen& seen) {
    seen.samples.insert(seen.samples.end(), update.added.begin(), update.added.end());
    for (std::string problem : update.problems) {
        if (const auto at = problem.find(file.string()); at != std::string::npos)
            problem.erase(at, file.string().size());
        seen.problems.push_back(problem);
    }
}

bool same(const Seen& a, const Seen& b) {
    if (a.samples.size() != b.samples.size() || a.problems != b.problems)
        return false;
    for (std::size_t i = 0; i < a.samples.size(); ++i)
        if (std::memcmp(&a.samples[i], &b.samples[i], sizeof(analysis::Sample)) != 0)
            return false;
    return true;
}

void append(const fs::path& file, const char* data, std::size_t size) {
    std::ofstream(file, std::ios::binary | std::ios::app)
        .write(data, static_cast<std::streamsize>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const fs::path folder = [] {
        const fs::path p = fs::temp_directory_path() / ("tx9-fuzz-tail-" + std::to_string(::getpid()));
        fs::create_directories(p / "whole");
        fs::create_directories(p / "pieces");
        return p;
    }();
    const fs::path whole = folder / "whole" / "Temp.dat";
    const fs::path pieces = folder / "pieces" / "Temp.dat";
    const char* log = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    std::ofstream(whole, std::ios::binary | std::ios::trunc)
        .write(log, static_cast<std::streamsize>(length));
    Seen once;
    curves::LiveTail all(whole);
    take(all.poll(), whole, once);

    std::ofstream(pieces, std::ios::binary | std::ios::trunc);
    curves::LiveTail tail(pieces);
    Seen piecewise;
    std::mt19937 random(data[0]);
    std::size_t at = 0;
    while (at < length) {
        const std::size_t n = std::min<std::size_t>(1 + random() % 64, length - at);
        append(pieces, log + at, n);
        at += n;
        const curves::LiveTail::Update update = tail.poll();
        if (update.restarted)
            finding("a growing file was taken as a new run");
        if (!update.added.empty() && std::memchr(log + at - n, '\n', n) == nullptr)
            finding("a record came out of a line without its line end");
        take(update, pieces, piecewise);
        if (tail.offset() != at)
            finding("the follower did not take every byte written");
    }
    if (!same(once, piecewise))
        finding("the records or the lines named depend on how the log was cut into pieces");
    if (tail.records() != once.samples.size())
        finding("the record count differs from the records handed out");

    // A new Start empties the file and writes a record: the follower starts over with it alone.
    std::ofstream(pieces, std::ios::binary | std::ios::trunc) << "0.02,12.5,3,100\r\n";
    const curves::LiveTail::Update after = tail.poll();
    if (!after.restarted && length > 17)
        finding("an emptied and rewritten run log was not taken as a new run");
    if (after.restarted && (after.added.size() != 1 || after.added[0].rpm != 100))
        finding("the new run's record was not read alone");
    return 0;
}
