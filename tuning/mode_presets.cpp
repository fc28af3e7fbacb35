// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuning/mode_presets.h"

#include <algorithm>

namespace vorlane {

// Looks up the table row whose metre number matches and returns its entry for the mode; a band
// without a row and an empty entry both give nullopt.
std::optional<Tune> FindModePreset(Mode mode, std::int16_t meters) {
    const auto* row = std::find_if(kModePresets.begin(), kModePresets.end(),
                                   [meters](const ModePresets& r) { return r.meters == meters; });
    if (row == kModePresets.end()) return std::nullopt;
    switch (mode) {
        case Mode::Cw: return row->cw;
        case Mode::Rtty: return row->rtty;
        case Mode::Ssb: return row->ssb;
    }
    return std::nullopt;
}

}  // namespace vorlane
