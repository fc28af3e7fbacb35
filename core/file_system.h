// SPDX-License-Identifier: GPL-3.0-or-later
// The few file operations that the settings file needs and that the standard library cannot do
// safely: one implementation for POSIX systems, one for Windows, chosen by the build.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vorlane::file_system {

// Paths are UTF-8 text on every system; these turn them into the standard library's paths and
// back (on Windows, where a narrow path would mean the ANSI code page, through UTF-16).
inline std::filesystem::path PathOf(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The whole contents of `path` (every path here is UTF-8) when it names a regular file (through
// links) that can be read; nothing for a missing file, a directory, a FIFO, a socket, a device,
// or a file that cannot be read, and then the reason in `error` when asked for. Never blocks: a
// FIFO is not waited on.
std::optional<std::string> ReadRegularFile(const std::string& path,
                                           std::error_code* error = nullptr);

// Why a write into the regular file `path` would be refused (see core/file_error.h): the
// system's refusal, or FileRefusal::ReadOnlyFile when it is marked read-only (no write
// permission for anyone, or the read-only attribute). Nothing when it may be written.
std::error_code CheckWritable(const std::string& path);

// Creates `path`, which must not exist yet, holding `text`, with the permissions (and where it
// may, the owner) of the regular file `like` when given, and flushes it to the disk. The error
// of the first step that fails, and then what was created is removed again; nothing on success.
std::error_code WriteNewFile(const std::string& path, std::string_view text,
                             const std::optional<std::string>& like);

struct FolderEntry {
    std::string name;                // UTF-8
    bool regular_file = false;       // a plain file: no link, folder, pipe or device
    std::chrono::nanoseconds age{};  // since it was last written
};

// What `folder` holds, but "." and ".."; nothing when it cannot be read. Unlike the standard
// library's, at any length of path on Windows too.
std::vector<FolderEntry> ListFolder(const std::string& folder);

// Removes the file `name` of `folder`, if it can.
void RemoveFile(const std::string& folder, std::string_view name);

// Flushes the folder's own entries (a rename into it) to the disk, where the system needs that.
void FlushFolder(const std::string& folder);

std::uint32_t CurrentProcessId();

// False only when no process of that id runs.
bool ProcessIsRunning(std::uint32_t pid);

}  // namespace vorlane::file_system
