// SPDX-License-Identifier: GPL-3.0-or-later
#include "tuning/band_plan.h"

#include <algorithm>

namespace vorlane {

namespace {
// A band click takes the preset of a mode its rule can reach: every one must be in the table.
constexpr bool EveryBandClickFindsItsPreset() {
    for (const Band& band : kBands) {
        // FollowsMode needs all three presets, ForcesCw only CW, and IgnoresMode only SSB. So the
        // 30 m row passes without SSB, and the 60 m row with nothing else.
        const bool reads_choice = band.rule != BandRule::IgnoresMode;
        const bool follows = band.rule == BandRule::FollowsMode;
        if (reads_choice && !band.cw) return false;
        if (follows && !band.rtty) return false;
        if (band.rule != BandRule::ForcesCw && !band.ssb) return false;
    }
    return true;
}
// Checked while compiling, so a table row that lacks a preset its rule needs stops the build.
static_assert(EveryBandClickFindsItsPreset());
}  // namespace

void SendTune(Transport& transport, const Tune& tune, const TuningState& state) {
    SendTune(transport, tune.centre_hz.value_or(state.CenterHz),
             tune.span_hz.value_or(state.SpanHz), tune.mode_code);
}

const Band* FindBand(std::int16_t meters) {
    const auto* band = std::find_if(kBands.begin(), kBands.end(),
                                    [meters](const Band& b) { return b.meters == meters; });
    // The end iterator becomes nullptr, so callers must test the result before using it.
    return band == kBands.end() ? nullptr : band;
}

const Band* FindBandHolding(std::int32_t hz) {
    const auto* band = std::find_if(kBands.begin(), kBands.end(), [hz](const Band& b) {
        // Both edges count: 14350000 finds the 20 m row, 14350001 finds none.
        return b.low_hz <= hz && hz <= b.high_hz;
    });
    return band == kBands.end() ? nullptr : band;
}

std::optional<Tune> FindModePreset(Mode mode, std::int16_t meters) {
    const Band* band = FindBand(meters);
    if (band == nullptr) return std::nullopt;
    const std::optional<Preset>& preset = band->PresetOf(mode);
    if (!preset) return std::nullopt;
    // SSB takes only the mode code from its row. On 40 m the preset's 7200000 is dropped, and
    // SendTune later fills in CenterHz and SpanHz from the state it is given.
    if (mode == Mode::Ssb) return Tune{kStoredCentre, kUserSpan, preset->sent.mode_code};
    return preset->sent;
}

}  // namespace vorlane
