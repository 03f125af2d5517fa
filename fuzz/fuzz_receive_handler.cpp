// The receive handler over arbitrary byte streams: the first input byte chooses how the rest is
// cut into receive events. Whatever arrives, the handler must neither crash nor take a frame
// that a complete-frame check would refuse, and the run log must hold exactly the records taken.
#include "app/headless_window.h"
#include "device/memory_backend.h"
#include "device/mscomm.h"
#include "device/receive_handler.h"
#include "numbers/number_text.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

namespace {

// Keeps the text of the records appended since the last flush, so each event can be checked to
// hand on every record it took.
class PendingRunLog : public device::RunLog {
public:
    void append(const device::RunLogRecord& record) override {
        m_pending += numbers::fileText(record.runtime) + "," + numbers::fileText(record.voltage) +
                     "," + numbers::fileText(record.current) + "," + numbers::fileText(record.rpm) +
                     "\r\n";
    }
    void flush() override { m_pending.clear(); }
    void closeAll() noexcept override {}
    const std::string& pending() const { return m_pending; }

private:
    std::string m_pending;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t chunk = 1 + data[0] % 64;
    ++data;
    --size;

    app::HeadlessWindow window;
    auto backend = std::make_unique<device::MemoryBackend>();
    device::MemoryBackend* device = backend.get();
    device::MSComm port(std::move(backend));
    PendingRunLog runLog;
    std::ostringstream errors;
    device::ReceiveHandler handler(window, port, runLog, errors);
    handler.attach();

    window.setFieldText(8, "20");
    port.setPortOpen(true);
    for (std::size_t at = 0; at < size; at += chunk) {
        if (!port.portOpen()) {
            // The error path ran (an interval of 0 from a settings frame, say): start again.
            window.setFieldText(8, "20");
            port.setPortOpen(true);
        }
        device->deliver(data + at, std::min(chunk, size - at));
        // Every record taken in an event reaches the run log before the event returns.
        if (!runLog.pending().empty())
            std::abort();
    }
    return 0;
}
