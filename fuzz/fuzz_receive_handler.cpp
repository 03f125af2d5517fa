// The receive handler over arbitrary byte streams: the first input byte chooses how the rest is
// cut into receive events. Whatever arrives, the handler must neither crash nor take a frame
// that a complete-frame check would refuse, and the run log must hold exactly the records taken.
//
// The complete-frame check is made here, apart from the handler: every 13 bytes of the input
// that hold the header pair, a measurement kind byte (64 or 96), the end byte and a run time
// that is not zero are a frame the handler may take, with the run-log line it gives. At the end
// of every run, Temp.dat must hold as many lines as the run took records, and those lines must be
// the lines of such frames, one after another in the input and never overlapping.
//
// The run stack is the program's own run station over an in-memory device, writing its run log
// into a folder of its own under the temporary folder.
#include "device/device_frame.h"
#include "numbers/number_text.h"
#include "run/run_files.h"
#include "run/run_station.h"
#include "vocabulary/headless_window.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const std::string& runFolder() {
    static const std::string folder = [] {
        const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                          ("tx9_fuzz_receive_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir.string();
    }();
    return folder;
}

struct CompleteFrame {
    std::size_t at;   // offset in the stream
    std::string line; // the run-log line the frame gives, CR LF included
};

std::vector<CompleteFrame> completeMeasurementFrames(const std::uint8_t* data, std::size_t size) {
    using device::DeviceFrame;
    std::vector<CompleteFrame> frames;
    for (std::size_t at = 0; at + DeviceFrame::kSize <= size; ++at) {
        DeviceFrame frame;
        std::copy(data + at, data + at + DeviceFrame::kSize, frame.bytes.begin());
        const bool measurement = frame.kindByte() == DeviceFrame::kMeasurement64 ||
                                 frame.kindByte() == DeviceFrame::kMeasurement96;
        if (frame.bytes[0] != DeviceFrame::kHeader0 || frame.bytes[1] != DeviceFrame::kHeader1 ||
            !measurement || !frame.endValid() || frame.ticks() == 0)
            continue;
        frames.push_back({at, numbers::fileText(frame.runTime()) + "," +
                                  numbers::fileText(frame.voltage()) + "," +
                                  numbers::fileText(frame.current()) + "," +
                                  numbers::fileText(frame.rpm()) + "\r\n"});
    }
    return frames;
}

// Checks the run log of the run that just ended against the complete frames from `next` on, and
// moves `next` past the last frame it took.
void checkRunLog(const std::vector<CompleteFrame>& frames, std::size_t& next, long taken) {
    std::ifstream in(std::filesystem::path(runFolder()) / run::kRunLogName, std::ios::binary);
    const std::string log{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    long lines = 0;
    std::size_t from = 0;
    std::size_t earliest = 0; // the next frame may not overlap the one taken before it
    while (from < log.size()) {
        const std::size_t end = log.find("\r\n", from);
        if (end == std::string::npos)
            std::abort(); // a record without its line end
        const std::string line = log.substr(from, end + 2 - from);
        while (next < frames.size() && (frames[next].at < earliest || frames[next].line != line))
            ++next;
        if (next == frames.size())
            std::abort(); // a record no complete frame of the input gives
        earliest = frames[next].at + device::DeviceFrame::kSize;
        ++next;
        ++lines;
        from = end + 2;
    }
    if (lines != taken)
        std::abort(); // the run log does not hold exactly the records taken
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;
    const std::vector<CompleteFrame> frames = completeMeasurementFrames(data, size);
    std::size_t next = 0;

    window::HeadlessWindow window;
    std::ostringstream errors;
    run::RunStation station(window, runFolder(), errors);
    station.fillAndApply();
    for (std::size_t at = 0; at < size; at += chunk) {
        // The error path ran (an interval of 0 from a settings frame, say): start again.
        if (!station.running()) {
            if (at != 0)
                checkRunLog(frames, next, station.recordsTaken());
            station.Command1_Click();
        }
        station.deliver({data + at, std::min(chunk, size - at)}, chunk);
        // Every record taken in an event reaches the run log before the event returns.
        if (station.recordsWritten() != station.recordsTaken())
            std::abort();
    }
    const bool started = size > 0;
    station.unload();
    if (started)
        checkRunLog(frames, next, station.recordsTaken());
    return 0;
}
