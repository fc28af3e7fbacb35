// SPDX-License-Identifier: GPL-3.0-or-later
// A hidden top-level window that hears the panel's commands, as a receiver does. Broadcasts
// reach top-level windows only, so a message-only window would hear none.
//
// WM_CLOSE to the window ends the program's message loop (WM_QUIT, status 0): the polite stop of
// a windowless program on Windows, which `taskkill` without /F and the installer send. Left to
// DefWindowProc, it would destroy the window and leave the program running, deaf to the panel.
#pragma once

#include <cstdint>

#include "windows/win32/message_transport.h"
#include "windows/win32/window_base.h"

namespace vorlane::win32 {

class CommandWindow : public WindowBase {
  public:
    // Registers the window class `class_name` and creates the hidden window titled `title`.
    bool Create(HINSTANCE instance, const char* class_name, const char* title) {
        WNDCLASSEXA window_class{};
        window_class.hInstance = instance;
        window_class.lpszClassName = class_name;
        return WindowBase::Create(window_class, WS_EX_TOOLWINDOW, title, WS_OVERLAPPED, 0, 0, 0, 0);
    }

  protected:
    virtual void OnCommand(std::int32_t code, std::int32_t value) = 0;

    LRESULT HandleMessage(UINT message, WPARAM wparam, LPARAM lparam) override {
        if (message == command_message_) {
            OnCommand(static_cast<std::int32_t>(wparam), CommandValue(lparam));
            return 0;
        }
        if (message == WM_CLOSE) {
            PostQuitMessage(0);
            return 0;
        }
        return WindowBase::HandleMessage(message, wparam, lparam);
    }

  private:
    const UINT command_message_ = CommandMessageId();
};

}  // namespace vorlane::win32
