// SPDX-License-Identifier: GPL-3.0-or-later
// Windows only: text and paths between our UTF-8 and the system's UTF-16.
//
// Every path inside the program is UTF-8, so that a folder named 無線 or Радио, or a user named
// 山田, reaches the file calls whole; the ANSI code page (the narrow ...A calls) holds only a
// few hundred characters and turns the rest into '?'.
#pragma once

#include <string>
#include <string_view>

namespace vorlane::wide {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);
// In the ANSI code page, as the narrow calls give text, a character it lacks as '?'.
std::string Ansi(std::wstring_view utf16);

// `utf8_path` for the wide file calls: a full path of MAX_PATH characters or more in its
// extended form (\\?\C:\... or \\?\UNC\server\share\...), which they take at any length.
std::wstring FilePath(std::string_view utf8_path);

// A path that the system gave, in UTF-8 and in the form a user writes: without the extended
// form's prefix.
std::string PathText(std::wstring_view path);

}  // namespace vorlane::wide
