#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace run {

// Files of the run archive that must survive a killed program and a power cut: written whole,
// on disk (fsync) before they are used. Failures throw ArchiveError naming the file and the
// operating system's reason.

// Writes `content` to `fd` whole, going on after partial writes and interrupted calls.
void writeAllTo(int fd, const char* data, std::size_t size, const std::string& path);
// fsync of an open file; the reason names `path`.
void syncFile(int fd, const std::string& path);
// fsync of a folder, so that names made, renamed or removed in it are on disk.
void syncFolder(const std::filesystem::path& dir);
// A new file (never one that exists) holding `content`, on disk when this returns.
void writeNewFile(const std::filesystem::path& path, std::string_view content);

// How long a temporary file of replaceFile() whose process still lives is left alone.
inline constexpr std::chrono::hours kStaleReplacementAge{1};

// Replaces `path` with a file holding `content`: written beside it as `.NAME.tmp-PID` (this
// process's id), made durable, renamed over it, and the folder made durable, so a reader sees the
// old file or the new one, never a part, and a power cut leaves one of the two. Before it
// writes, the temporary files of its own kind (`.NAME.tmp-PID` for the same NAME) that a killed
// writer left are removed: those whose process is gone, or older than kStaleReplacementAge.
void replaceFile(const std::filesystem::path& path, std::string_view content);
// Removes the temporary files that replaceFile(path) of a killed writer left (as above), for a
// reader that finds the file's place before any writer of it comes. Never throws.
void removeAbandonedReplacements(const std::filesystem::path& path) noexcept;

} // namespace run
