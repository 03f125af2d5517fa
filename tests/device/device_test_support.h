#pragma once

#include "device/device_frame.h"
#include "device/memory_backend.h"
#include "device/mscomm.h"
#include "device/receive_handler.h"
#include "device/run_log.h"
#include "numbers/number_text.h"
#include "support/frames.h"
#include "support/temp_folder.h"
#include "vocabulary/headless_window.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace devicetest {

// The frame builders shared by every test of the link.
using tx9test::Bytes;
using tx9test::concat;
using tx9test::measurementFrame;
using tx9test::settingsFrame;

// Reference runs are read whole; a run log being written may not exist yet.
using tx9test::readFile;
using tx9test::readFileOrEmpty;

// A run log that keeps the record texts, apart for those appended and those flushed, so tests
// see what reached the operating system at the end of each event. It can be made to fail.
class FakeRunLog : public device::RunLog {
public:
    void append(const device::RunLogRecord& r) override {
        if (failAppendAt >= 0 && appendCalls++ == failAppendAt)
            throw std::runtime_error("cannot write to Temp.dat: No space left on device");
        if (closed)
            throw std::runtime_error("Temp.dat is not open");
        pending.push_back(numbers::fileText(r.runtime) + "," + numbers::fileText(r.voltage) + "," +
                          numbers::fileText(r.current) + "," + numbers::fileText(r.rpm) + "\r\n");
    }
    void flush() override {
        ++flushes;
        if (closed)
            throw std::runtime_error("Temp.dat is not open");
        if (!failFlushWith.empty())
            throw std::runtime_error(failFlushWith);
        flushed.insert(flushed.end(), pending.begin(), pending.end());
        pending.clear();
    }
    void closeAll() noexcept override {
        ++closeAlls;
        if (log)
            log->push_back("closeAll");
        closed = true;
    }

    std::string text() const {
        std::string out;
        for (const auto& line : flushed)
            out += line;
        return out;
    }

    std::vector<std::string> pending;
    std::vector<std::string> flushed;
    int flushes = 0;
    int closeAlls = 0;
    bool closed = false;
    int failAppendAt = -1;
    std::string failFlushWith; // every flush fails with this reason when set
    int appendCalls = 0;
    std::vector<std::string>* log = nullptr;
};

// The main window that also notes, in order, what the error path does to it.
class RecordingWindow : public window::HeadlessWindow {
public:
    using HeadlessWindow::HeadlessWindow;
    void setListEnabled(window::ListId list, bool enabled) override {
        log.push_back(std::string(list == window::ListId::Combo1 ? "Combo1" : "Combo2") +
                      (enabled ? " enabled" : " disabled"));
        HeadlessWindow::setListEnabled(list, enabled);
    }
    void setCommand1Caption(const std::string& caption) override {
        log.push_back("Command1=" + caption);
        HeadlessWindow::setCommand1Caption(caption);
    }
    void setLabel2Caption(const std::string& caption) override {
        log.push_back("Label2=" + caption);
        HeadlessWindow::setLabel2Caption(caption);
    }
    std::vector<std::string> log;
};

// The receive handler on a memory port in the state Start leaves: port open with an empty
// buffer, field 8 "20", Runtime and Last_runtime 0, the lists disabled, "Stop", "Now Running".
struct Rig {
    explicit Rig(std::string separator = ".")
        : window(std::move(separator)), device(makeBackend()), port(std::move(backend)),
          handler(window, port, runLog, errors) {
        handler.attach();
        window.setFieldText(8, "20");
        window.setListEnabled(window::ListId::Combo2, false);
        window.setListEnabled(window::ListId::Combo1, false);
        window.setCommand1Caption("Stop");
        window.setLabel2Caption("Now Running");
        port.setCommPort(3);
        port.setSettings("115200,N,8,1");
        port.setPortOpen(true);
        window.log.clear();
        runLog.log = &window.log;
        port.setTrace([this](const std::string& write) { window.log.push_back(write); });
    }

    void deliver(const Bytes& bytes) { device->deliver(bytes); }
    // The same bytes as events of at most chunk bytes each.
    void deliverInChunks(const Bytes& bytes, std::size_t chunk) {
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            std::size_t n = std::min(chunk, bytes.size() - at);
            device->deliver(bytes.data() + at, n);
        }
    }
    int errorCount() const {
        std::string text = errors.str();
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    }

    RecordingWindow window;
    std::unique_ptr<device::MemoryBackend> backend;
    device::MemoryBackend* device;
    device::MSComm port;
    FakeRunLog runLog;
    std::ostringstream errors;
    device::ReceiveHandler handler;

private:
    device::MemoryBackend* makeBackend() {
        backend = std::make_unique<device::MemoryBackend>();
        return backend.get();
    }
};

} // namespace devicetest
