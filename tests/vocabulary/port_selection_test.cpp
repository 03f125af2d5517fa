/*
 * Checks how choices in the window's two lists reach the serial port, without real hardware. A
 * test acts on the headless window, the attached selection passes the choice to the port, and the
 * port's trace appends a text such as "CommPort=3" to the shared record, which is compared whole,
 * so order and repeats count. The memory device keeps its own list of opens, which shows the
 * values a reopen really used. The lists have to be filled before an entry can be chosen, and the
 * record is cleared before the step under test.
 */
#include "device/memory_backend.h"
#include "device/mscomm.h"
#include "vocabulary/headless_window.h"
#include "vocabulary/port_selection.h"

#include <gtest/gtest.h>

namespace {

using window::ListId;
using Writes = std::vector<std::string>;

// Port selection over a headless window and a memory device, with every port write recorded.
struct PortSelectionFixture : ::testing::Test {
    window::HeadlessWindow window;
    // Not owned: the port takes over the backend, and this pointer reaches the same object for as
    // long as the port keeps it.
    device::MemoryBackend* device = nullptr;
    std::unique_ptr<device::MSComm> port;
    // Declared after the window and the port it is built on, so that it is destroyed before them.
    std::unique_ptr<window::PortSelection> selection;
    Writes writes;

    PortSelectionFixture() {
        auto backend = std::make_unique<device::MemoryBackend>();
        device = backend.get();
        port = std::make_unique<device::MSComm>(std::move(backend));
        // Set before the selection exists, so a write made while constructing or attaching it
        // would be recorded too and fail the first test, which expects exactly four.
        port->setTrace([this](const std::string& w) { writes.push_back(w); });
        selection = std::make_unique<window::PortSelection>(window, *port);
        selection->attach();
    }
    // Drops the four writes of the initial fill, leaving a test with only those it causes itself.
    void fill() {
        selection->fillAndApply();
        writes.clear();
    }
};

TEST_F(PortSelectionFixture, FillAndApplyWritesPort3TwiceThenTheFirstSettingsTwice) {
    selection->fillAndApply();

    EXPECT_EQ(writes, (Writes{"CommPort=3", "CommPort=3", "Settings=115200,N,8,1",
                              "Settings=115200,N,8,1"}));
    // Applying the first entries must leave the port closed; the device's list proves that no open
    // was even tried and undone.
    EXPECT_FALSE(port->portOpen());
    EXPECT_TRUE(device->opens().empty());
}

TEST_F(PortSelectionFixture, FillAndApplyFillsBothListsInOrderAndChoosesEntry0) {
    selection->fillAndApply();

    std::vector<std::string> ports;
    for (int i = 0; i < window.listCount(ListId::Combo1); ++i)
        ports.push_back(window.listItem(ListId::Combo1, i));
    // Port 3 leads the list and comes again in its numeric place, 17 entries in all. From index 1
    // on, the index equals the port number: index 16 is port 16.
    std::vector<std::string> expectedPorts = {"3"};
    for (int n = 1; n <= 16; ++n)
        expectedPorts.push_back(std::to_string(n));
    EXPECT_EQ(ports, expectedPorts);

    std::vector<std::string> settings;
    for (int i = 0; i < window.listCount(ListId::Combo2); ++i)
        settings.push_back(window.listItem(ListId::Combo2, i));
    EXPECT_EQ(settings, (std::vector<std::string>{"115200,N,8,1", "57600,N,8,1", "19200,N,8,1",
                                                  "9600,N,8,1", "4800,N,8,1"}));
    EXPECT_EQ(window.listIndex(ListId::Combo1), 0);
    EXPECT_EQ(window.listIndex(ListId::Combo2), 0);
    EXPECT_EQ(window.listText(ListId::Combo1), "3");
    EXPECT_EQ(window.listText(ListId::Combo2), "115200,N,8,1");
}

struct ChoiceCase {
    const char* name;
    ListId list;
    int index;
    // Both the state before the choice and the state expected after it.
    bool portOpen;
    Writes expected;
};

void PrintTo(const ChoiceCase& c, std::ostream* os) {
    *os << c.name;
}

class PortChoice : public PortSelectionFixture, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(PortChoice, WritesTheChosenValueAndKeepsThePortAsItWas) {
    const ChoiceCase& c = GetParam();
    fill();
    if (c.portOpen) {
        port->setPortOpen(true);
        // Opening the port is traced as well, so it is cleared away here.
        writes.clear();
    }

    window.setListIndex(c.list, c.index);

    EXPECT_EQ(writes, c.expected);
    EXPECT_EQ(port->portOpen(), c.portOpen);
    if (c.portOpen) {
        // One open by the test and one by the selection's reopen. The last must carry the new
        // values, which shows they were written before the port opened again.
        ASSERT_EQ(device->opens().size(), 2u);
        EXPECT_EQ(device->opens().back().commPort, port->commPort());
        EXPECT_EQ(device->opens().back().settings, port->settings());
    }
}

INSTANTIATE_TEST_SUITE_P(
    PortSelection, PortChoice,
    ::testing::Values(
        ChoiceCase{"Port3AtIndex3WhileClosed", ListId::Combo1, 3, false, {"CommPort=3"}},
        ChoiceCase{"Port16WhileClosed", ListId::Combo1, 16, false, {"CommPort=16"}},
        ChoiceCase{"Port1WhileClosed", ListId::Combo1, 1, false, {"CommPort=1"}},
        ChoiceCase{"Settings4800WhileClosed", ListId::Combo2, 4, false, {"Settings=4800,N,8,1"}},
        ChoiceCase{"Port16WhileOpen",
                   ListId::Combo1,
                   16,
                   true,
                   {"PortOpen=false", "CommPort=16", "PortOpen=true"}},
        ChoiceCase{"Settings9600WhileOpen",
                   ListId::Combo2,
                   3,
                   true,
                   {"PortOpen=false", "Settings=9600,N,8,1", "PortOpen=true"}},
        ChoiceCase{"SameEntryAgainStillWrites", ListId::Combo1, 0, false, {"CommPort=3"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortSelectionFixture, TypedTextIsNeverApplied) {
    fill();
    // Index 5 is port 5, and index 2 of the settings is 19200; both must survive the typing below.
    window.setListIndex(ListId::Combo1, 5);
    window.setListIndex(ListId::Combo2, 2);
    writes.clear();

    window.typeListText(ListId::Combo1, "7");
    window.typeListText(ListId::Combo2, "9600,N,8,1");

    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(port->commPort(), 5);
    EXPECT_EQ(port->settings(), "19200,N,8,1");
    EXPECT_EQ(window.listText(ListId::Combo1), "7");
}

// The port number of a list text is the number it begins with, 0 when it begins with none. Only
// the list's own entries reach this through the window; the table drives the handler directly.
TEST_F(PortSelectionFixture, PortNumberIsTheNumberTheTextBeginsWith) {
    // Leading blanks are skipped and reading stops at the first character that is no digit, so
    // "4,5" gives 4. A text without a number still causes a write, of port 0.
    const std::vector<std::pair<std::string, int>> cases = {
        {"16", 16}, {"3", 3}, {"12abc", 12}, {" 7", 7}, {"abc", 0}, {"", 0}, {"4,5", 4}};
    fill();
    for (const auto& [text, number] : cases) {
        window.typeListText(ListId::Combo1, text);
        writes.clear();
        selection->Combo1_Click();
        EXPECT_EQ(writes, Writes{"CommPort=" + std::to_string(number)}) << '"' << text << '"';
    }
}

TEST_F(PortSelectionFixture, AReopenThatFailsIsNotTrapped) {
    fill();
    port->setPortOpen(true);
    device->refuseNextOpen("device gone");

    // The error passes through the window's call to the caller. By then the port has been closed
    // and given number 9, and neither is rolled back.
    EXPECT_THROW(window.setListIndex(ListId::Combo1, 9), device::PortError);
    EXPECT_FALSE(port->portOpen());
    EXPECT_EQ(port->commPort(), 9);
}

} // namespace
