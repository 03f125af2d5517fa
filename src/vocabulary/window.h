#pragma once

#include <functional>
#include <string>

// The main window's vocabulary, below every layer that uses it: the Window interface the
// handlers see, the numbers of its fields, the captions of its run state, and what the window
// shows once a run is over. Depends on nothing.
namespace window {

// The two selection lists of the main window: Combo1 (port number), Combo2 (line settings).
enum class ListId { Combo1, Combo2 };

// Text1(index): the nine fields. 0 to 3 show each taken measurement, 4 to 8 the controller's
// settings (and what the operator typed over them).
inline constexpr int kFieldRunTime = 0;  // run time, s
inline constexpr int kFieldVoltage = 1;  // output voltage, V
inline constexpr int kFieldCurrent = 2;  // output current, A
inline constexpr int kFieldRpm = 3;      // speed, RPM
inline constexpr int kFieldRadius = 4;   // flywheel radius, mm
inline constexpr int kFieldWeight = 5;   // flywheel weight, g
inline constexpr int kFieldNeutral = 6;  // speed controller neutral timing, copied as text
inline constexpr int kFieldFull = 7;     // speed controller full throttle timing, copied as text
inline constexpr int kFieldInterval = 8; // sample interval, ms
inline constexpr int kFieldCount = 9;

// Command1's caption is the run state: "Start" when a click starts a run, "Stop" while one runs.
inline constexpr const char* kCaptionStart = "Start";
inline constexpr const char* kCaptionStop = "Stop";
// Label2, the status text.
inline constexpr const char* kStatusReady = "Now Ready";
inline constexpr const char* kStatusRunning = "Now Running";
inline constexpr const char* kStatusError = "Error!";
// What a blanked field holds: one space.
inline constexpr const char* kBlankField = " ";

// What the handlers see of the main window LumoDynoData: the nine fields Text1(0) to Text1(8),
// the caption of Command1 (the run state), the caption of Label2 (the status text), the two
// lists, and the window-level doubles Runtime and Last_runtime.
//
// The receive handler, run control, port selection and the export all work against this
// interface; the Qt window implements it over real widgets, HeadlessWindow over plain members.
// A field's text is the single source of truth: what the user types is what the handlers read.
class Window {
public:
    static constexpr int kFieldCount = window::kFieldCount;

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

// Whether the fields keep what they show when a run is over.
enum class FieldsAfterRun { Keep, Blank };

// What the window shows once a run is over, however it ended (Stop, run control's error path,
// the receive handler's error path): Combo2 and Combo1 enabled, Command1 back to "Start", Label2
// the status; with FieldsAfterRun::Blank every field blanked too.
void showRunOver(Window& window, const std::string& status, FieldsAfterRun fields);

// What the window shows while a run is going: both lists disabled (Combo2 first), Command1
// "Stop", Label2 "Now Running".
void showRunning(Window& window);

} // namespace window
