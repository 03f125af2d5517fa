/*
 * Holds the window's fields, captions and lists in memory, so that what the handlers wrote can be
 * read back. Choosing an entry with setListIndex() copies its text into the list and runs the
 * installed click handler before returning. typeListText() changes the text alone, so a list's
 * text and its chosen index can disagree.
 */
#pragma once

#include "vocabulary/window.h"

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace window {

// The main window without a screen: plain members behind the Window interface. `tx9 replay`
// and the tests drive the same handlers through it that the Qt window drives.
class HeadlessWindow : public Window {
public:
    explicit HeadlessWindow(std::string separator = ".") : m_separator(std::move(separator)) {}

    std::string fieldText(int index) const override { return m_fields.at(checked(index)); }
    void setFieldText(int index, const std::string& text) override {
        m_fields.at(checked(index)) = text;
    }

    std::string command1Caption() const override { return m_command1; }
    void setCommand1Caption(const std::string& caption) override { m_command1 = caption; }
    std::string label2Caption() const override { return m_label2; }
    void setLabel2Caption(const std::string& caption) override { m_label2 = caption; }

    bool listEnabled(ListId list) const override { return lst(list).enabled; }
    void setListEnabled(ListId list, bool enabled) override { lst(list).enabled = enabled; }

    // An index outside 0 to the item count appends, so with three items -1, 3 and 4 all add at the
    // end and none throws. The chosen index is not shifted when an entry goes in before it.
    void listInsert(ListId list, const std::string& text, int index) override {
        auto& items = lst(list).items;
        if (index < 0 || index > static_cast<int>(items.size()))
            items.push_back(text);
        else
            items.insert(items.begin() + index, text);
    }
    int listCount(ListId list) const override { return static_cast<int>(lst(list).items.size()); }
    std::string listItem(ListId list, int index) const override {
        return lst(list).items.at(static_cast<std::size_t>(index));
    }
    std::string listText(ListId list) const override { return lst(list).text; }
    void setListIndex(ListId list, int index) override {
        auto& l = lst(list);
        // A bad index throws here, before anything has changed; a negative one becomes a huge
        // size_t and fails the same check. Text and index must be set before the click is raised,
        // because the handler reads listText().
        l.text = l.items.at(static_cast<std::size_t>(index));
        l.current = index;
        raiseListClick(list);
    }
    int listIndex(ListId list) const { return lst(list).current; }
    // What typing into the list's edit field does: changes its text, applies nothing.
    void typeListText(ListId list, const std::string& text) { lst(list).text = text; }

    std::string decimalSeparator() const override { return m_separator; }

private:
    struct List {
        std::vector<std::string> items;
        std::string text;
        // -1 until a first entry is chosen.
        int current = -1;
        bool enabled = true;
    };

    static std::size_t checked(int index) {
        if (index < 0 || index >= kFieldCount)
            throw std::out_of_range("no field " + std::to_string(index));
        return static_cast<std::size_t>(index);
    }
    List& lst(ListId id) { return id == ListId::Combo1 ? m_combo1 : m_combo2; }
    const List& lst(ListId id) const { return id == ListId::Combo1 ? m_combo1 : m_combo2; }

    std::string m_separator;
    // Fields start as empty strings, not as the single space of kBlankField.
    std::array<std::string, kFieldCount> m_fields{};
    std::string m_command1 = kCaptionStart;
    std::string m_label2 = kStatusReady;
    List m_combo1;
    List m_combo2;
};

} // namespace window
