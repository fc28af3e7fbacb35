// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the files that a one-replacement write of a profile file puts in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

// The new files that replace a profile file: written beside it under a name of their own, so
// that one left by a process that was killed mid-write can be told from every other file and
// removed at a later write.
namespace replacement {

// "Vorlane.ini.new-PID-UNIQUE" for the file "Vorlane.ini".
std::string Name(std::string_view file_name, std::uint32_t pid, std::uint32_t unique);

// For a name that Name gave for `file_name`: the pid in it. An earlier form of the name,
// "Vorlane.ini.new-NUMBER", tells no pid: 0. Nothing for any other name.
std::optional<std::uint32_t> MakerOf(std::string_view candidate, std::string_view file_name);

// A new file this old is left over whoever made it: a write takes milliseconds.
inline constexpr std::chrono::minutes kStaleAge{10};

// Removes the new files for `file_name` in `folder` that no write is making any more: those
// whose maker has ended, and those older than kStaleAge. Only regular files of those names.
void RemoveStale(const std::string& folder, std::string_view file_name);

}  // namespace replacement

}  // namespace vorlane
