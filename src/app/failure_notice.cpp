/*
 * Shows why a run failed and keeps the reasons in a log of limited size. beforeStart clears the
 * display, and runEnded fills it again and passes the lines built by failureLogLines to
 * appendBounded, which appends them and trims the file when it has grown past the limit. Log
 * failures are thrown to the caller as std::runtime_error.
 */
#include "app/failure_notice.h"

#include "device/error_path.h"
#include "run/run_files.h"
#include "vocabulary/window.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace app {

namespace {

std::string isoLocalTime(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string stamp = text;
    // +0100 -> +01:00
    if (stamp.size() >= 5)
        stamp.insert(stamp.size() - 2, 1, ':');
    return stamp;
}

// Takes its cause from errno, so call it straight after the failing call.
std::runtime_error logError(const std::string& path, const char* what) {
    return std::runtime_error(std::string("failure log ") + path + ": " + what + ": " +
                              std::strerror(errno));
}

} // namespace

FailureNotice::FailureNotice(const std::string& appDir,
                             std::function<void(const std::string&)> show,
                             std::function<std::time_t()> now)
    : m_logPath(run::pathInFolder(appDir, kLogName)), m_show(std::move(show)),
      m_now(std::move(now)) {}

void FailureNotice::beforeStart(const run::RunStation&) {
    if (m_show)
        m_show("");
}

void FailureNotice::runEnded(const run::RunStation& station, const run::RunEnd& end) {
    if (end.reasons.empty())
        return;
    // A Start that failed before the port opened has no port of the run: the log names the one
    // it was set up for.
    run::RunEnd logged = end;
    if (logged.port == 0) {
        logged.port = station.port().commPort();
        logged.lineSettings = station.port().settings();
    }
    // Reasons that come with any other status are logged but not displayed. Showing comes before
    // logging, so a log that cannot be written still leaves the reason visible.
    if (m_show && end.status == window::kStatusError) {
        std::string shown;
        for (const std::string& reason : end.reasons) {
            if (!shown.empty())
                shown += '\n';
            shown += device::oneLine(reason);
        }
        m_show(shown);
    }
    // A Start refused before it touched anything (the folder's lock, a killed run's log that
    // could not be kept) touches no file for its failure either: the reason is shown and on
    // standard error.
    if (end.refused)
        return;
    appendBounded(m_logPath, failureLogLines(m_now(), logged), kLogLimit);
}

// Each reason gets its own line under one shared stamp. Port 3 with path /dev/ttyS2 and settings
// 9600,n,8,1 gives "<stamp> port 3 (/dev/ttyS2, 9600,n,8,1): reason"; an empty path or empty
// settings drops out along with the comma, and port 0 leaves out the whole port part.
std::string failureLogLines(std::time_t when, const run::RunEnd& end) {
    std::string where;
    if (end.port > 0) {
        where = " port " + std::to_string(end.port);
        if (!end.devicePath.empty() || !end.lineSettings.empty()) {
            where += " (" + end.devicePath;
            if (!end.lineSettings.empty())
                where += (end.devicePath.empty() ? "" : ", ") + end.lineSettings;
            where += ")";
        }
    }
    std::string lines;
    const std::string stamp = isoLocalTime(when);
    for (const std::string& reason : end.reasons)
        lines += stamp + where + ": " + device::oneLine(reason) + "\n";
    return lines;
}

void FailureNotice::appendBounded(const std::string& path, const std::string& text,
                                  std::size_t limit) {
    {
        std::FILE* log = std::fopen(path.c_str(), "ab");
        if (!log)
            throw logError(path, "cannot open");
        const bool written = std::fwrite(text.data(), 1, text.size(), log) == text.size();
        // The close comes first in the condition so that it happens even after a short write. Its
        // result counts too, since buffered bytes may only reach the file then.
        if (std::fclose(log) != 0 || !written)
            throw logError(path, "cannot write");
    }
    std::error_code error;
    // Measured after the close, so the new text is included. If the size cannot be read, the log
    // is left untrimmed.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size <= limit)
        return;

    std::ifstream in(path, std::ios::binary);
    std::string all(std::istreambuf_iterator<char>(in), {});
    // Cutting to half the limit, not just below it, leaves room for many appends before the next
    // rewrite.
    std::size_t from = all.size() > limit / 2 ? all.size() - limit / 2 : 0;
    if (from > 0) {
        // Moves the cut to a line start. With a limit of 1000 and 1200 bytes, from is 700 and the
        // search begins at 699, so a line starting exactly at 700 is kept whole. If no newline
        // follows, nothing is kept.
        const std::size_t lineStart = all.find('\n', from - 1);
        from = lineStart == std::string::npos ? all.size() : lineStart + 1;
    }
    // Written aside and renamed over the log, so a program killed meanwhile leaves a whole log.
    const std::string aside = path + ".new";
    {
        std::ofstream out(aside, std::ios::binary | std::ios::trunc);
        out.write(all.data() + from, static_cast<std::streamsize>(all.size() - from));
        // The flush brings out write errors before the rename, so a short copy does not replace
        // the log.
        if (!out.flush())
            throw logError(aside, "cannot write");
    }
    std::filesystem::rename(aside, path, error);
    if (error)
        throw std::runtime_error("failure log " + path + ": " + error.message());
}

} // namespace app
