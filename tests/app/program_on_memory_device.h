#pragma once

#include "app/application.h"
#include "device/memory_backend.h"
#include "recording_platform.h"
#include "support/temp_folder.h"

#include <memory>
#include <sstream>

namespace apptest {

// The program around `Window` (the headless window, or the real one) with a memory device the
// test drives, in a fresh application folder holding the companion files, the host platform's
// boxes recorded. The real window's button and close are handed to the program as main hands
// them. Start-up is left to the test.
template <class Window>
struct ProgramOnMemoryDevice {
    ProgramOnMemoryDevice() {
        tx9test::writeFile(folder.path() / "RCS.dat", "rcs");
        tx9test::writeFile(folder.path() / "RTA.dat", "rta");
        if constexpr (requires(Window& w) { w.setCommand1Handler([] {}); }) {
            window.setCommand1Handler([this] { program.Command1_Click(); });
            window.setUnloadHandler([this] { program.Form_Unload(); });
        }
    }
    ProgramOnMemoryDevice(const ProgramOnMemoryDevice&) = delete;
    ProgramOnMemoryDevice& operator=(const ProgramOnMemoryDevice&) = delete;
    ProgramOnMemoryDevice(ProgramOnMemoryDevice&&) = delete;
    ProgramOnMemoryDevice& operator=(ProgramOnMemoryDevice&&) = delete;
    ~ProgramOnMemoryDevice() = default;

    tx9test::TempFolder folder;
    RecordingPlatform platform{folder.str(), app::DriveMap()};
    Window window;
    std::ostringstream errors;
    device::MemoryBackend* device = nullptr; // the device the program made last
    app::Application program{window, platform,
                             [this] {
                                 auto backend = std::make_unique<device::MemoryBackend>();
                                 device = backend.get();
                                 return backend;
                             },
                             errors};
};

} // namespace apptest
