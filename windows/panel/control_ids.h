// SPDX-License-Identifier: GPL-3.0-or-later
// The window identifiers of the panel's controls: one per ControlId, in the order of the layout
// table, above the identifiers that the dialog keys send (IDOK, IDCANCEL).
#pragma once

#include <optional>

#include "panel/layout.h"

namespace vorlane::win32 {

inline constexpr int kFirstControlWindowId = 100;

constexpr int WindowId(ControlId id) { return kFirstControlWindowId + static_cast<int>(id); }

constexpr std::optional<ControlId> ControlFromWindowId(int window_id) {
    const int index = window_id - kFirstControlWindowId;
    if (index < 0 || index >= static_cast<int>(kControls.size())) return std::nullopt;
    return kControls[static_cast<std::size_t>(index)].id;
}

}  // namespace vorlane::win32
