// SPDX-License-Identifier: GPL-3.0-or-later
// Where the window opens when its saved position would put it out of reach.
//
// A saved position stays exactly as it is while some part of the window's title bar lies on a
// screen, so the user can still grab it. When none does (a monitor was unplugged, the settings
// file was edited), the window moves to the nearest place where all of it lies in the work area
// of the screen nearest to it. Both front ends ask this one rule, in pixels of the desktop.
#pragma once

#include <optional>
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

// One coordinate of the window's position (its left or its top), set in twips by start-up and
// read back in twips at shutdown. Until the window moves it reads back as exactly the twips it
// was given, whatever rounding the screen's DPI needed, so a start and a close without a move
// leave the saved position as it was; after a move it is the pixel turned into twips.
class WindowCoordinate {
  public:
    // The pixel at which to place the window for `twips`, its whole part taken.
    int Set(float twips, int dpi);
    // The coordinate in twips of a window that stands at `pixels`.
    float Twips(int pixels, int dpi) const;

  private:
    struct Placed {
        float twips;
        int pixels;
        int dpi;  // a move to a screen of another DPI is a move
    };
    std::optional<Placed> placed_;
};

}  // namespace vorlane
