#include "run/run_files.h"

#include "numbers/number_error.h"
#include "numbers/number_text.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace run {

namespace {

// Lines of the run report are handed to the operating system in pieces of about this size; the
// run log goes at every flush() instead, so that each receive event costs one write.
constexpr std::size_t kOutputChunk = 64 * 1024;
// The run log is read back in chunks of this size.
constexpr std::size_t kInputChunk = 256 * 1024;

std::string reason(int error) {
    return std::strerror(error);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}
bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

void appendText(std::string& line, const std::string& text) {
    line += '"';
    for (char c : text) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void appendItem(std::string& line, const numbers::Number& value) {
    numbers::appendFileText(line, value);
}
void appendItem(std::string& line, const Item& item) {
    if (const auto* text = std::get_if<std::string>(&item))
        appendText(line, *text);
    else
        numbers::appendFileText(line, std::get<numbers::Number>(item));
}

std::string describe(int number) {
    switch (number) {
    case kRunLogWriter:
        return "run log writer (file 10)";
    case kRunReportWriter:
        return "run report writer (file 11)";
    case kRunLogReader:
        return "run log reader (file 12)";
    default:
        return "file " + std::to_string(number);
    }
}

std::size_t slotOf(int number) {
    if (number < kRunLogWriter || number > kRunLogReader)
        throw RunFileError("there is no run file number " + std::to_string(number) +
                           " (the run files are 10, 11 and 12)");
    return static_cast<std::size_t>(number - kRunLogWriter);
}

} // namespace

struct RunFiles::File {
    int fd = -1;
    Mode mode = Mode::Output;
    std::string path;

    // Output: bytes written by the caller and not yet handed to the operating system.
    std::string pending;

    // Input: the current chunk of the file, the read position in it, and whether the file has
    // no bytes beyond the chunk.
    std::vector<char> chunk;
    std::size_t pos = 0;
    std::size_t len = 0;
    bool endOfFile = false;
    long line = 1;

    ~File() {
        if (fd >= 0)
            ::close(fd);
    }

    // Hands every pending byte to the operating system: one write(2) loop that goes on after a
    // partial write or an interrupted call. On failure the bytes not yet written stay pending.
    void writePending() {
        std::size_t done = 0;
        while (done < pending.size()) {
            const ssize_t n = ::write(fd, pending.data() + done, pending.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                const int error = n < 0 ? errno : EIO;
                pending.erase(0, done);
                throw RunFileError("cannot write " + path + ": " + reason(error));
            }
            done += static_cast<std::size_t>(n);
        }
        pending.clear();
    }

    // Makes at least one unread byte available unless the file is at its end.
    bool fill() {
        if (pos < len)
            return true;
        if (endOfFile)
            return false;
        chunk.resize(kInputChunk);
        pos = 0;
        len = 0;
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                throw RunFileError("cannot read " + path + ": " + reason(errno));
            if (n == 0)
                endOfFile = true;
            len = static_cast<std::size_t>(n);
            return len > 0;
        }
    }

    // The next byte, or -1 at the end of the file.
    int peek() { return fill() ? static_cast<unsigned char>(chunk[pos]) : -1; }
};

RunFiles::RunFiles(std::string appDir) : m_appDir(std::move(appDir)) {}

RunFiles::~RunFiles() {
    closeAll();
}

std::string RunFiles::pathOf(const std::string& name) const {
    if (m_appDir.empty() || (!name.empty() && name.front() == '/'))
        return name;
    if (m_appDir.back() == '/')
        return m_appDir + name;
    return m_appDir + '/' + name;
}

void RunFiles::open(int number, const std::string& name, Mode mode) {
    auto& slot = m_files[slotOf(number)];
    const std::string path = pathOf(name);
    if (slot)
        throw RunFileError("cannot open " + path + ": the " + describe(number) +
                           " is already open on " + slot->path);
    auto file = std::make_unique<File>();
    file->mode = mode;
    file->path = path;
    const int flags =
        mode == Mode::Output ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
    do {
        file->fd = ::open(path.c_str(), flags, 0666);
    } while (file->fd < 0 && errno == EINTR);
    if (file->fd < 0)
        throw RunFileError("cannot open " + path +
                           (mode == Mode::Output ? " for output: " : " for input: ") +
                           reason(errno));
    slot = std::move(file);
}

void RunFiles::close(int number) {
    auto& slot = m_files[slotOf(number)];
    if (!slot)
        return;
    std::unique_ptr<File> file = std::move(slot);
    if (file->mode == Mode::Output)
        file->writePending();
    const int fd = file->fd;
    file->fd = -1;
    if (::close(fd) != 0 && file->mode == Mode::Output && errno != EINTR)
        throw RunFileError("cannot close " + file->path + ": " + reason(errno));
}

void RunFiles::closeAll() noexcept {
    for (auto& slot : m_files) {
        if (!slot)
            continue;
        if (slot->mode == Mode::Output) {
            try {
                slot->writePending();
            } catch (const RunFileError&) {
                // The write that failed has been reported already; what cannot be written is lost.
            }
        }
        slot.reset();
    }
}

bool RunFiles::isOpen(int number) const {
    return m_files[slotOf(number)] != nullptr;
}

RunFiles::File& RunFiles::openFile(int number, const char* operation) {
    auto& slot = m_files[slotOf(number)];
    if (!slot)
        throw RunFileError(std::string("cannot ") + operation + ": the " + describe(number) +
                           " is not open");
    return *slot;
}

void RunFiles::writeLine(int number, const std::vector<Item>& items) {
    writeItems(number, items);
}

void RunFiles::writeNumberLine(int number, std::span<const numbers::Number> values) {
    writeItems(number, values);
}

template <typename Items> void RunFiles::writeItems(int number, const Items& items) {
    File& file = openFile(number, "write a line");
    if (file.mode != Mode::Output)
        throw RunFileError("cannot write a line to " + file.path + ": it is open for input");
    std::string& out = file.pending;
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out += ',';
        first = false;
        appendItem(out, item);
    }
    out += "\r\n";
    if (out.size() >= kOutputChunk)
        file.writePending();
}

bool RunFiles::atEnd(int number) {
    File& file = openFile(number, "test for the end of file");
    if (file.mode != Mode::Input)
        throw RunFileError("cannot test " + file.path + " for its end: it is open for output");
    return !file.fill();
}

numbers::Real RunFiles::readNumber(int number) {
    File& file = openFile(number, "read a number");
    if (file.mode != Mode::Input)
        throw RunFileError("cannot read from " + file.path + ": it is open for output");

    // The usual case: the item and what ends it (with the line feed after a carriage return)
    // lie in the current chunk, and are read in one pass over it. Anything else, the end of the
    // chunk reached first included, is left untouched for the general reading below.
    {
        const char* const data = file.chunk.data();
        const char* const stop = data + file.len;
        const char* p = data + file.pos;
        long line = file.line;
        while (p != stop && (isBlank(*p) || isLineEnd(*p))) {
            if (*p == '\n')
                ++line;
            ++p;
        }
        const char* const begin = p;
        while (p != stop && *p != ',' && !isLineEnd(*p))
            ++p;
        if (p != stop && (*p != '\r' || p + 1 != stop)) {
            std::string_view item(begin, static_cast<std::size_t>(p - begin));
            while (!item.empty() && isBlank(item.back()))
                item.remove_suffix(1);
            const char end = *p++;
            file.line = line;
            file.pos = static_cast<std::size_t>(p - data);
            numbers::Real value(0.0);
            try {
                value = numbers::readFileReal(item);
            } catch (const numbers::NumberError& e) {
                throw RunFileError(file.path + " (line " + std::to_string(line) + "): " + e.what());
            }
            if (end == '\r' && *p == '\n')
                ++file.pos;
            if (end == '\r' || end == '\n')
                ++file.line;
            return value;
        }
    }

    for (;;) {
        const int c = file.peek();
        if (c < 0)
            throw InputPastEndError("input past end of file: " + file.path + " (line " +
                                    std::to_string(file.line) + ")");
        if (!isBlank(static_cast<char>(c)) && !isLineEnd(static_cast<char>(c)))
            break;
        if (c == '\n')
            ++file.line;
        ++file.pos;
    }

    const long itemLine = file.line;
    // The item's characters: a view into the chunk when the item ends inside it (the usual case),
    // else gathered across chunks.
    std::string gathered;
    std::string_view item;
    int end = -1;
    while (file.fill()) {
        const char* begin = file.chunk.data() + file.pos;
        const char* stop = file.chunk.data() + file.len;
        const char* p = begin;
        while (p != stop && *p != ',' && !isLineEnd(*p))
            ++p;
        file.pos += static_cast<std::size_t>(p - begin);
        if (p != stop && gathered.empty()) {
            item = std::string_view(begin, static_cast<std::size_t>(p - begin));
        } else {
            gathered.append(begin, p);
            item = gathered;
        }
        if (p != stop) {
            end = static_cast<unsigned char>(*p);
            ++file.pos;
            break;
        }
    }
    while (!item.empty() && isBlank(item.back()))
        item.remove_suffix(1);
    // Read before the next chunk can replace the characters the view looks at.
    std::optional<numbers::Real> value;
    try {
        value = numbers::readFileReal(item);
    } catch (const numbers::NumberError& e) {
        // The reading says whether the item is no number at all or one beyond a double's range.
        throw RunFileError(file.path + " (line " + std::to_string(itemLine) + "): " + e.what());
    }
    if (end == '\r' && file.peek() == '\n')
        ++file.pos;
    if (end == '\r' || end == '\n')
        ++file.line;
    return *value;
}

void RunFiles::append(const device::RunLogRecord& record) {
    File& file = openFile(kRunLogWriter, "append a run-log record");
    if (file.mode != Mode::Output)
        throw RunFileError("cannot append to " + file.path + ": it is open for input");
    std::string& out = file.pending;
    numbers::appendFileText(out, record.runtime);
    out += ',';
    numbers::appendFileText(out, record.voltage);
    out += ',';
    numbers::appendFileText(out, record.current);
    out += ',';
    numbers::appendFileText(out, record.rpm);
    out += "\r\n";
}

void RunFiles::flush() {
    File& file = openFile(kRunLogWriter, "flush the run log");
    if (file.mode == Mode::Output)
        file.writePending();
}

} // namespace run
