// SPDX-License-Identifier: GPL-3.0-or-later
// What each mode button sends on each band.
//
// CW sends the band's CW centre with the operator's span; RTTY a centre and a span both fixed per
// band; SSB re-sends the stored centre and span with the band's sideband. Where a band has no
// preset for a mode, the button sends nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "tuning/band_plan.h"
#include "tuning/controls.h"

namespace vorlane {

struct ModePresets {
    std::int16_t meters;
    std::optional<Tune> cw;
    std::optional<Tune> rtty;
    std::optional<Tune> ssb;
};

namespace mode_table {
inline constexpr std::int32_t kUsb = mode_code::kUpperSideband;
inline constexpr std::int32_t kLsb = mode_code::kLowerSideband;
inline constexpr std::int32_t kCw = mode_code::kCw;
inline constexpr std::optional<Tune> kNothing = std::nullopt;

// clang-format off
inline constexpr std::array<ModePresets, 9> kModePresets = {{
    // m   CW                               RTTY                          SSB
    {10, Tune{28150000, kUserSpan, kCw},  Tune{28095000, 50000, kCw},  Tune{kStoredCentre, kUserSpan, kUsb}},
    {12, Tune{24940000, kUserSpan, kCw},  Tune{24922500,  5000, kCw},  Tune{kStoredCentre, kUserSpan, kUsb}},
    {15, Tune{21075000, kUserSpan, kCw},  Tune{21090000, 20000, kCw},  Tune{kStoredCentre, kUserSpan, kUsb}},
    {17, Tune{18110000, kUserSpan, kCw},  Tune{18102500,  5000, kCw},  Tune{kStoredCentre, kUserSpan, kUsb}},
    {20, Tune{14075000, kUserSpan, kCw},  Tune{14090000, 20000, kCw},  Tune{kStoredCentre, kUserSpan, kUsb}},
    {30, Tune{10100000, kUserSpan, kCw},  Tune{10135000, 10000, kCw},  kNothing},
    {40, Tune{ 7075000, kUserSpan, kCw},  Tune{ 7090000, 20000, kCw},  Tune{kStoredCentre, kUserSpan, kLsb}},
    {60, kNothing,                        kNothing,                    Tune{kStoredCentre, kUserSpan, kUsb}},
    {80, Tune{ 3550000, kUserSpan, kCw},  Tune{ 3615000, 70000, kCw},  Tune{kStoredCentre, kUserSpan, kLsb}},
}};
// clang-format on
}  // namespace mode_table

using mode_table::kModePresets;

// The preset of `mode` on the band `meters`; nothing where the button sends nothing.
std::optional<Tune> FindModePreset(Mode mode, std::int16_t meters);

}  // namespace vorlane
