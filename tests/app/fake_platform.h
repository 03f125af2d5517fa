#pragma once

#include "app/platform.h"

#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace apptest {

// A platform that answers existence tests from two sets, records every call in order, and
// never shows anything: a message box is recorded and dismissed at once.
class FakePlatform : public app::Platform {
public:
    struct Box {
        std::string text;
        std::string title;
        int style;
    };
    struct Copy {
        std::string source;
        std::string target;
    };

    std::string folder = "/opt/kavra";
    std::string fallbackFolder;
    std::set<std::string> files;
    std::set<std::string> folders;
    std::optional<std::string> refuseCopyTo;
    mutable std::vector<std::string> calls;
    std::vector<Box> boxes;
    std::vector<Copy> copies;
    std::optional<int> endStatus;

    std::string applicationFolder() const override { return folder; }
    std::string companionFallbackFolder() const override { return fallbackFolder; }
    bool fileExists(const std::string& path) const override {
        calls.push_back("fileExists " + path);
        return files.count(path) > 0;
    }
    bool folderExists(const std::string& path) const override {
        calls.push_back("folderExists " + path);
        return folders.count(path) > 0;
    }
    void copyFile(const std::string& source, const std::string& target) override {
        calls.push_back("copyFile " + source + " -> " + target);
        if (refuseCopyTo && *refuseCopyTo == target)
            throw std::runtime_error("cannot copy " + source + " to " + target +
                                     ": Permission denied");
        copies.push_back({source, target});
        files.insert(target);
    }
    void messageBox(const std::string& text, const std::string& title, int style) override {
        calls.push_back("messageBox " + text);
        boxes.push_back({text, title, style});
    }
    void endProgram(int status) override {
        calls.push_back("endProgram " + std::to_string(status));
        endStatus = status;
    }

    // The companion files both present in the application folder.
    void withCompanionFiles() {
        files.insert(folder + "/RCS.dat");
        files.insert(folder + "/RTA.dat");
    }
};

} // namespace apptest
