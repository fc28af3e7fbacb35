// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/window/bring_to_front.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstring>

namespace vorlane {

namespace {

// Whether a window manager that follows the freedesktop hints runs on the X server: the root
// window names its check window.
bool WindowManagerRuns(xcb_connection_t* x) {
    static constexpr char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks for the atom only if it already exists, so a server where nobody has used the
    // name answers XCB_ATOM_NONE rather than creating it.
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 1, std::strlen(kCheck), kCheck), nullptr);
    // With no answer a window manager is assumed, so BringToFront leaves the focus alone.
    if (atom == nullptr) return true;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        x, xcb_get_property(x, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
    const bool runs = atom->atom != XCB_ATOM_NONE && property != nullptr &&
                      xcb_get_property_value_length(property) > 0;
    std::free(property);
    std::free(atom);
    return runs;
}

}  // namespace

void BringToFront(QWidget& window) {
    // Clears only the minimised bit, so a maximised window comes back maximised.
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || WindowManagerRuns(x11->connection())) return;
    // XCB_CURRENT_TIME makes the server use its own clock, so the request can't be older than the
    // last focus change.
    xcb_set_input_focus(x11->connection(), XCB_INPUT_FOCUS_PARENT,
                        static_cast<xcb_window_t>(window.winId()), XCB_CURRENT_TIME);
    // xcb only queues the request; the flush sends it now.
    xcb_flush(x11->connection());
}

}  // namespace vorlane
