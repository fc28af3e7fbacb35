// SPDX-License-Identifier: GPL-3.0-or-later
#include "panel/placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "panel/layout.h"

namespace vorlane {

namespace {

// Decides where the window opens and remembers the position it was given. PlaceOnScreens() keeps a
// window whose title bar overlaps a screen, and otherwise picks the nearest screen and fits each
// axis into its work area. WindowCoordinate separately converts one axis between twips and pixels,
// so Set() must come before Twips() can return the original value.
bool Intersect(const PixelRect& a, const PixelRect& b) {
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

// Squared distance between two rectangles; 0 when they overlap.
long long Distance(const PixelRect& a, const PixelRect& b) {
    // At most one of the two gaps is positive. The result is long long because a gap of 50000
    // pixels squared already overflows int.
    const long long dx = std::max({0, b.left - (a.left + a.width), a.left - (b.left + b.width)});
    const long long dy = std::max({0, b.top - (a.top + a.height), a.top - (b.top + b.height)});
    return dx * dx + dy * dy;
}

// The nearest start in [low, high - length] on one axis; the low end when it does not fit.
int Fit(int start, int length, int low, int high) {
    // The outer max lets the low end win, so a window too large keeps its top-left corner in view.
    return std::max(low, std::min(start, high - length));
}

}  // namespace

PixelPoint PlaceOnScreens(const PixelRect& window, int title_bar_height,
                          std::span<const ScreenArea> screens) {
    const PixelRect title_bar{window.left, window.top, window.width, title_bar_height};
    const bool reachable = std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& s) {
        return Intersect(s.whole, title_bar);
    });
    // The empty case must return here, as front() below needs a screen.
    if (reachable || screens.empty()) return {window.left, window.top};

    const ScreenArea* nearest = &screens.front();
    long long best = std::numeric_limits<long long>::max();
    for (const ScreenArea& screen : screens) {
        const long long distance = Distance(window, screen.whole);
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    const PixelRect& area = nearest->work;
    return {Fit(window.left, window.width, area.left, area.left + area.width),
            Fit(window.top, window.height, area.top, area.top + area.height)};
}

int WindowCoordinate::Set(float twips, int dpi) {
    using Limits = std::numeric_limits<int>;
    // Clamped before the cast, since converting an out-of-range double to int is undefined.
    const double whole =
        std::clamp(std::trunc(static_cast<double>(twips)), static_cast<double>(Limits::min()),
                   static_cast<double>(Limits::max()));
    placed_ = Placed{twips, TwipsToPixels(static_cast<int>(whole), dpi), dpi};
    return placed_->pixels;
}

float WindowCoordinate::Twips(int pixels, int dpi) const {
    // 100 twips at 96 DPI become pixel 7, which converts back to 105; returning the stored value
    // keeps the 100.
    if (placed_ && placed_->pixels == pixels && placed_->dpi == dpi) return placed_->twips;
    return static_cast<float>(PixelsToTwips(pixels, dpi));
}

}  // namespace vorlane
