// SPDX-License-Identifier: GPL-3.0-or-later
// The nine amateur bands of the panel and the presets that tune the receiver to them.
//
// A preset is a Tune: a centre, a span and a mode code for one tuning command set. Where a
// preset gives no centre the stored CenterHz goes out; where it gives no span, the operator's
// SpanHz of that moment. The mode buttons' own presets are in tuning/mode_presets.h; this table
// holds what a band button sends, and start-up begins on its 20 m row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/commands.h"
#include "tuning/tuning_state.h"

namespace vorlane {

struct Tune {
    std::optional<std::int32_t> centre_hz;  // none: the stored CenterHz
    std::optional<std::int32_t> span_hz;    // none: the operator's SpanHz
    std::int32_t mode_code;
};

inline constexpr std::optional<std::int32_t> kStoredCentre = std::nullopt;
inline constexpr std::optional<std::int32_t> kUserSpan = std::nullopt;

// Posts the tuning command set of `tune`, the stored centre and span filled in from `state`.
void SendTune(Transport& transport, const Tune& tune, const TuningState& state);

// What a band button does with the mode choice.
enum class BandRule {
    FollowsMode,  // the preset of the chosen mode
    ForcesCw,     // the mode choice becomes CW, then the CW preset
    IgnoresMode,  // one preset whatever is chosen (the SSB column); the choice is not read
};

// What a band button sends with RTTY or SSB chosen, and the centre it stores. They differ only
// on 40 m RTTY, where the arrows then step from a point below the RTTY preset.
struct BandPreset {
    Tune sent;
    std::int32_t stored_centre_hz;
};

struct Band {
    std::int16_t meters;
    std::int32_t low_hz;
    std::int32_t high_hz;
    std::int32_t gain_code;
    BandRule rule;
    BandPreset rtty;
    BandPreset ssb;
};

// With CW chosen a band button runs the CW action (tuning/mode_presets.h) and stores its centre.
namespace band_table {
inline constexpr std::int32_t kUsb = mode_code::kUpperSideband;
inline constexpr std::int32_t kLsb = mode_code::kLowerSideband;
inline constexpr std::int32_t kCw = mode_code::kCw;
inline constexpr BandRule kFollows = BandRule::FollowsMode;
inline constexpr BandRule kForcesCw = BandRule::ForcesCw;
inline constexpr BandRule kIgnores = BandRule::IgnoresMode;

// clang-format off
inline constexpr std::array<Band, 9> kBands = {{
    // m  low_hz    high_hz   gain rule       RTTY: sent                stored       SSB: sent                      stored
    {10, 28000000, 29700000, 0, kFollows,  {{28095000, 50000, kCw},  28095000},  {{29000000, 150000, kUsb}, 29000000}},
    {12, 24890000, 24990000, 0, kFollows,  {{24922500,  5000, kCw},  24922500},  {{24940000, 100000,    kUsb}, 24940000}},
    {15, 21000000, 21450000, 0, kFollows,  {{21090000, 20000, kCw},  21090000},  {{21275000, kUserSpan, kUsb}, 21275000}},
    {17, 18068000, 18168000, 0, kFollows,  {{18102500,  5000, kCw},  18102500},  {{18118000, 100000,    kUsb}, 18118000}},
    {20, 14000000, 14350000, 0, kFollows,  {{14090000, 20000, kCw},  14090000},  {{14225000, kUserSpan, kUsb}, 14225000}},
    {30, 10100000, 10150000, 1, kForcesCw, {},                                   {}},
    {40,  7000000,  7300000, 1, kFollows,  {{ 7090000, 20000, kCw},   7086000},  {{ 7200000, kUserSpan, kLsb},  7200000}},
    {60,  5320000,  5420000, 1, kIgnores,  {},                                   {{ 5370000, 100000,    kUsb},  5370000}},
    {80,  3500000,  4000000, 1, kFollows,  {{ 3615000, 70000, kCw},   3615000},  {{ 3800000, kUserSpan, kLsb},  3800000}},
}};
// clang-format on
}  // namespace band_table

using band_table::kBands;

// The row of a band, or nullptr for a number that is no band of the panel.
const Band* FindBand(std::int16_t meters);

// The band whose edges hold `hz` (edges included), or nullptr outside every band.
const Band* FindBandHolding(std::int32_t hz);

// The band the panel starts on, with the centre of its SSB preset.
inline constexpr std::int16_t kStartBandMeters = 20;

}  // namespace vorlane
