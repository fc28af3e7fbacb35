// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's one record of tuning state, owned by the panel window for its whole life.
//
// SpanHz and ScrollHz come from the settings at start-up and never change while the panel runs.
// CenterHz is the centre the panel last stored, which is not always the one it last sent: the
// mode buttons send presets without storing them. The mode and gain choices are not here; they
// live in the option buttons alone.
#pragma once

#include <cstdint>

namespace vorlane {

struct TuningState {
    std::int16_t BandMeters = 0;  // the current band, in metres
    std::int32_t SpanHz = 0;      // width of the frequency window the receiver shows
    std::int32_t ScrollHz = 0;    // step of the arrow buttons
    std::int32_t CenterHz = 0;    // stored centre of the frequency window
    std::int32_t BandHighHz = 0;  // upper edge of the current band
    std::int32_t BandLowHz = 0;   // lower edge of the current band

    bool operator==(const TuningState&) const = default;
};

}  // namespace vorlane
