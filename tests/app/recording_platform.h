#pragma once

#include "app/host_platform.h"

#include <optional>
#include <string>
#include <vector>

namespace apptest {

// The host platform over real files, with the user-interface half recorded instead of shown (a
// modal box would wait forever under the offscreen platform).
class RecordingPlatform : public app::HostPlatform {
public:
    RecordingPlatform(std::string applicationFolder, app::DriveMap drives)
        : HostPlatform(std::move(applicationFolder), std::move(drives)) {}

    void messageBox(const std::string& text, const std::string&, int) override {
        boxes.push_back(text);
    }
    void endProgram(int status) override { endStatus = status; }

    std::vector<std::string> boxes;
    std::optional<int> endStatus;
};

} // namespace apptest
