// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/app/window_system.h"

#include <QByteArray>
#include <QtGlobal>

namespace vorlane {

void PreferX11UnlessChosen() {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
    // A platform that cannot connect says so on stderr before Qt tries the next: without an X
    // display, xcb would at every start.
    qputenv("QT_QPA_PLATFORM",
            qEnvironmentVariableIsEmpty("DISPLAY") ? "wayland;xcb" : "xcb;wayland");
}

std::string PlaceUnknownReport(std::string_view path) {
    return "vorlane: the window's position is not kept: on Wayland a program is not told where "
           "its window stands; FormLeft and FormTop in " +
           std::string(path) +
           " are left as they were (start the panel with QT_QPA_PLATFORM=xcb to keep them)";
}

}  // namespace vorlane
