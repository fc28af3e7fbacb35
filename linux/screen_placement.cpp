#include "linux/screen_placement.h"

#include <algorithm>
#include <limits>

namespace vorlane {

namespace {

// Squared distance between two rectangles; 0 when they overlap.
long long Distance(const QRect& a, const QRect& b) {
    const long long dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const long long dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx * dx + dy * dy;
}

// The nearest start in [low, high - length] on one axis; the low end when it does not fit.
int Fit(int start, int length, int low, int high) {
    return std::max(low, std::min(start, high - length));
}

}  // namespace

QPoint PlaceOnScreens(const QRect& window, int title_bar_height, const QList<ScreenArea>& screens) {
    const QRect title_bar(window.topLeft(), QSize(window.width(), title_bar_height));
    const bool reachable = std::any_of(screens.begin(), screens.end(), [&](const ScreenArea& s) {
        return s.geometry.intersects(title_bar);
    });
    if (reachable || screens.isEmpty()) return window.topLeft();

    const ScreenArea* nearest = nullptr;
    long long best = std::numeric_limits<long long>::max();
    for (const ScreenArea& screen : screens) {
        const long long distance = Distance(window, screen.geometry);
        if (distance < best) {
            best = distance;
            nearest = &screen;
        }
    }
    const QRect& area = nearest->available;
    return {Fit(window.x(), window.width(), area.left(), area.x() + area.width()),
            Fit(window.y(), window.height(), area.top(), area.y() + area.height())};
}

}  // namespace vorlane
