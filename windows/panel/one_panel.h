// SPDX-License-Identifier: GPL-3.0-or-later
// One panel per settings file on Windows (panel/one_panel.h): the first panel on a file holds
// the mutex Local\Vorlane-<key>, the key made from the file's full path in capitals (the file
// system compares names without case), and marks its window with the key. A second start on the
// same file finds the mutex held, brings the marked window to the front and ends.
#pragma once

#include <cstdint>
#include <string>

#include "windows/win32/win32.h"

namespace vorlane::win32 {

class PanelOfFile {
  public:
    explicit PanelOfFile(const std::string& settings_path);  // asks for the file's mutex
    ~PanelOfFile();
    PanelOfFile(const PanelOfFile&) = delete;
    PanelOfFile& operator=(const PanelOfFile&) = delete;

    // This panel holds the file's mutex (or the system gave none: a panel of its own).
    bool First() const { return first_; }

    // Marks the first panel's window, for a second start to find.
    void Mark(HWND window) const;

    // A second start: brings the first panel's window to the front, restored, waiting for it a
    // few seconds where that panel is still starting. False when no such window came.
    bool BringFirstToFront() const;

  private:
    std::uintptr_t mark_;  // the key's value, the window's mark
    HANDLE mutex_ = nullptr;
    bool first_ = true;
};

}  // namespace vorlane::win32
