// Where a window opens when its saved position would put it out of reach.
//
// A saved position stays exactly as it is while some part of the window's title bar lies on a
// screen, so the user can still grab it. When none does (a monitor was unplugged, the settings
// file was edited), the window moves to the nearest place where all of it lies on the screen
// nearest to it.
#pragma once

#include <QList>
#include <QPoint>
#include <QRect>

namespace vorlane {

struct ScreenArea {
    QRect geometry;   // the whole screen, in the desktop's coordinates
    QRect available;  // without panels and docks
};

// The top-left corner for `window` (its frame, title bar included) on these screens.
QPoint PlaceOnScreens(const QRect& window, int title_bar_height, const QList<ScreenArea>& screens);

}  // namespace vorlane
