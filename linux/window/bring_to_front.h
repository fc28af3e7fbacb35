// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing the panel's window to the front when asked from outside (a second start on the same
// settings file), not by a click of the user's in it.
#pragma once

class QWidget;

namespace vorlane {

// Restores the window if minimised, raises it and asks for the keyboard focus. A window manager
// decides, as for any program (one that prevents focus stealing may only mark the window). On
// X11 without a window manager the window takes the focus itself: Qt would ask with the time of
// the last event it saw, which the X server refuses once a later focus change has been made.
void BringToFront(QWidget& window);

}  // namespace vorlane
