/*
 * Checks the static control table against its window: controls end inside the client area, names
 * are distinct, tab order begins at the initial focus, and twips convert to whole pixels.
 */
#include <gtest/gtest.h>

#include <set>

#include "panel/layout.h"

namespace vorlane {
namespace {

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
        EXPECT_LE(left + c.width_twips, kWindow.client_width_twips);
        EXPECT_LE(top + c.height_twips, kWindow.client_height_twips);
        for (int twips : {c.left_twips, c.top_twips, c.width_twips, c.height_twips}) {
            // At 96 dots per inch a pixel is 1440 / 96 = 15 twips, so multiples of 15 need no
            // rounding there.
            EXPECT_EQ(twips % 15, 0);
        }
        // Holds both ways: an option button must have a container, and no other kind may have one.
        EXPECT_EQ(c.container.has_value(), c.kind == ControlKind::OptionButton);
    }
    // A name used twice would enter the set once and make the count fall short.
    EXPECT_EQ(names.size(), 22u);
}

TEST(Layout, TabOrderStartsOnTwentyMetres) {
    const auto order = TabOrder();
    EXPECT_EQ(order.front(), kInitialFocus);
    EXPECT_EQ(Spec(kInitialFocus).caption, "20M");
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(Spec(order[i]).tab_index, static_cast<int>(i));
}

TEST(Layout, TwipsToPixels) {
    EXPECT_EQ(TwipsToPixels(1800, 96), 120);
    EXPECT_EQ(TwipsToPixels(8715, 96), 581);
    EXPECT_EQ(TwipsToPixels(8715, 192), 1162);
    EXPECT_EQ(TwipsToPixels(-300, 96), -20);
    EXPECT_EQ(TwipsToPixels(1065, 144), 107);  // 106.5 rounds away from zero
}

}  // namespace
}  // namespace vorlane
