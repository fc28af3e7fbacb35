// SPDX-License-Identifier: GPL-3.0-or-later
// One panel per settings file. Two panels on one file would open one on top of the other, both
// tune the receiver, and the one closed last would write its position over the other's. So the
// first panel on a file holds a name made from the file's path (on Linux a name on the session
// bus, on Windows a named mutex), and a second start on the same file brings that panel to the
// front and ends. Panels on different files run side by side.
#pragma once

#include <string>
#include <string_view>

namespace vorlane {

// The key of a settings file: 16 hexadecimal digits (small letters) of a 64-bit FNV-1a hash of
// its path, given as each platform writes one path for one file (canonical on Linux; full and
// in capitals on Windows). Two files collide one time in 2^64.
std::string SettingsFileKey(std::string_view path);

// What a second start on the file says, on one line, before it ends with status 0: the panel on
// `path` was brought to the front, or, with `why`, did not come.
std::string AlreadyRunsLine(std::string_view path);
std::string AlreadyRunsLine(std::string_view path, std::string_view why);

}  // namespace vorlane
