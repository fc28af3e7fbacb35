// SPDX-License-Identifier: GPL-3.0-or-later
// The panel window and its controls, as both front ends build them.
//
// Places and sizes are in twips (1/1440 inch; 15 twips a pixel at 96 dots per inch). An option
// button's place is measured from its frame's outer top-left corner, every other control's from
// the window's client area. The rows stand in the order of the window's definition; the tab
// index gives the keyboard order ("20M", index 0, holds the focus when the window opens).
//
// The controls' names (Label1, RFGainMin10, ModeRTTY), the handlers named after them
// (Meter40_Click, Form_Unload), the state's CenterHz and the caption "Vorlanes" keep the spelling
// operators and receivers know them by: scripts and the bus interface use them. Our own names
// elsewhere are spelled as the code spells them (centre, not center).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vorlane {

// clang-format off
enum class ControlId {
    Meter10, Up, Down, Meter60, Meter80,
    RFGain, RFGainMin20, RFGainMin10, RFGainPlus0, RFGainPlus10,
    Meter12, Meter15,
    ModeFrame, ModeRTTY, ModeSSB, ModeCW,
    Meter17, Meter30, Meter20, Meter40,
    Version, Label1,
};
// clang-format on

enum class ControlKind { CommandButton, OptionButton, Frame, Label };

struct ControlSpec {
    ControlId id;
    ControlKind kind;
    std::string_view name;
    std::optional<ControlId> container;  // none: the window's client area
    std::string_view caption;
    int left_twips;
    int top_twips;
    int width_twips;
    int height_twips;
    int tab_index;
};

struct WindowSpec {
    std::string_view name;
    std::string_view title;
    int client_width_twips;
    int client_height_twips;
};

inline constexpr WindowSpec kWindow = {"Vorlane", "Vorlanes", 1800, 8715};

inline constexpr std::string_view kVersionText = "V1.2";

namespace layout_table {
using enum ControlId;
inline constexpr auto kButton = ControlKind::CommandButton;
inline constexpr auto kOption = ControlKind::OptionButton;
inline constexpr auto kFrame = ControlKind::Frame;
inline constexpr auto kLabel = ControlKind::Label;
inline constexpr std::optional<ControlId> kInWindow = std::nullopt;

// clang-format off
inline constexpr std::array<ControlSpec, 22> kControls = {{
    // id            kind      name            container  caption    left  top   width height tab
    {Meter10,      kButton, "Meter10",      kInWindow, "10M",      600,  600,  615,  375,  20},
    {Up,           kButton, "Up",           kInWindow, ">",       1320,  600,  375, 4215,  18},
    {Down,         kButton, "Down",         kInWindow, "<",        120,  600,  375, 4215,  17},
    {Meter60,      kButton, "Meter60",      kInWindow, "60M",      600, 3960,  615,  375,  16},
    {Meter80,      kButton, "Meter80",      kInWindow, "80 M",     600, 4440,  615,  375,  15},
    {RFGain,       kFrame,  "RFGain",       kInWindow, "RF Gain",  240, 6840, 1335, 1695,   9},
    {RFGainMin20,  kOption, "RFGainMin20",  RFGain,    "-20 dB",   240, 1320,  855,  255,  13},
    {RFGainMin10,  kOption, "RFGainMin10",  RFGain,    "-10 dB",   240,  960,  855,  255,  12},
    {RFGainPlus0,  kOption, "RFGainPlus0",  RFGain,    "+0 dB",    240,  600,  855,  255,  11},
    {RFGainPlus10, kOption, "RFGainPlus10", RFGain,    "+10 dB",   240,  240,  855,  255,  10},
    {Meter12,      kButton, "Meter12",      kInWindow, "12M",      600, 1080,  615,  375,   8},
    {Meter15,      kButton, "Meter15",      kInWindow, "15M",      600, 1560,  615,  375,   7},
    {ModeFrame,    kFrame,  "ModeFrame",    kInWindow, "Mode",     240, 5040, 1335, 1695,   4},
    {ModeRTTY,     kOption, "ModeRTTY",     ModeFrame, "RTTY",     360, 1200,  855,  375,  19},
    {ModeSSB,      kOption, "ModeSSB",      ModeFrame, "SSB",      360,  720,  735,  375,   6},
    {ModeCW,       kOption, "ModeCW",       ModeFrame, "CW",       360,  240,  735,  375,   5},
    {Meter17,      kButton, "Meter17",      kInWindow, "17M",      600, 2040,  615,  375,   3},
    {Meter30,      kButton, "Meter30",      kInWindow, "30M",      600, 3000,  615,  375,   2},
    {Meter20,      kButton, "Meter20",      kInWindow, "20M",      600, 2520,  615,  375,   0},
    {Meter40,      kButton, "Meter40",      kInWindow, "40M",      600, 3480,  615,  375,   1},
    {Version,      kLabel,  "Version",      kInWindow, kVersionText, 1200, 240, 495,  255,  21},
    {Label1,       kLabel,  "Label1",       kInWindow, "QZ9X",     120,  240, 1035,  255,  14},
}};
// clang-format on
}  // namespace layout_table

using layout_table::kControls;

// The options chosen when the window opens, and the control that holds the focus.
inline constexpr std::array<ControlId, 2> kInitiallyChosen = {ControlId::ModeSSB,
                                                              ControlId::RFGainPlus0};
inline constexpr ControlId kInitialFocus = ControlId::Meter20;

constexpr const ControlSpec& Spec(ControlId id) { return kControls[static_cast<std::size_t>(id)]; }

// Where a control stands on the window's client area, in twips: an option button's place is
// its frame's place plus its own.
struct TwipsPoint {
    int left;
    int top;
    bool operator==(const TwipsPoint&) const = default;
};
constexpr TwipsPoint PlaceOnWindow(const ControlSpec& control) {
    if (!control.container) return {control.left_twips, control.top_twips};
    const ControlSpec& frame = Spec(*control.container);
    return {frame.left_twips + control.left_twips, frame.top_twips + control.top_twips};
}

// Label1 shows the call sign on one line, never wrapped, over the top line's room up to a
// little before the version. Up to kCallSignShownWhole characters are shown whole (a portable
// or maritime call such as "VE3/DL1ABC/P"): in the window's font where they fit, else in the
// largest smaller size that fits, for letters as wide as W. A longer call sign is cut at the
// label's right edge with an ellipsis; its tooltip and its accessible name hold it whole.
inline constexpr std::size_t kCallSignShownWhole = 12;

// The first `count` characters of a UTF-8 text (all of it when it has fewer).
std::string_view LeadingCharacters(std::string_view utf8, std::size_t count);

// The largest scale of a font, from 1 down in steps of 1/32 to 1/4, at which `fits` finds the
// text fits; 1/4 when it fits at none.
double FontScaleThatFits(const std::function<bool(double scale)>& fits);

// The keys that press a control wherever the focus is in the window: a digit or a letter is
// that key, unshifted; the rest are named keys.
// clang-format off
enum class ShortcutKey {
    Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    C, S, R,
    PageUp, PageDown,
    F5, F6, F7, F8,
};
// clang-format on

// How the key reads in a tooltip and in the README's table ("7", "Page Up", "F5").
std::string_view KeyLabel(ShortcutKey key);

// One row a pressable control: its shortcut, and its tooltip (the same text is its accessible
// description) in two parts, "what (key): does", at most 79 characters in all, so that every
// reader of a tooltip's text gets it whole.
struct ControlHelp {
    ControlId id;
    ShortcutKey key;
    std::string_view what;
    std::string_view does;
};

namespace help_table {
using enum ControlId;
using enum ShortcutKey;
// clang-format off
inline constexpr std::string_view kBand = "tunes the receiver to the band, with the chosen mode's preset";
inline constexpr std::string_view kGain = "sets the receiver's RF gain";
inline constexpr std::array<ControlHelp, 18> kControlHelp = {{
    // id          key       what                        does
    {Meter10,      Digit1,   "10 metre band",            kBand},
    {Meter12,      Digit2,   "12 metre band",            kBand},
    {Meter15,      Digit3,   "15 metre band",            kBand},
    {Meter17,      Digit4,   "17 metre band",            kBand},
    {Meter20,      Digit5,   "20 metre band",            kBand},
    {Meter30,      Digit6,   "30 metre band",            "chooses CW and tunes the receiver to the band's CW preset"},
    {Meter40,      Digit7,   "40 metre band",            kBand},
    {Meter60,      Digit8,   "60 metre band",            "tunes the receiver to the band's USB preset in every mode"},
    {Meter80,      Digit9,   "80 metre band",            kBand},
    {ModeCW,       C,        "CW",                       "tunes the receiver to the band's CW preset, if it has one"},
    {ModeSSB,      S,        "SSB",                      "retunes the receiver to the stored centre, in the band's sideband"},
    {ModeRTTY,     R,        "RTTY",                     "tunes the receiver to the band's RTTY preset, if it has one"},
    {Up,           PageUp,   "Frequency window up",      "slides the receiver's window up the band"},
    {Down,         PageDown, "Frequency window down",    "slides the receiver's window down the band"},
    {RFGainPlus10, F5,       "RF gain +10 dB",           kGain},
    {RFGainPlus0,  F6,       "RF gain +0 dB",            kGain},
    {RFGainMin10,  F7,       "RF gain -10 dB",           kGain},
    {RFGainMin20,  F8,       "RF gain -20 dB",           kGain},
}};
// clang-format on
}  // namespace help_table

using help_table::kControlHelp;

// The row of a button or option; nullptr for a label or a frame.
const ControlHelp* HelpFor(ControlId id);

// "40 metre band (7): tunes the receiver to the band, with the chosen mode's preset".
std::string Tooltip(const ControlHelp& help);

// The control that a script names by its name in the layout table ("Meter40") or by its
// caption ("40M"); nullptr when no control has that name or caption. Names are tried first.
const ControlSpec* FindControl(std::string_view name_or_caption);

// The controls in the order of their tab index.
std::array<ControlId, kControls.size()> TabOrder();

// Twips to pixels at `dpi` dots per inch, rounded to the nearest pixel (15 twips a pixel at 96).
constexpr int TwipsToPixels(int twips, int dpi) {
    const long long scaled = static_cast<long long>(twips) * dpi;
    return static_cast<int>((scaled >= 0 ? scaled + 720 : scaled - 720) / 1440);
}

constexpr double PixelsToTwips(double pixels, int dpi) { return pixels * 1440.0 / dpi; }

}  // namespace vorlane
