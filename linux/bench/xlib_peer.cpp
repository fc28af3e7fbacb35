// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick for a click: a bare Xlib window with one button where the panel has "40M",
// which sends the same five commands through libdbus when a left click is released on it, and
// draws the button afterwards. Sends the panel's start-up commands when it opens.
//
//   vorlane-bench-xlib              the window, until it is closed or killed
//   vorlane-bench-xlib --burst N    no window: N bursts of five commands, as fast as the bus takes
//                                   them (the bus floor)
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "linux/bench/peer_bus.h"

namespace {

using vorlane::bench::Rect;

void DrawButton(Display* display, Window window, GC gc, const Rect& button, bool down) {
    const unsigned long face = down ? 0x909090 : 0xd8d8d8;
    XSetForeground(display, gc, face);
    XFillRectangle(display, window, gc, button.x, button.y, static_cast<unsigned>(button.width),
                   static_cast<unsigned>(button.height));
    XSetForeground(display, gc, 0x000000);
    XDrawRectangle(display, window, gc, button.x, button.y, static_cast<unsigned>(button.width - 1),
                   static_cast<unsigned>(button.height - 1));
    XDrawString(display, window, gc, button.x + 10, button.y + button.height / 2 + 4, "40M", 3);
    XFlush(display);
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "--burst") == 0) {
        DBusConnection* bus = vorlane::bench::JoinSessionBus();
        if (bus == nullptr) return 1;
        for (long bursts = std::atol(argv[2]); bursts > 0; --bursts) {
            vorlane::bench::Send(bus, vorlane::bench::kForty);
        }
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return 0;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return 1;
    DBusConnection* bus = vorlane::bench::JoinSessionBus();
    if (bus == nullptr) return 1;
    vorlane::bench::Send(bus, vorlane::bench::kStartUp);

    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(
        display, RootWindow(display, screen), vorlane::bench::kWindowX, vorlane::bench::kWindowY,
        static_cast<unsigned>(vorlane::TwipsToPixels(vorlane::kWindow.client_width_twips, 96)),
        static_cast<unsigned>(vorlane::TwipsToPixels(vorlane::kWindow.client_height_twips, 96)), 0,
        BlackPixel(display, screen), 0xf0f0f0);
    XStoreName(display, window, "Vorlane Xlib peer");
    XSelectInput(display, window, ExposureMask | ButtonPressMask | ButtonReleaseMask);
    XMapWindow(display, window);
    GC gc = XCreateGC(display, window, 0, nullptr);
    const Rect button = vorlane::bench::FortyRect();

    bool pressed = false;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        switch (event.type) {
            case Expose: DrawButton(display, window, gc, button, pressed); break;
            case ButtonPress:
                if (event.xbutton.button == Button1 &&
                    button.Contains(event.xbutton.x, event.xbutton.y)) {
                    pressed = true;
                    DrawButton(display, window, gc, button, true);
                }
                break;
            case ButtonRelease:
                if (event.xbutton.button != Button1 || !pressed) break;
                pressed = false;
                if (button.Contains(event.xbutton.x, event.xbutton.y)) {
                    vorlane::bench::Send(bus, vorlane::bench::kForty);
                }
                DrawButton(display, window, gc, button, false);
                break;
            default: break;
        }
    }
}
