// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/layout.h"

#include <algorithm>

namespace vorlane {

namespace {
// Compile-time checks first pin the layout and help tables to the rules the rest relies on, so a
// wrong row stops the build instead of misplacing a control. The order check matters most: Spec()
// uses a ControlId as an index into kControls, and TabOrder() sorts through it. The remaining
// functions look rows up in those tables, build tooltip text from a help row and its key label,
// and cut or scale text to a given room. They keep no state between calls.
constexpr bool RowsFollowTheIds() {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (static_cast<std::size_t>(kControls[i].id) != i) return false;
    }
    return true;
}
static_assert(RowsFollowTheIds(), "kControls must list the controls in the order of ControlId");
// 1800 * 96 / 1440 is 120 and 8715 * 96 / 1440 is 581, both exact, so a new window size must be
// entered here too.
static_assert(TwipsToPixels(kWindow.client_width_twips, 96) == 120);
static_assert(TwipsToPixels(kWindow.client_height_twips, 96) == 581);

// Every button and option has exactly one row of help, and nothing else has one.
constexpr bool EveryPressableControlHasOneHelpRow() {
    for (const ControlSpec& c : kControls) {
        const bool pressable =
            c.kind == ControlKind::CommandButton || c.kind == ControlKind::OptionButton;
        int rows = 0;
        // Counting the rows, not stopping at the first match, catches a doubled row, which
        // HelpFor() would hide by returning the first.
        for (const ControlHelp& help : kControlHelp) rows += help.id == c.id ? 1 : 0;
        if (rows != (pressable ? 1 : 0)) return false;
    }
    return true;
}
static_assert(EveryPressableControlHasOneHelpRow());

constexpr bool NoTwoControlsShareAKey() {
    for (std::size_t i = 0; i < kControlHelp.size(); ++i) {
        for (std::size_t j = i + 1; j < kControlHelp.size(); ++j) {
            if (kControlHelp[i].key == kControlHelp[j].key) return false;
        }
    }
    return true;
}
static_assert(NoTwoControlsShareAKey());
}  // namespace

std::array<ControlId, kControls.size()> TabOrder() {
    std::array<ControlId, kControls.size()> order{};
    std::transform(kControls.begin(), kControls.end(), order.begin(),
                   [](const ControlSpec& c) { return c.id; });
    // The sort is not stable, so a definite order needs distinct tab indexes; the table uses 0 to
    // 21 once each, from Meter20 to Version.
    std::sort(order.begin(), order.end(),
              [](ControlId a, ControlId b) { return Spec(a).tab_index < Spec(b).tab_index; });
    return order;
}

std::string_view KeyLabel(ShortcutKey key) {
    // Indexed by ShortcutKey, so the labels must stand in its order: PageUp is value 12 and reads
    // "Page Up". A new key needs its label at the same place.
    static constexpr std::array<std::string_view, 18> kLabels = {
        "1", "2", "3", "4",       "5",         "6",  "7",  "8",  "9",
        "C", "S", "R", "Page Up", "Page Down", "F5", "F6", "F7", "F8",
    };
    return kLabels[static_cast<std::size_t>(key)];
}

const ControlHelp* HelpFor(ControlId id) {
    const auto* help = std::find_if(kControlHelp.begin(), kControlHelp.end(),
                                    [id](const ControlHelp& h) { return h.id == id; });
    return help == kControlHelp.end() ? nullptr : help;
}

std::string Tooltip(const ControlHelp& help) {
    std::string text(help.what);
    text += " (";
    text += KeyLabel(help.key);
    text += "): ";
    text += help.does;
    return text;
}

std::string_view LeadingCharacters(std::string_view utf8, std::size_t count) {
    std::size_t end = 0;
    for (std::size_t characters = 0; end < utf8.size(); ++end) {
        const bool continuation = (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80;
        // Stops at the first byte of character count + 1, so a character of several bytes is never
        // split. With a two-byte letter, then "1", and a count of 1, end stops at 2.
        if (!continuation && characters++ == count) break;
    }
    return utf8.substr(0, end);
}

double FontScaleThatFits(const std::function<bool(double scale)>& fits) {
    constexpr int kSteps = 32;
    // Tries 32/32 down to 9/32, largest first; 8/32 is the fallback below, returned without asking
    // fits.
    for (int step = kSteps; step > kSteps / 4; --step) {
        const double scale = static_cast<double>(step) / kSteps;
        if (fits(scale)) return scale;
    }
    return 0.25;
}

const ControlSpec* FindControl(std::string_view name_or_caption) {
    // A full pass over the names comes before the captions. The match is exact: "40M" finds
    // Meter40 by caption, but the 80 m caption needs its space, "80 M".
    for (auto field : {&ControlSpec::name, &ControlSpec::caption}) {
        for (const ControlSpec& c : kControls) {
            if (c.*field == name_or_caption) return &c;
        }
    }
    return nullptr;
}

}  // namespace vorlane
