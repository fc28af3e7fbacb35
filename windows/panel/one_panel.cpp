// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/panel/one_panel.h"

#include <string_view>
#include <vector>

#include "core/wide_text.h"
#include "panel/layout.h"
#include "panel/one_panel.h"

namespace vorlane::win32 {

namespace {

// Reduces a settings path to one key and uses it twice: as a mutex name that tells whether another
// panel has the file, and as a number attached to that panel's window. The constructor settles
// which start is first. Mark and BringFirstToFront are the two ends of the window search, meeting
// through the property named here.
constexpr char kMarkName[] = "Vorlane.SettingsFile";

// The one way of writing a path for every way of naming the file: full, with backslashes, the
// long names of the folders that exist, in capitals, as UTF-8.
std::string NormalisedPath(const std::string& path) {
    const std::wstring name = wide::FilePath(path);
    std::wstring full(32768, L'\0');
    full.resize(
        GetFullPathNameW(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr));
    if (full.empty()) full = name;
    std::wstring long_name(32768, L'\0');
    const DWORD long_size =
        GetLongPathNameW(full.c_str(), long_name.data(), static_cast<DWORD>(long_name.size()));
    // Zero is a failure, and a result at or above the buffer's size is a needed length; either way
    // the full path stays.
    if (long_size > 0 && long_size < long_name.size()) full = long_name.substr(0, long_size);
    std::wstring upper(full.size(), L'\0');
    LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, full.data(),
                  static_cast<int>(full.size()), upper.data(), static_cast<int>(upper.size()),
                  nullptr, nullptr, 0);
    return wide::PathText(upper);
}

HWND MarkedWindow(std::uintptr_t mark) {
    const std::string class_name(kWindow.name);
    // Panels on other files share the class name, so the search resumes after each window whose
    // mark differs.
    for (HWND window = FindWindowExA(nullptr, nullptr, class_name.c_str(), nullptr);
         window != nullptr; window = FindWindowExA(nullptr, window, class_name.c_str(), nullptr)) {
        if (reinterpret_cast<std::uintptr_t>(GetPropA(window, kMarkName)) == mark) return window;
    }
    return nullptr;
}

}  // namespace

PanelOfFile::PanelOfFile(const std::string& settings_path) {
    const std::string key = SettingsFileKey(NormalisedPath(settings_path));
    // The key is read as hexadecimal. Setting the lowest bit turns 0x40 into 0x41, so a window
    // without the property, which reads as null, cannot match.
    mark_ = static_cast<std::uintptr_t>(std::stoull(key, nullptr, 16)) | 1;  // never null
    mutex_ = CreateMutexA(nullptr, FALSE, ("Local\\Vorlane-" + key).c_str());
    // The last error must be read straight after CreateMutexA, before another call can change it.
    // Only the name's existence counts; the mutex is never waited on.
    first_ = mutex_ == nullptr || GetLastError() != ERROR_ALREADY_EXISTS;
}

PanelOfFile::~PanelOfFile() {
    if (mutex_ != nullptr) CloseHandle(mutex_);
}

void PanelOfFile::Mark(HWND window) const {
    SetPropA(window, kMarkName, reinterpret_cast<HANDLE>(mark_));
}

bool PanelOfFile::BringFirstToFront() const {
    // 100 tries, 50 ms apart, wait about five seconds.
    for (int tries = 0; tries < 100; ++tries) {
        // Shown: a panel still starting marks its window before showing it.
        if (HWND window = MarkedWindow(mark_); window != nullptr && IsWindowVisible(window)) {
            // Restored only when minimised, since SW_RESTORE would also shrink a maximised window.
            if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
            SetForegroundWindow(window);
            return true;
        }
        Sleep(50);
    }
    return false;
}

}  // namespace vorlane::win32
