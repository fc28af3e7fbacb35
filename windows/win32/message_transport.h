// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver commands as the registered window message kMessageName, posted to the handle -1,
// which the window system takes as every top-level window of the desktop: the command code in
// wParam, the value in lParam, sign-extended. Every receiver registers the same name and gets
// the same identifier.
#pragma once

#include <cstdint>

#include "core/commands.h"
#include "windows/win32/win32.h"

namespace vorlane::win32 {

// The identifier of kMessageName on this desktop.
UINT CommandMessageId();

// The panel's own registered message, kFollowMessageName, which the bridge vorlane-rigctl.exe
// posts to the handle -1 when it follows the rig: the receiver is now tuned to the centre in
// lParam (Hz, sign-extended; wParam 0) by someone else, and the panel follows it (VorlaneForm::
// Follow). Receivers ignore it.
inline constexpr char kFollowMessageName[] = "VorlaneFollowMsg";
UINT FollowMessageId();
void PostFollow(std::int32_t centre_hz);

// The command value that a receiver reads back from lParam.
inline std::int32_t CommandValue(LPARAM lparam) { return static_cast<std::int32_t>(lparam); }

class WindowMessageTransport final : public Transport {
  public:
    // Registers the name anew on every post and ignores the post's result: a receiver that is
    // not running, or a full queue, is not the panel's concern.
    void Post(std::int32_t command_code, std::int32_t value) override;
};

}  // namespace vorlane::win32
