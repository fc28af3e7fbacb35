// SPDX-License-Identifier: GPL-3.0-or-later
// The names of the files that a one-replacement write of a profile file puts in place.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane::replacement {

// The new files that replace a profile file: written beside it under a name of their own, so
// that one left by a process that was killed mid-write can be told from every other file and
// removed at a later write. The name is ".vorlane-" and two fixed-length runs of small hex
// digits, the maker's process id (8) and a random part (16), and nothing else: no person names
// a file so, and its length does not grow with the file's own name, so it fits in every folder
// that the file fits in.

inline constexpr std::size_t kNameLength = 34;

// ".vorlane-PPPPPPPP-RRRRRRRRRRRRRRRR".
std::string Name(std::uint32_t pid, std::uint64_t random);

// A name for a new file of this process, with a fresh random part.
std::string NewName();

// For a name that Name gave: the pid in it. Nothing for any other name.
std::optional<std::uint32_t> MakerOf(std::string_view candidate);

// A new file this old is left over whoever made it: a write takes milliseconds.
inline constexpr std::chrono::minutes kStaleAge{10};

// Removes the new files in `folder` (UTF-8) that no write is making any more: those whose maker
// has ended, and those older than kStaleAge. Only regular files of those names.
void RemoveStale(const std::string& folder);

}  // namespace vorlane::replacement
