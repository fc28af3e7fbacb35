// SPDX-License-Identifier: GPL-3.0-or-later
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "core/wide_text.h"

namespace vorlane::wide {

std::wstring Utf16(std::string_view utf8) {
    // An empty text returns early because the system call reports a length of zero as an error.
    if (utf8.empty()) return {};
    // The first call only measures and the second fills. The length is passed explicitly, so no
    // terminator is needed in the input or counted in the size.
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), size);
    return text;
}

namespace {
std::string Narrow(std::wstring_view utf16, UINT code_page) {
    if (utf16.empty()) return {};
    // The last two arguments stay null because CP_UTF8 accepts nothing else there.
    const int size = WideCharToMultiByte(code_page, 0, utf16.data(), static_cast<int>(utf16.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(code_page, 0, utf16.data(), static_cast<int>(utf16.size()), text.data(),
                        size, nullptr, nullptr);
    return text;
}
}  // namespace

std::string Utf8(std::wstring_view utf16) { return Narrow(utf16, CP_UTF8); }

std::string Ansi(std::wstring_view utf16) { return Narrow(utf16, CP_ACP); }

std::wstring FilePath(std::string_view utf8_path) {
    const std::wstring path = Utf16(utf8_path);
    // MAX_PATH counts the terminator, so 259 characters still fit. A path already extended must
    // not get a second prefix.
    if (path.size() < MAX_PATH || path.starts_with(L"\\\\?\\")) return path;
    // The extended form is taken as it stands, without the usual clean-up: the full path first
    // (slashes made backslashes, "." and ".." resolved).
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    // On success this length leaves out the terminator that size included, so a result of size or
    // more means the buffer was too small.
    if (length == 0 || length >= size) return path;
    full.resize(length);
    // \\server\share becomes \\?\UNC\server\share: its two leading backslashes give way to the
    // prefix.
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::string PathText(std::wstring_view path) {
    // Tested first, since this prefix also begins with the shorter one below. Its 8 characters are
    // dropped and the two backslashes put back.
    if (path.starts_with(L"\\\\?\\UNC\\")) return "\\\\" + Utf8(path.substr(8));
    if (path.starts_with(L"\\\\?\\")) return Utf8(path.substr(4));
    return Utf8(path);
}

}  // namespace vorlane::wide
