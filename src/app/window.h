#pragma once

#include <functional>
#include <string>

namespace app {

// The two selection lists of the main window: Combo1 (port number), Combo2 (line settings).
enum class ListId { Combo1, Combo2 };

// What the handlers see of the main window LumoDynoData: the nine fields Text1(0) to Text1(8),
// the caption of Command1 (the run state), the caption of Label2 (the status text), the two
// lists, and the window-level doubles Runtime and Last_runtime.
//
// The receive handler, run control, port selection and the export all work against this
// interface; the Qt window implements it over real widgets, HeadlessWindow over plain members.
// A field's text is the single source of truth: what the user types is what the handlers read.
class Window {
public:
    static constexpr int kFieldCount = 9;

    virtual ~Window() = default;

    // Text1(index), index 0 to 8.
    virtual std::string fieldText(int index) const = 0;
    virtual void setFieldText(int index, const std::string& text) = 0;

    virtual std::string command1Caption() const = 0;
    virtual void setCommand1Caption(const std::string& caption) = 0;

    virtual std::string label2Caption() const = 0;
    virtual void setLabel2Caption(const std::string& caption) = 0;

    virtual bool listEnabled(ListId list) const = 0;
    virtual void setListEnabled(ListId list, bool enabled) = 0;

    // List operations of port selection. index -1 appends. Entries are kept in the order added.
    virtual void listInsert(ListId list, const std::string& text, int index) = 0;
    virtual int listCount(ListId list) const = 0;
    virtual std::string listItem(ListId list, int index) const = 0;
    // The list's text: the chosen entry's text, or what the user typed into its edit field.
    virtual std::string listText(ListId list) const = 0;
    // Makes entry index the chosen one and raises the list's Click.
    virtual void setListIndex(ListId list, int index) = 0;

    // The user's decimal separator, for field text.
    virtual std::string decimalSeparator() const = 0;

    // The Click of a list: run when an entry becomes the chosen one, by the user or by
    // setListIndex. Port selection installs it.
    void setListClickHandler(std::function<void(ListId)> handler) {
        m_listClick = std::move(handler);
    }

    // Window-level values, seconds.
    double Runtime = 0.0;
    double Last_runtime = 0.0;

protected:
    void raiseListClick(ListId list) {
        if (m_listClick)
            m_listClick(list);
    }

private:
    std::function<void(ListId)> m_listClick;
};

} // namespace app
