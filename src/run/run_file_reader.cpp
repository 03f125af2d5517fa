/*
 * Turns the bytes of a run file, or of a text in memory, into numbers and lines of items. Bytes
 * come through one buffer: fill() tells whether an unread one is left and fetches the next piece
 * when the current one is used up, while the scanning methods move m_pos through it. readNumber()
 * and readLine() are built on these and share m_line, the line of the next byte, and m_itemLine,
 * the line that errors name. open() or openText() has to come before a read. A new piece
 * overwrites the buffer, so an item that crosses pieces is copied to m_gathered.
 */
#include "run/run_file_reader.h"
#include "numbers/quoted.h"

#include "numbers/number_error.h"
#include "numbers/number_text.h"
#include "run/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace run {

namespace {

// A run file is read in pieces of this size.
constexpr std::size_t kPiece = 256 * 1024;
// No item or line of a run file comes near these: a record is some 30 bytes of four items, a
// report row eight items, and the longest item a settings field's text. Past them a file is no
// run file, and reading it stops there instead of holding all of it.
constexpr std::size_t kMaxItemBytes = 64 * 1024;
constexpr std::size_t kMaxLineItems = 64;

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}
bool isItemEnd(char c) {
    return c == ',' || isLineEnd(c);
}

} // namespace

RunFileReader::RunFileReader(std::string role) : m_role(std::move(role)) {}

RunFileReader::RunFileReader(const std::string& path, std::string role) : m_role(std::move(role)) {
    open(path);
}

void RunFileReader::open(const std::string& path) {
    if (isOpen())
        throw RunFileError("cannot open " + path + ": the " + m_role + " is already open on " +
                           m_path);
    // Opened into a local first, so that a failed open leaves the reader closed and its members
    // untouched.
    FileDescriptor fd;
    try {
        fd = openRegularFile(path);
    } catch (const FileReadError& e) {
        throw RunFileError("cannot open " + path + " for input: " + e.cause(), e.cause());
    }
    m_fd = std::move(fd);
    m_path = path;
    // An empty piece makes the first fill() read from the file.
    m_len = 0;
    m_endOfFile = false;
    startReading();
}

void RunFileReader::openText(std::string_view text, std::string_view name) {
    m_fd.close();
    m_text.on = true;
    m_path.assign(name);
    m_buffer.assign(text.begin(), text.end());
    m_len = text.size();
    // With the end already marked, fill() stops after the buffered text and readPiece() does not
    // read from the closed descriptor.
    m_endOfFile = true;
    startReading();
}

void RunFileReader::startReading() {
    m_pos = 0;
    m_afterCarriageReturn = false;
    m_line = 1;
    m_itemLine = 1;
    m_lineComplete = false;
    m_lineCutOff = false;
}

void RunFileReader::close() noexcept {
    m_fd.close();
    m_text.on = false;
    m_path.clear();
    m_buffer = {};
    m_len = 0;
    m_pos = 0;
    m_gathered = {};
}

RunFileError RunFileReader::errorAt(const std::string& reason) const {
    return RunFileError(m_path + " (line " + std::to_string(m_itemLine) + "): " + reason, reason);
}

std::string RunFileReader::itemName(std::size_t place, std::span<const char* const> names) {
    std::string name = "item " + std::to_string(place + 1);
    if (place < names.size())
        name.append(" (").append(names[place]).append(")");
    return name;
}

// Relies on readLine() storing its numbers as Real. An index past the end of `items` makes at()
// throw std::out_of_range, not a RunFileError.
double RunFileReader::numberItem(const std::vector<Item>& items, std::size_t index,
                                 std::span<const char* const> names) const {
    const Item& item = items.at(index);
    if (const auto* number = std::get_if<numbers::Number>(&item))
        return std::get<numbers::Real>(number->value()).value();
    throw errorAt(itemName(index, names) + " " + numbers::quoted(std::get<std::string>(item)) +
                  " is a text, not a number");
}

std::array<double, 4> RunFileReader::record(const std::vector<Item>& items) const {
    std::array<double, 4> values{};
    // Checked before any item is converted, so that a short line is reported by its count and the
    // indexes below stay in range.
    if (items.size() != values.size())
        throw errorAt(std::to_string(items.size()) +
                      " items; a record has 4 (run time, voltage, current, speed)");
    for (std::size_t k = 0; k < values.size(); ++k)
        values[k] = numberItem(items, k, kRunLogItems);
    return values;
}

void RunFileReader::notOpen(const char* operation) const {
    throw RunFileError(std::string("cannot ") + operation + ": the " + m_role + " is not open");
}

inline bool RunFileReader::fill() {
    return m_pos < m_len || readPiece();
}

bool RunFileReader::readPiece() {
    if (m_endOfFile)
        return false;
    m_buffer.resize(kPiece);
    // Both are reset before the read, so that old bytes do not count as unread when it throws.
    m_pos = 0;
    m_len = 0;
    for (;;) {
        const ssize_t n = ::read(m_fd.get(), m_buffer.data(), m_buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string cause = std::strerror(errno);
            throw RunFileError("cannot read " + m_path + ": " + cause, cause);
        }
        if (n == 0)
            m_endOfFile = true;
        m_len = static_cast<std::size_t>(n);
        return m_len > 0;
    }
}

// The byte is returned but not consumed, and as an unsigned value: 0xFF comes back as 255 and
// cannot be mistaken for the -1 of the end.
inline int RunFileReader::skip(bool overLineEnds) {
    finishLineEnd();
    while (fill()) {
        const char c = m_buffer[m_pos];
        if (isLineEnd(c) && overLineEnds) {
            // Only the LF is counted here, so that CR LF adds one line and not two.
            if (c == '\n')
                ++m_line;
        } else if (!isBlank(c)) {
            return static_cast<unsigned char>(c);
        }
        ++m_pos;
    }
    return -1;
}

// Put off until the next read because the LF may lie in a piece not yet fetched. takeEnd() counted
// the line at the CR, so the LF is passed over without raising m_line.
inline void RunFileReader::finishLineEnd() {
    if (m_afterCarriageReturn) {
        m_afterCarriageReturn = false;
        if (fill() && m_buffer[m_pos] == '\n')
            ++m_pos;
    }
}

inline void RunFileReader::takeEnd(char end) {
    ++m_pos;
    if (isLineEnd(end)) {
        ++m_line;
        m_afterCarriageReturn = end == '\r';
    }
}

inline std::string_view RunFileReader::scanItem() {
    m_itemLine = m_line;
    const char* begin = m_buffer.data() + m_pos;
    const char* stop = m_buffer.data() + m_len;
    const char* p = begin;
    while (p != stop && !isItemEnd(*p))
        ++p;
    std::string_view text(begin, static_cast<std::size_t>(p - begin));
    if (p == stop) {
        // The item runs on past this piece of the file: gathered until it ends or the file does.
        m_gathered.assign(begin, p);
        // Marks the piece as used up, so that fill() fetches the next one over it; the part copied
        // above would be lost otherwise.
        m_pos = m_len;
        while (p == stop && fill()) {
            // Tested before each append, so an endless item of a file is given up with at most the
            // limit and one piece gathered, 320 KiB.
            if (m_gathered.size() > kMaxItemBytes)
                throw itemTooLong();
            begin = m_buffer.data() + m_pos;
            stop = m_buffer.data() + m_len;
            for (p = begin; p != stop && !isItemEnd(*p);)
                ++p;
            m_gathered.append(begin, p);
            m_pos = static_cast<std::size_t>(p - m_buffer.data());
        }
        text = m_gathered;
    }
    m_itemEnd = -1;
    // p still equals stop only when the input ended inside the item; m_itemEnd then stays -1.
    if (p != stop) {
        m_itemEnd = static_cast<unsigned char>(*p);
        m_pos = static_cast<std::size_t>(p - m_buffer.data());
        takeEnd(*p);
    }
    // Catches an item that lies within one piece or passed the limit with its last part. Blanks
    // after the item count, as they are dropped only below.
    if (text.size() > kMaxItemBytes)
        throw itemTooLong();
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

RunFileError RunFileReader::itemTooLong() const {
    return errorAt("an item longer than " + std::to_string(kMaxItemBytes) +
                   " bytes; no run file holds one");
}

inline bool RunFileReader::takeQuickNumber(double& value) {
    const char* const begin = m_buffer.data() + m_pos;
    const char* const stop = m_buffer.data() + m_len;
    const char* const at = numbers::readPlainFileReal(begin, stop, value);
    // A number touching the end of the piece is refused, since its digits may go on in the next:
    // "12" here and "5," there are 125, which scanItem() puts together. No reader state has
    // changed yet, so scanItem() starts at the same byte.
    if (at == nullptr || at == stop || !isItemEnd(*at))
        return false;
    m_itemLine = m_line;
    m_itemEnd = static_cast<unsigned char>(*at);
    m_pos = static_cast<std::size_t>(at - m_buffer.data());
    takeEnd(*at);
    return true;
}

numbers::Real RunFileReader::readNumber() {
    requireOpen("read a number");
    if (skip(true) < 0)
        throw InputPastEndError("input past end of file: " + m_path + " (line " +
                                std::to_string(m_line) + ")");
    if (double value; takeQuickNumber(value))
        return numbers::Real(value);
    const std::string_view item = scanItem();
    try {
        return numbers::readFileReal(item);
    } catch (const numbers::NumberError& e) {
        // The reading says whether the item is no number at all or one beyond a double's range.
        throw errorAt(e.what());
    }
}

bool RunFileReader::atEnd() {
    requireOpen("test for the end of file");
    finishLineEnd();
    return !fill();
}

// Each round of the loop reads one item and leaves in `end` what ended it: a comma leads to
// another round, a line end or -1 finishes the line, and kCutOff marks a line that the file broke
// off.
bool RunFileReader::readLine(std::vector<Item>& items, std::span<const char* const> names) {
    requireOpen("read a line");
    items.clear();
    // atEnd() also consumes an LF left over from the line before, so a file ending in CR LF gives
    // no extra empty line.
    if (atEnd())
        return false;
    m_itemLine = m_line;
    // Kept because scanning moves m_itemLine when a text spans several lines; line() is to give
    // the start of the line afterwards.
    const long line = m_line;
    int next = skip(false);
    int end = next;
    if (next < 0) {
        // Blanks alone up to the end of the file.
    } else if (isLineEnd(static_cast<char>(next))) {
        takeEnd(static_cast<char>(next));
    } else {
        for (;;) {
            if (next == '"') {
                std::string text;
                end = scanText(text);
                if (end == kCutOff)
                    break;
                items.emplace_back(std::move(text));
            } else if (double value; takeQuickNumber(value)) {
                end = m_itemEnd;
                items.emplace_back(std::in_place_type<numbers::Number>, numbers::Real(value));
            } else {
                const std::string_view item = scanItem();
                end = m_itemEnd;
                try {
                    items.emplace_back(numbers::Number(numbers::readFileReal(item)));
                } catch (const numbers::NumberError& e) {
                    // The reading says whether the item is no number at all or one beyond a
                    // double's range.
                    const std::string reason = itemName(items.size(), names) + " " + e.what();
                    const RunFileError error = errorAt(reason);
                    // scanItem() has consumed the line end already, so the line is complete and
                    // the fault final. After a comma or at the end of the file the rest is
                    // searched first: "1,ab" as the last bytes returns the item 1 with
                    // lineCutOff() true, while the same line with a line end throws.
                    if (end != ',' && end >= 0)
                        throw error;
                    cutOffOrThrow(error, false);
                    end = kCutOff;
                    break;
                }
            }
            if (end != ',')
                break;
            // Reached only after a comma, so a line of 64 items passes and a comma after the 64th
            // is refused.
            if (items.size() >= kMaxLineItems)
                throw errorAt("more than " + std::to_string(kMaxLineItems) +
                              " items on one line; no run file has such a line");
            next = skip(false);
        }
    }
    m_itemLine = line;
    m_lineComplete = end >= 0;
    m_lineCutOff = end == kCutOff;
    return true;
}

// A normal return means that the input ended with no line end found. A line end found here is
// consumed before the throw, so that a later readLine() starts on the next line.
void RunFileReader::cutOffOrThrow(const RunFileError& error, bool lineEndSeen) {
    if (lineEndSeen)
        throw error;
    while (fill()) {
        const char c = m_buffer[m_pos++];
        if (isLineEnd(c)) {
            ++m_line;
            m_afterCarriageReturn = c == '\r';
            throw error;
        }
    }
}

int RunFileReader::scanText(std::string& text) {
    m_itemLine = m_line;
    bool lineEndInText = false;
    ++m_pos;
    for (;;) {
        if (!fill()) {
            cutOffOrThrow(errorAt("a text item without its closing double quote"), lineEndInText);
            return kCutOff;
        }
        const char c = m_buffer[m_pos++];
        if (c == '"') {
            // A quote right after this one makes the pair a single character: "a""b" reads as a"b.
            // fill() comes first because the pair may be split between two pieces.
            if (!fill() || m_buffer[m_pos] != '"')
                break;
            ++m_pos;
        } else if (c == '\n') {
            ++m_line;
            lineEndInText = true;
        } else if (c == '\r') {
            lineEndInText = true;
        }
        // Tested before the character is added, so a text may hold exactly 65536 bytes, a doubled
        // quote counting once.
        if (text.size() >= kMaxItemBytes)
            throw itemTooLong();
        text += c;
    }
    const int next = skip(false);
    // The text is closed and counts as read, so readLine() keeps it: the line is then incomplete
    // but not cut off.
    if (next < 0)
        return -1;
    if (!isItemEnd(static_cast<char>(next))) {
        // Line ends inside the text came before this fault, hence false: only one after it makes
        // the line an error.
        cutOffOrThrow(errorAt("a text item followed by " +
                              numbers::quoted(std::string(1, static_cast<char>(next))) +
                              " instead of a comma or the end of the line"),
                      false);
        return kCutOff;
    }
    takeEnd(static_cast<char>(next));
    return next;
}

} // namespace run
