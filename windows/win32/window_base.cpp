// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/win32/window_base.h"

namespace vorlane::win32 {

// Ties a window's life to a C++ object: Create passes the object to Procedure, which records the
// handle and routes messages to HandleMessage until WM_NCDESTROY. When this destructor destroys
// the window, derived parts are already gone, so the last messages reach
// WindowBase::HandleMessage, not an override.
WindowBase::~WindowBase() {
    if (hwnd_) DestroyWindow(hwnd_);
}

bool WindowBase::Create(WNDCLASSEXA window_class, DWORD ex_style, const char* title, DWORD style,
                        int x, int y, int width, int height) {
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &WindowBase::Procedure;
    if (!RegisterClassExA(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    // Procedure sets hwnd_ during this call, so the returned handle is only tested for null.
    return CreateWindowExA(ex_style, window_class.lpszClassName, title, style, x, y, width, height,
                           nullptr, nullptr, window_class.hInstance, this) != nullptr;
}

LRESULT WindowBase::HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(hwnd_, message, wparam, lparam);
}

LRESULT CALLBACK WindowBase::Procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    WindowBase* self = nullptr;
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        self = static_cast<WindowBase*>(create->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    } else {
        self = reinterpret_cast<WindowBase*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    }
    // Some messages, such as WM_GETMINMAXINFO, can arrive before WM_NCCREATE, when no object is
    // bound yet.
    if (!self) return DefWindowProcA(hwnd, message, wparam, lparam);
    const LRESULT result = self->HandleMessage(message, wparam, lparam);
    // Unbound only after the handler has run, since it still needs hwnd_; the null then keeps the
    // destructor from destroying the window again.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
    }
    return result;
}

}  // namespace vorlane::win32
