/*
 * Fills the two lists and passes each choice on to the port. A click reaches Combo1_Click() or
 * Combo2_Click() through the handler that attach() installs, and applyChoice() wraps the write in
 * a close and reopen if the port is open.
 */
#include "vocabulary/port_selection.h"

#include <array>
#include <cctype>
#include <climits>
#include <string>

namespace window {

namespace {

constexpr std::array<const char*, 5> kSettingsEntries = {"115200,N,8,1", "57600,N,8,1",
                                                         "19200,N,8,1", "9600,N,8,1", "4800,N,8,1"};

// A list choice made while the port is open: the port is closed, set and opened again.
template <typename Set> void applyChoice(Port& port, Set set) {
    if (!port.portOpen()) {
        set();
        return;
    }
    port.setPortOpen(false);
    set();
    port.setPortOpen(true);
}

} // namespace

// Only the list's own entries reach this in practice, since a typed text is never applied.
int portNumberOf(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Capping after each digit keeps the next multiplication far inside long long, however
        // many digits follow, and the negated cap still fits an int. " 12x" gives 12, "COM3" gives
        // 0.
        value = value * 10 + (text[i] - '0');
        if (value > INT_MAX)
            value = INT_MAX;
        ++i;
    }
    return static_cast<int>(negative ? -value : value);
}

PortSelection::PortSelection(Window& window, Port& port) : m_window(window), m_port(port) {}

void PortSelection::attach() {
    // The handler captures this, so the object must outlive any click the window raises.
    m_window.setListClickHandler([this](ListId list) {
        if (list == ListId::Combo1)
            Combo1_Click();
        else
            Combo2_Click();
    });
}

void PortSelection::fillAndApply() {
    // "3" goes in ahead of 1 to 16 and so appears twice: 3, 1, 2, 3 and on to 16. Entry 0 is
    // therefore port 3.
    m_window.listInsert(ListId::Combo1, "3", 0);
    for (int n = 1; n <= 16; ++n)
        m_window.listInsert(ListId::Combo1, std::to_string(n), -1);
    m_window.setListIndex(ListId::Combo1, 0);
    // Needed when no click handler is installed yet; after attach(), setListIndex() has already
    // applied the same number.
    m_port.setCommPort(portNumberOf(m_window.listText(ListId::Combo1)));

    for (int i = 0; i < static_cast<int>(kSettingsEntries.size()); ++i)
        m_window.listInsert(ListId::Combo2, kSettingsEntries[static_cast<std::size_t>(i)], i);
    m_window.setListIndex(ListId::Combo2, 0);
    m_port.setSettings(m_window.listText(ListId::Combo2));
}

void PortSelection::Combo1_Click() {
    const int number = portNumberOf(m_window.listText(ListId::Combo1));
    applyChoice(m_port, [&] { m_port.setCommPort(number); });
}

void PortSelection::Combo2_Click() {
    const std::string settings = m_window.listText(ListId::Combo2);
    applyChoice(m_port, [&] { m_port.setSettings(settings); });
}

} // namespace window
