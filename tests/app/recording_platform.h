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
    RecordingPlatform(std::string applicationFolder, app::DriveMap drives,
                      std::string separator = ".")
        : HostPlatform(std::move(applicationFolder), std::move(drives)),
          m_separator(std::move(separator)) {}

    void messageBox(const std::string& text, const std::string&, int) override {
        boxes.push_back(text);
    }
    void endProgram(int status) override { endStatus = status; }
    std::string decimalSeparator() const override { return m_separator; }

    std::vector<std::string> boxes;
    std::optional<int> endStatus;

private:
    std::string m_separator;
};

} // namespace apptest
