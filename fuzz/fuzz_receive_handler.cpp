// The receive handler over arbitrary byte streams: the first input byte chooses how the rest is
// cut into receive events. Whatever arrives, the handler must neither crash nor take a frame
// that a complete-frame check would refuse, and the run log must hold exactly the records taken.
//
// The run stack is the program's own run station over an in-memory device, writing its run log
// into a folder of its own under the temporary folder.
#include "app/headless_window.h"
#include "run/run_station.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;

    app::HeadlessWindow window;
    std::ostringstream errors;
    run::RunStation station(window, runFolder(), errors);
    station.fillAndApply();
    for (std::size_t at = 0; at < size; at += chunk) {
        // The error path ran (an interval of 0 from a settings frame, say): start again.
        if (!station.running())
            station.Command1_Click();
        station.deliver({data + at, std::min(chunk, size - at)}, chunk);
        // Every record taken in an event reaches the run log before the event returns.
        if (station.recordsWritten() != station.recordsTaken())
            std::abort();
    }
    station.unload();
    return 0;
}
