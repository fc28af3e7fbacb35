// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "panel/layout.h"

namespace vorlane::test {
namespace {

// Checks the constant control table and the functions that read it: placing a control on the
// window, ordering by tab index, finding by name or caption, looking up shortcut help, and
// converting twips to pixels. The tests share nothing but that table, so they can run in any
// order. Some loop over the whole table and so cover a control added later; others pin literal
// values that must change along with the table.
TEST(Layout, OptionsAreMeasuredFromTheirFrame) {
    EXPECT_EQ(PlaceOnWindow(Spec(ControlId::ModeCW)), (TwipsPoint{600, 5280}));
    EXPECT_EQ(PlaceOnWindow(Spec(ControlId::RFGainMin20)), (TwipsPoint{480, 8160}));
}

TEST(Layout, EveryControlFitsTheClientAreaInWholePixels) {
    std::set<std::string_view> names;
    for (const ControlSpec& c : kControls) {
        SCOPED_TRACE(c.name);
        names.insert(c.name);
        const auto [left, top] = PlaceOnWindow(c);
        // PlaceOnWindow has already added the frame's offset for an option, so these sums are
        // window coordinates and compare directly with the client size.
        EXPECT_LE(left + c.width_twips, kWindow.client_width_twips);
        EXPECT_LE(top + c.height_twips, kWindow.client_height_twips);
        for (int twips : {c.left_twips, c.top_twips, c.width_twips, c.height_twips}) {
            // A twip is 1/1440 inch, so a pixel at 96 DPI is 15 twips, and a multiple of 15
            // converts there without rounding.
            EXPECT_EQ(twips % 15, 0);
        }
        EXPECT_EQ(c.container.has_value(), c.kind == ControlKind::OptionButton);
    }
    // The set drops duplicates, so a repeated name lowers the count just as a missing control
    // does.
    EXPECT_EQ(names.size(), 22u);
}

TEST(Layout, TabOrderStartsOnTwentyMetres) {
    const auto order = TabOrder();
    EXPECT_EQ(order.front(), kInitialFocus);
    EXPECT_EQ(Spec(kInitialFocus).caption, "20M");
    // Tab indexes must run from 0 without a gap or a repeat: position i has to hold index i.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(Spec(order[i]).tab_index, static_cast<int>(i));
}

// A script names a control by its name in the table or by its caption.
TEST(Layout, FindControlByNameOrCaption) {
    struct Case {
        std::string_view asked;
        std::optional<ControlId> found;
    };
    // Matching is exact in case and spaces: the 80 metre caption is "80 M", so "80M" finds
    // nothing, while "40M" matches.
    const Case cases[] = {
        {"Meter40", ControlId::Meter40},
        {"40M", ControlId::Meter40},
        {"80 M", ControlId::Meter80},
        {">", ControlId::Up},
        {"<", ControlId::Down},
        {"Up", ControlId::Up},
        {"RTTY", ControlId::ModeRTTY},
        {"ModeRTTY", ControlId::ModeRTTY},
        {"-10 dB", ControlId::RFGainMin10},
        {"RFGainMin10", ControlId::RFGainMin10},
        {"RF Gain", ControlId::RFGain},
        {"Mode", ControlId::ModeFrame},
        {"V1.2", ControlId::Version},
        {"Label1", ControlId::Label1},
        {"80M", std::nullopt},
        {"meter40", std::nullopt},
        {"40m", std::nullopt},
        {"", std::nullopt},
        {" 40M", std::nullopt},
        {"-10dB", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.asked));
        const ControlSpec* found = FindControl(c.asked);
        // Ends the test on a mismatch, so c.found holds a value whenever it is dereferenced below.
        ASSERT_EQ(found != nullptr, c.found.has_value());
        if (found) {
            EXPECT_EQ(found->id, *c.found);
        }
    }
    // No caption is another control's name, so either way of naming finds one control.
    for (const ControlSpec& c : kControls) {
        const ControlSpec* by_caption = FindControl(c.caption);
        ASSERT_NE(by_caption, nullptr);
        EXPECT_EQ(by_caption->id, c.id) << c.caption;
    }
}

TEST(Layout, EveryButtonAndOptionHasAShortcutAndATooltip) {
    EXPECT_EQ(Tooltip(*HelpFor(ControlId::Meter40)),
              "40 metre band (7): tunes the receiver to the band, with the chosen mode's preset");
    EXPECT_EQ(Tooltip(*HelpFor(ControlId::Up)).substr(0, 31), "Frequency window up (Page Up): ");
    EXPECT_EQ(Tooltip(*HelpFor(ControlId::RFGainMin20)).substr(0, 21), "RF gain -20 dB (F8): ");
    for (ControlId none :
         {ControlId::ModeFrame, ControlId::RFGain, ControlId::Version, ControlId::Label1}) {
        EXPECT_EQ(HelpFor(none), nullptr);
    }
    // The digits run down the band column, 10M to 80 M.
    const ControlId bands[] = {ControlId::Meter10, ControlId::Meter12, ControlId::Meter15,
                               ControlId::Meter17, ControlId::Meter20, ControlId::Meter30,
                               ControlId::Meter40, ControlId::Meter60, ControlId::Meter80};
    // Index 6 is Meter40, whose key is therefore "7", as in its tooltip above.
    for (std::size_t i = 0; i < std::size(bands); ++i) {
        EXPECT_EQ(KeyLabel(HelpFor(bands[i])->key), std::to_string(i + 1));
    }
}

// Both toolkits take an '&' in a caption for the mark of a shortcut key and hide it; no caption
// holds one, so each is shown as it is written on both.
TEST(Layout, NoCaptionHoldsAnAmpersand) {
    for (const ControlSpec& c : kControls) {
        EXPECT_EQ(c.caption.find('&'), std::string_view::npos) << c.name;
    }
}

TEST(Layout, TwipsToPixels) {
    EXPECT_EQ(TwipsToPixels(1800, 96), 120);
    // 8715 * 96 / 1440 is exactly 581; doubling the DPI doubles the result.
    EXPECT_EQ(TwipsToPixels(8715, 96), 581);
    EXPECT_EQ(TwipsToPixels(8715, 192), 1162);
    EXPECT_EQ(TwipsToPixels(-300, 96), -20);
    EXPECT_EQ(TwipsToPixels(1065, 144), 107);  // 106.5 rounds away from zero
}

}  // namespace
}  // namespace vorlane::test
