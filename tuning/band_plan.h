// SPDX-License-Identifier: GPL-3.0-or-later
// The nine amateur bands of the panel, one row a band: its edges, its gain code, how its button
// reads the mode choice, and what CW, RTTY and SSB send and store there.
//
// A preset is a Tune, the centre, span and mode code of one tuning command set, and the centre a
// band click stores with it. Where a Tune gives no centre the stored CenterHz goes out; where it
// gives no span, the operator's SpanHz of that moment. Start-up begins on the 20 m row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "core/commands.h"
#include "tuning/controls.h"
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
    IgnoresMode,  // the SSB preset whatever is chosen; the choice is not read
};

// What a click sends, and the centre a band click stores with it. The two differ only on 40 m
// RTTY, where the arrows then step from a point below the RTTY preset.
struct Preset {
    Tune sent;
    std::int32_t stored_centre_hz;
};

// One band with the preset of each mode, or none where the mode's button sends nothing. The CW
// and RTTY buttons send their preset, a band click the one of the mode it takes; the SSB button
// re-sends the stored centre and the operator's span with the sideband of the SSB preset.
struct Band {
    std::int16_t meters;
    std::int32_t low_hz;
    std::int32_t high_hz;
    std::int32_t gain_code;
    BandRule rule;
    std::optional<Preset> cw;
    std::optional<Preset> rtty;
    std::optional<Preset> ssb;

    constexpr const std::optional<Preset>& PresetOf(Mode mode) const {
        switch (mode) {
            case Mode::Cw: return cw;
            case Mode::Rtty: return rtty;
            case Mode::Ssb: return ssb;
        }
        return ssb;
    }
};

namespace band_table {
inline constexpr std::int32_t kUsb = mode_code::kUpperSideband;
inline constexpr std::int32_t kLsb = mode_code::kLowerSideband;
inline constexpr std::int32_t kCw = mode_code::kCw;
inline constexpr BandRule kFollows = BandRule::FollowsMode;
inline constexpr BandRule kForcesCw = BandRule::ForcesCw;
inline constexpr BandRule kIgnores = BandRule::IgnoresMode;
inline constexpr std::optional<Preset> kNone = std::nullopt;

// No band click stores the 30 m RTTY centre: that button makes CW the choice first.
// clang-format off
inline constexpr std::array<Band, 9> kBands = {{
    // m low_hz    high_hz gain rule       CW: sent                           stored     RTTY: sent                     stored     SSB: sent                           stored
    {10, 28000000, 29700000, 0, kFollows,  Preset{{28150000, kUserSpan, kCw}, 28150000}, Preset{{28095000, 50000, kCw}, 28095000}, Preset{{29000000, 150000,    kUsb}, 29000000}},
    {12, 24890000, 24990000, 0, kFollows,  Preset{{24940000, kUserSpan, kCw}, 24940000}, Preset{{24922500,  5000, kCw}, 24922500}, Preset{{24940000, 100000,    kUsb}, 24940000}},
    {15, 21000000, 21450000, 0, kFollows,  Preset{{21075000, kUserSpan, kCw}, 21075000}, Preset{{21090000, 20000, kCw}, 21090000}, Preset{{21275000, kUserSpan, kUsb}, 21275000}},
    {17, 18068000, 18168000, 0, kFollows,  Preset{{18110000, kUserSpan, kCw}, 18110000}, Preset{{18102500,  5000, kCw}, 18102500}, Preset{{18118000, 100000,    kUsb}, 18118000}},
    {20, 14000000, 14350000, 0, kFollows,  Preset{{14075000, kUserSpan, kCw}, 14075000}, Preset{{14090000, 20000, kCw}, 14090000}, Preset{{14225000, kUserSpan, kUsb}, 14225000}},
    {30, 10100000, 10150000, 1, kForcesCw, Preset{{10100000, kUserSpan, kCw}, 10100000}, Preset{{10135000, 10000, kCw}, 10135000}, kNone},
    {40,  7000000,  7300000, 1, kFollows,  Preset{{ 7075000, kUserSpan, kCw},  7075000}, Preset{{ 7090000, 20000, kCw},  7086000}, Preset{{ 7200000, kUserSpan, kLsb},  7200000}},
    {60,  5320000,  5420000, 1, kIgnores,  kNone,                                        kNone,                                    Preset{{ 5370000, 100000,    kUsb},  5370000}},
    {80,  3500000,  4000000, 1, kFollows,  Preset{{ 3550000, kUserSpan, kCw},  3550000}, Preset{{ 3615000, 70000, kCw},  3615000}, Preset{{ 3800000, kUserSpan, kLsb},  3800000}},
}};
// clang-format on
}  // namespace band_table

using band_table::kBands;

// The row of a band, or nullptr for a number that is no band of the panel.
const Band* FindBand(std::int16_t meters);

// The band whose edges hold `hz` (edges included), or nullptr outside every band.
const Band* FindBandHolding(std::int32_t hz);

// What the button of `mode` sends on the band `meters`; nothing where it sends nothing.
std::optional<Tune> FindModePreset(Mode mode, std::int16_t meters);

// The band the panel starts on, with the centre of its SSB preset.
inline constexpr std::int16_t kStartBandMeters = 20;

}  // namespace vorlane
