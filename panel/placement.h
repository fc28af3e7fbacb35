// Where the window opens when its saved position would put it out of reach.
//
// A saved position stays exactly as it is while some part of the window's title bar lies on a
// screen, so the user can still grab it. When none does (a monitor was unplugged, the settings
// file was edited), the window moves to the nearest place where all of it lies in the work area
// of the screen nearest to it. Both front ends ask this one rule, in pixels of the desktop.
#pragma once

#include <span>

namespace vorlane {

struct PixelRect {
    int left;
    int top;
    int width;
    int height;
};

struct PixelPoint {
    int x;
    int y;
    bool operator==(const PixelPoint&) const = default;
};

struct ScreenArea {
    PixelRect whole;  // the whole screen, in the desktop's coordinates
    PixelRect work;   // without task bars, panels and docks
};

// The top-left corner for `window` (its outer frame, title bar included).
PixelPoint PlaceOnScreens(const PixelRect& window, int title_bar_height,
                          std::span<const ScreenArea> screens);

}  // namespace vorlane
