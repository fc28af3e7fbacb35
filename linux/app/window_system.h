// SPDX-License-Identifier: GPL-3.0-or-later
// Which window system the panel's window goes to.
//
// The panel's place beside the receiver is part of its job, and a Wayland client can neither
// learn nor set where its window stands. So X11 comes first (through XWayland on a Wayland
// desktop) unless the user has chosen: QT_QPA_PLATFORM, or Qt's -platform option, which Qt
// reads over the environment.
#pragma once

#include <string>
#include <string_view>

namespace vorlane {

// Before QApplication: where QT_QPA_PLATFORM is unset, Qt's list of platforms to try becomes
// X11 then Wayland; Wayland first where there is no X display to try.
void PreferX11UnlessChosen();

// The one line that says why the window's position is not kept, where the window system does
// not tell it, for the settings file at `path`.
std::string PlaceUnknownReport(std::string_view path);

}  // namespace vorlane
