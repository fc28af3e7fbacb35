// SPDX-License-Identifier: GPL-3.0-or-later
// The window identifiers of the panel's controls: one per ControlId, in the order of the layout
// table, above the identifiers that the dialog keys send (IDOK, IDCANCEL); and the window class
// and style that make each kind of control.
#pragma once

#include <optional>

#include "panel/layout.h"
#include "windows/win32/win32.h"

namespace vorlane::win32 {

inline constexpr int kFirstControlWindowId = 100;

constexpr int WindowId(ControlId id) { return kFirstControlWindowId + static_cast<int>(id); }

constexpr std::optional<ControlId> ControlFromWindowId(int window_id) {
    const int index = window_id - kFirstControlWindowId;
    if (index < 0 || index >= static_cast<int>(kControls.size())) return std::nullopt;
    return kControls[static_cast<std::size_t>(index)].id;
}

struct KindStyle {
    const char* window_class;
    DWORD style;
};

constexpr KindStyle StyleOf(ControlKind kind) {
    switch (kind) {
        case ControlKind::CommandButton: return {"BUTTON", BS_PUSHBUTTON | WS_TABSTOP};
        case ControlKind::OptionButton: return {"BUTTON", BS_AUTORADIOBUTTON};
        case ControlKind::Frame: return {"BUTTON", BS_GROUPBOX};
        // One line, never wrapped, cut with an ellipsis where it is longer than the label; the
        // mouse reaches it, for the call sign's tooltip.
        case ControlKind::Label:
            return {"STATIC", SS_LEFTNOWORDWRAP | SS_ENDELLIPSIS | SS_NOPREFIX | SS_NOTIFY};
    }
    return {"STATIC", 0};
}

}  // namespace vorlane::win32
