/*
 * Drives MSComm over an in-memory backend and checks its buffer, events, open and close rules, and
 * trace. Each test starts with a closed port whose callbacks record into the fixture. Bytes handed
 * to the backend reach the port and its receive event within the same call, so results can be
 * checked at once without waiting.
 */
#include "device/memory_backend.h"
#include "device/mscomm.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using device::MemoryBackend;
using device::MSComm;
using device::PortError;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The port owns the backend; the fixture keeps a plain pointer to it, valid as long as the port
// lives, to play the device's side.
struct Port : ::testing::Test {
    Port() {
        auto owned = std::make_unique<MemoryBackend>();
        // The pointer must be taken before ownership moves into the port, since the unique_ptr is
        // null afterwards.
        device = owned.get();
        port = std::make_unique<MSComm>(std::move(owned));
        port->setTrace([this](const std::string& write) { writes.push_back(write); });
        port->setOnComm([this] { ++events; });
        port->setOnDeviceLost([this](const std::string& reason) { losses.push_back(reason); });
    }
    MemoryBackend* device = nullptr;
    std::unique_ptr<MSComm> port;
    std::vector<std::string> writes;
    std::vector<std::string> losses;
    int events = 0;
};

} // namespace

// One delivery raises one event, however many bytes it holds. Asking for 50 bytes when three wait
// returns those three, and reading an empty buffer returns nothing instead of failing.
TEST_F(Port, InputTakesUpToInputLenBytesInOrderZeroBytesIncluded) {
    port->setPortOpen(true);
    device->deliver(Bytes{0x00, 0xD9, 0x00, 0x0D, 0x0A, 0xFF});
    EXPECT_EQ(port->inBufferCount(), 6);
    EXPECT_EQ(port->commEvent(), MSComm::comEvReceive);
    EXPECT_EQ(events, 1);

    port->setInputLen(1);
    EXPECT_EQ(port->input(), Bytes{0x00});
    port->setInputLen(2);
    EXPECT_EQ(port->input(), (Bytes{0xD9, 0x00}));
    port->setInputLen(50);
    EXPECT_EQ(port->input(), (Bytes{0x0D, 0x0A, 0xFF}));
    EXPECT_EQ(port->inBufferCount(), 0);
    EXPECT_EQ(port->input(), Bytes{});
}

TEST_F(Port, InputLenZeroTakesEverythingWaiting) {
    port->setPortOpen(true);
    device->deliver(Bytes{1, 2, 3});
    device->deliver(Bytes{4});
    EXPECT_EQ(events, 2);
    port->setInputLen(0);
    EXPECT_EQ(port->input(), (Bytes{1, 2, 3, 4}));
}

TEST_F(Port, PutBackReturnsAByteToTheFrontOfTheBuffer) {
    port->setPortOpen(true);
    device->deliver(Bytes{0xD9, 7, 8});
    port->setInputLen(1);
    Bytes first = port->input();
    port->putBack(first[0]);
    EXPECT_EQ(port->inBufferCount(), 3);
    port->setInputLen(0);
    EXPECT_EQ(port->input(), (Bytes{0xD9, 7, 8}));
}

TEST_F(Port, InBufferCountZeroDiscardsWaitingBytes) {
    port->setPortOpen(true);
    device->deliver(Bytes{1, 2, 3});
    port->setInBufferCount(0);
    EXPECT_EQ(port->inBufferCount(), 0);
}

// Opening an open port and closing a closed one are errors too, not silent no-ops.
TEST_F(Port, OperationsOnAClosedPortFail) {
    EXPECT_THROW(port->input(), PortError);
    EXPECT_THROW(port->setInBufferCount(0), PortError);
    EXPECT_THROW(port->setPortOpen(false), PortError);
    port->setPortOpen(true);
    EXPECT_THROW(port->setPortOpen(true), PortError);
}

TEST_F(Port, BytesArrivingWhileClosedAreGone) {
    device->deliver(Bytes{1, 2, 3});
    EXPECT_EQ(events, 0);
    port->setPortOpen(true);
    EXPECT_EQ(port->inBufferCount(), 0);
}

// Port number and settings are taken at the moment of opening, so the change to port 3 shows up in
// the second open only. The two unread bytes of the first session must not survive into it.
TEST_F(Port, OpensWithTheCurrentPortAndSettingsAndEmptiesTheBuffer) {
    port->setCommPort(5);
    port->setSettings("4800,N,8,1");
    port->setPortOpen(true);
    device->deliver(Bytes{1, 2});
    port->setPortOpen(false);
    port->setCommPort(3);
    port->setPortOpen(true);
    EXPECT_EQ(port->inBufferCount(), 0);
    ASSERT_EQ(device->opens().size(), 2u);
    EXPECT_EQ(device->opens()[0].commPort, 5);
    EXPECT_EQ(device->opens()[0].settings, "4800,N,8,1");
    EXPECT_EQ(device->opens()[1].commPort, 3);
    EXPECT_EQ(device->closeCount(), 1);
}

// The refusal applies to one open only, so the second attempt shows that the failure left the port
// usable.
TEST_F(Port, ARefusedOpenLeavesThePortClosedAndNamesTheReason) {
    port->setCommPort(7);
    device->refuseNextOpen("No such file or directory");
    try {
        port->setPortOpen(true);
        FAIL() << "open did not fail";
    } catch (const PortError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos)
            << e.what();
    }
    EXPECT_FALSE(port->portOpen());
    port->setPortOpen(true);
    EXPECT_TRUE(port->portOpen());
}

// Installing the callbacks in the fixture is not traced: the list begins with CommPort.
TEST_F(Port, TraceReportsEveryWriteInOrder) {
    port->setCommPort(3);
    port->setSettings("115200,N,8,1");
    port->setPortOpen(true);
    port->setInBufferCount(0);
    port->setPortOpen(false);
    EXPECT_EQ(writes,
              (std::vector<std::string>{"CommPort=3", "Settings=115200,N,8,1", "PortOpen=true",
                                        "InBufferCount=0", "PortOpen=false"}));
}

// The second loss finds the port already closed, so it neither closes the device again nor
// reports. Opening again makes the next loss count.
TEST_F(Port, ALostDeviceClosesThePortAndIsReportedOnceUntilTheNextOpen) {
    port->setPortOpen(true);
    device->loseDevice("unplugged");
    device->loseDevice("unplugged again");
    EXPECT_FALSE(port->portOpen());
    EXPECT_EQ(device->closeCount(), 1);
    EXPECT_EQ(losses, std::vector<std::string>{"unplugged"});

    port->setPortOpen(true);
    device->loseDevice("second run");
    EXPECT_EQ(losses, (std::vector<std::string>{"unplugged", "second run"}));
}

TEST_F(Port, ReceiveEventIsNotReenteredButBytesArrivingDuringItGetAnEventOfTheirOwn) {
    port->setPortOpen(true);
    int depth = 0;
    int maxDepth = 0;
    std::vector<int> seen;
    // Replaces the fixture's counting handler. It reads nothing, so the bytes pile up: the first
    // event sees 2, the byte delivered inside it waits for that event to end, and the second event
    // sees 3.
    port->setOnComm([&] {
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        seen.push_back(port->inBufferCount());
        // Delivers only during the first event; otherwise each event would cause another and the
        // test would not end.
        if (seen.size() == 1)
            device->deliver(Bytes{9});
        --depth;
    });
    device->deliver(Bytes{1, 2});
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
}

// Raising an event needs no open port. The start value -1 shows that the handler really ran.
TEST_F(Port, OtherCommEventsRunTheReceiveEventWithTheirKind) {
    int kind = -1;
    port->setOnComm([&] { kind = port->commEvent(); });
    port->raiseCommEvent(3);
    EXPECT_EQ(kind, 3);
}
