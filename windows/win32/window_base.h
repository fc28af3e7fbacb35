// SPDX-License-Identifier: GPL-3.0-or-later
// A top-level or child window bound to a C++ object.
//
// The object's address travels in CreateWindowExA's creation parameter and is stored at
// WM_NCCREATE, so every later message reaches the object's HandleMessage. The binding ends at
// WM_NCDESTROY; the object outlives its window.
#pragma once

#include "windows/win32/win32.h"

namespace vorlane::win32 {

class WindowBase {
  public:
    WindowBase() = default;
    WindowBase(const WindowBase&) = delete;
    WindowBase& operator=(const WindowBase&) = delete;
    virtual ~WindowBase();

    HWND Handle() const { return hwnd_; }

  protected:
    // Registers `window_class` (its procedure is filled in here) unless a class of that name
    // already exists, then creates the window. False when either step fails.
    bool Create(WNDCLASSEXA window_class, DWORD ex_style, const char* title, DWORD style, int x,
                int y, int width, int height);

    // Messages not handled go to DefWindowProcA.
    virtual LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam);

  private:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

    HWND hwnd_ = nullptr;
};

}  // namespace vorlane::win32
