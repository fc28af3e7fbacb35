// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/win32/message_transport.h"

#include <string>

namespace vorlane::win32 {

namespace {
// Not HWND_BROADCAST (0xFFFF) but -1: every bit set, which the window system treats alike.
const HWND kAllTopLevelWindows = reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1));
}  // namespace

UINT CommandMessageId() { return RegisterWindowMessageA(std::string(kMessageName).c_str()); }

UINT FollowMessageId() { return RegisterWindowMessageA(kFollowMessageName); }

void PostFollow(std::int32_t centre_hz) {
    PostMessageA(kAllTopLevelWindows, FollowMessageId(), 0, static_cast<LPARAM>(centre_hz));
}

void WindowMessageTransport::Post(std::int32_t command_code, std::int32_t value) {
    PostMessageA(kAllTopLevelWindows, CommandMessageId(), static_cast<WPARAM>(command_code),
                 static_cast<LPARAM>(value));
}

}  // namespace vorlane::win32
