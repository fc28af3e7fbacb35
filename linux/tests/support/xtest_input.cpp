// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/tests/support/xtest_input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace vorlane::test {

namespace {

// Turns each move, button or key change into an XTest request on a connection of its own, then
// waits with XSync until the server has processed it. The input methods use the display unchecked,
// so Usable must have returned true first.
Display* Of(void* display) { return static_cast<Display*>(display); }

KeySym SymOf(XTestInput::Key key) {
    switch (key) {
        case XTestInput::Key::Space: return XK_space;
        case XTestInput::Key::Return: return XK_Return;
        case XTestInput::Key::Digit7: return XK_7;
        case XTestInput::Key::F7: return XK_F7;
    }
    // Reached only by a value outside the enumerators.
    return NoSymbol;
}

}  // namespace

XTestInput::XTestInput() : display_(XOpenDisplay(nullptr)) {}

XTestInput::~XTestInput() {
    if (display_ != nullptr) XCloseDisplay(Of(display_));
}

bool XTestInput::Usable() const {
    int event = 0, error = 0, major = 0, minor = 0;
    // The null test comes first because the query needs an open connection.
    return display_ != nullptr &&
           XTestQueryExtension(Of(display_), &event, &error, &major, &minor) == True;
}

void XTestInput::MoveTo(int x, int y) {
    XTestFakeMotionEvent(Of(display_), DefaultScreen(Of(display_)), x, y, CurrentTime);
    // False keeps events already queued on this connection.
    XSync(Of(display_), False);
}

void XTestInput::Button(bool down) {
    XTestFakeButtonEvent(Of(display_), 1, down ? True : False, CurrentTime);
    XSync(Of(display_), False);
}

void XTestInput::KeyTo(Key key, bool down) {
    // XTest takes keycodes, so the symbol is looked up in the current keyboard mapping.
    XTestFakeKeyEvent(Of(display_), XKeysymToKeycode(Of(display_), SymOf(key)), down ? True : False,
                      CurrentTime);
    XSync(Of(display_), False);
}

}  // namespace vorlane::test
