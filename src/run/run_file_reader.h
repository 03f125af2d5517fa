#pragma once

#include "numbers/kinds.h"
#include "run/file_descriptor.h"
#include "run/item.h"
#include "run/run_file_error.h"

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace run {

// The items of a run-log record, in their order, as messages name them.
inline constexpr const char* kRunLogItems[] = {"run time", "voltage", "current", "speed"};

// Reads a run file (the run log Temp.dat or the run report save.csv) from its start, in one of
// two ways that can be mixed:
//   - item by item, as the export reads the run log back (readNumber(), atEnd()): the reader
//     counts items, not lines, so a record is four items wherever the line ends fall;
//   - line by line (readLine()), for readers of a whole report: its texts, numbers and the
//     empty line before the footer as they stand.
// Numbers are read with "." as the point whatever the user's regional settings, "0.5" and ".5"
// alike. Every failure is a RunFileError whose message names the file and the line. Only a
// regular file is opened (a FIFO or a device is refused, never waited on or read without end),
// and an item longer than 64 KiB or a line of more than 64 items is an error: no run file holds
// one, and reading stops there instead of holding all of it.
//
// Run file 12, the run log reader, is one of these (RunFiles); any other part of the program may
// make its own on any run file:
//     RunFileReader report("/data/save.csv");
//     for (std::vector<Item> items; report.readLine(items);) ...
// A text already in memory is read the same way (openText()): the live view of a run log still
// being written takes its records one complete line at a time.
class RunFileReader {
public:
    // `role` names the reader in messages, for example "run log reader (file 12)".
    explicit RunFileReader(std::string role = "run file reader");
    // Opens `path` at once (see open()).
    explicit RunFileReader(const std::string& path, std::string role);
    RunFileReader(RunFileReader&&) noexcept = default;
    RunFileReader& operator=(RunFileReader&&) noexcept = default;

    const std::string& role() const { return m_role; }

    // Opens an existing file for reading from its start. Throws RunFileError when this reader is
    // already open (naming the file it is open on) or the file cannot be opened.
    void open(const std::string& path);
    // Takes `text` as the whole of a run file named `name` (for messages), closing what was open:
    // every read below then reads it as it would read that file. The reader's buffer is kept
    // from one text to the next, so a caller that reads many short texts makes one reader for
    // them all.
    void openText(std::string_view text, std::string_view name);
    bool isOpen() const { return m_fd.isOpen() || m_text.on; }
    // The open file's path (a text's name); empty when closed.
    const std::string& path() const { return m_path; }
    // Closes the file and gives its buffer back: a run file is read once per export.
    void close() noexcept;

    // True when no text is left at all (blanks and line ends count as text).
    bool atEnd();
    // The next item read as a number: blanks and line ends before it are skipped, its
    // characters up to the next comma or line end are taken, blanks after them dropped, and the
    // comma or line end (CR LF as one) is consumed with it, so that the end of the file is
    // reached right after the last item of the last line. Throws InputPastEndError when only
    // blanks and line ends are left, RunFileError for an item that is no number or one beyond a
    // double's range.
    numbers::Real readNumber();
    // The items of the next line into `items` (emptied first): a text for every item between
    // double quotes (a doubled double quote inside is one), a double for every other item, none
    // for a line that is empty or blank. False, with `items` empty, when no text is left.
    // Throws RunFileError for an item that is neither, naming it by its place and, where `names`
    // has one for that place, by its name: "<path> (line 2): item 2 (voltage) "abc" is not a
    // number".
    // A last line that the file ends inside, with no line end after the fault, is not an error:
    // it is a line still being written (the run log of a run in progress) and comes back with
    // lineComplete() false and the items read before the fault.
    bool readLine(std::vector<Item>& items, std::span<const char* const> names = {});
    // Whether the line readLine() read last ended with a line end: false when the file ended
    // inside it, as the last record of a run log still being written can.
    bool lineComplete() const { return m_lineComplete; }
    // Whether that incomplete line ended in an item that does not read (a half-written one), so
    // that its items stop before it; false for a complete line and for one ending in blanks or
    // in items that read.
    bool lineCutOff() const { return m_lineCutOff; }

    // Item `index` of `items`, the line readLine() read last, as a number. Throws RunFileError
    // (errorAt()) for a text, naming the item as readLine() names one: "<path> (line 3): item 2
    // (voltage) "abc" is a text, not a number".
    double numberItem(const std::vector<Item>& items, std::size_t index,
                      std::span<const char* const> names = {}) const;
    // `items`, the line readLine() read last, as a run-log record: four numbers, the
    // kRunLogItems. Throws RunFileError (errorAt()) for a line of any other items: "<path>
    // (line 3): 3 items; a record has 4 (run time, voltage, current, speed)".
    std::array<double, 4> record(const std::vector<Item>& items) const;

    // The line (from 1) of the item or line read last, for a caller's own errors about it.
    long line() const { return m_itemLine; }
    // "<path> (line <line()>): <reason>", as every error of the reader reads; its cause() is
    // `reason` alone.
    RunFileError errorAt(const std::string& reason) const;

private:
    // Throws RunFileError naming `operation` when the reader is not open.
    void requireOpen(const char* operation) const {
        if (!isOpen())
            notOpen(operation);
    }
    [[noreturn]] void notOpen(const char* operation) const;
    // Sets the reading state for a file or text just opened at its start.
    void startReading();
    // "item <place + 1>", and " (<name>)" where `names` has one for that place.
    static std::string itemName(std::size_t place, std::span<const char* const> names);
    // Makes at least one unread byte available unless the file is at its end.
    bool fill();
    // fill() once every byte read so far has been taken: the next piece of the file.
    bool readPiece();
    // Skips blanks, and line ends too when `overLineEnds`; the next byte, or -1 at the end.
    int skip(bool overLineEnds);
    // The one item scanner: the characters from the current byte up to the next comma, line end
    // or the end of the file, blanks after them dropped; what ended the item is consumed and
    // kept in m_itemEnd. The view lies in the reader's buffer and is good until the next read.
    std::string_view scanItem();
    // A number item that ends in this piece of the file right after its digits (nearly every
    // item of a run file), read straight from the buffer with what ended it; false, nothing
    // taken, for any other, which goes through scanItem().
    bool takeQuickNumber(double& value);
    // A text item from its opening double quote to the comma or line end after its closing one:
    // that comma or line end, -1 at the end of the file, or kCutOff for a text the file ends in.
    int scanText(std::string& text);
    static constexpr int kCutOff = -2;
    // A line readLine() cannot take as items: `error` is thrown unless the line is the file's
    // last and has no line end after the fault (`lineEndSeen`: one was met already, inside a
    // text), which makes it a line still being written. The rest of the line is consumed.
    void cutOffOrThrow(const RunFileError& error, bool lineEndSeen);
    // The error of an item past the longest a run file holds, at the item read now.
    RunFileError itemTooLong() const;
    // Consumes the comma or line end `end` at the current byte.
    void takeEnd(char end);
    // Consumes the LF of a CR LF whose CR ended the last item or line.
    void finishLineEnd();

    std::string m_role;
    FileDescriptor m_fd;
    std::string m_path;
    // The current piece of the file, the read position in it, and whether the file has nothing
    // beyond it.
    std::vector<char> m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_len = 0;
    bool m_endOfFile = false;
    // A CR ended the last item: an LF right after it belongs to the same line end.
    bool m_afterCarriageReturn = false;
    // The line of the next byte, and that of the item or line read last.
    long m_line = 1;
    long m_itemLine = 1;
    bool m_lineComplete = false;
    bool m_lineCutOff = false;
    // What ended the item scanned last: ',', '\r', '\n', or -1 for the end of the file.
    int m_itemEnd = -1;
    // An item's characters gathered across pieces of the file.
    std::string m_gathered;
    // Whether the reader is open on a text (openText()) rather than a file: the buffer holds all
    // of it. A moved-from reader is closed.
    struct TextFlag {
        bool on = false;
        TextFlag() = default;
        TextFlag(TextFlag&& other) noexcept : on(std::exchange(other.on, false)) {}
        TextFlag& operator=(TextFlag&& other) noexcept {
            on = std::exchange(other.on, false);
            return *this;
        }
        TextFlag(const TextFlag&) = delete;
        TextFlag& operator=(const TextFlag&) = delete;
        ~TextFlag() = default;
    } m_text;
};

} // namespace run
