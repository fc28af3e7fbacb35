// SPDX-License-Identifier: GPL-3.0-or-later
// The few file operations that the settings file needs and that the standard library cannot do
// safely: one implementation for POSIX systems, one for Windows, chosen by the build.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::file_system {

// The whole contents of `path` when it names a regular file (through links) that can be read;
// nothing for a missing file, a directory, a FIFO, a socket, a device, or a file that cannot be
// read. Never blocks: a FIFO is not waited on.
std::optional<std::string> ReadRegularFile(const std::string& path);

// False when a write into the regular file `path` would be refused, or when it is marked
// read-only (no write permission for anyone, or the read-only attribute), which even a user
// allowed to write anything is meant to respect.
bool IsWritable(const std::string& path);

// Creates `path`, which must not exist yet, holding `text`, with the permissions (and where it
// may, the owner) of the regular file `like` when given, and flushes it to the disk. False when
// any step fails; what was created is removed again.
bool WriteNewFile(const std::string& path, std::string_view text,
                  const std::optional<std::string>& like);

// Flushes the folder's own entries (a rename into it) to the disk, where the system needs that.
void FlushFolder(const std::string& folder);

std::uint32_t CurrentProcessId();

// False only when no process of that id runs.
bool ProcessIsRunning(std::uint32_t pid);

}  // namespace vorlane::file_system
