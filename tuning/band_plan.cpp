// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuning/band_plan.h"

#include <algorithm>

namespace vorlane {

void SendTune(Transport& transport, const Tune& tune, const TuningState& state) {
    SendTune(transport, tune.centre_hz.value_or(state.CenterHz),
             tune.span_hz.value_or(state.SpanHz), tune.mode_code);
}

const Band* FindBand(std::int16_t meters) {
    const auto* band = std::find_if(kBands.begin(), kBands.end(),
                                    [meters](const Band& b) { return b.meters == meters; });
    return band == kBands.end() ? nullptr : band;
}

const Band* FindBandHolding(std::int32_t hz) {
    const auto* band = std::find_if(kBands.begin(), kBands.end(), [hz](const Band& b) {
        return b.low_hz <= hz && hz <= b.high_hz;
    });
    return band == kBands.end() ? nullptr : band;
}

}  // namespace vorlane
