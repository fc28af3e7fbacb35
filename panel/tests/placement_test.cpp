// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "panel/layout.h"
#include "panel/placement.h"

namespace vorlane::test {
namespace {

TEST(Placement, MovesOnlyAWindowWhoseTitleBarIsOnNoScreen) {
    const ScreenArea screens[] = {
        {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}},
        {{1920, -200, 1280, 1024}, {1920, -200, 1280, 1024}},
    };
    struct Case {
        PixelPoint saved;
        PixelPoint placed;
    };
    const Case cases[] = {
        {{71, 162}, {71, 162}},            // on the first screen
        {{2000, -150}, {2000, -150}},      // on the second, above the first's top
        {{-100, 500}, {-100, 500}},        // partly off the left edge, title bar still in reach
        {{100, 1000}, {100, 1000}},        // title bar at the bottom, still in reach
        {{-500, 300}, {0, 300}},           // off the left edge
        {{100, 1100}, {100, 1040 - 614}},  // below the first screen
        {{3500, 0}, {3200 - 122, 0}},      // right of the second screen
        {{2500, -900}, {2500, -200}},      // above the second screen
        {{-6000, -6000}, {0, 0}},          // far away: the nearest corner
    };
    for (const Case& c : cases) {
        const PixelPoint placed = PlaceOnScreens({c.saved.x, c.saved.y, 122, 614}, 30, screens);
        EXPECT_EQ(placed, c.placed)
            << c.saved.x << "," << c.saved.y << " went to " << placed.x << "," << placed.y;
    }
}

TEST(Placement, NoScreensKeepsThePosition) {
    EXPECT_EQ(PlaceOnScreens({-6000, 40, 122, 614}, 30, {}), (PixelPoint{-6000, 40}));
}

// 1001 twips is 66.73 pixels at 96 DPI: an unmoved window gives back the twips it was given.
TEST(WindowCoordinate, ReadsBackExactlyUntilTheWindowMoves) {
    WindowCoordinate left;
    const int pixels = left.Set(1001.0f, 96);
    EXPECT_EQ(pixels, 67);
    EXPECT_EQ(left.Twips(67, 96), 1001.0f);
    EXPECT_EQ(left.Twips(68, 96), 1020.0f);  // moved by a pixel
    EXPECT_EQ(left.Twips(67, 144), 670.0f);  // the same pixel on a screen of another DPI
    EXPECT_EQ(WindowCoordinate().Twips(100, 96), 1500.0f);
    EXPECT_EQ(left.Set(-300.0f, 96), -20);
    EXPECT_EQ(left.Set(2147483647.0f, 96), TwipsToPixels(2147483647, 96));
}

}  // namespace
}  // namespace vorlane::test
