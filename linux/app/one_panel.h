// SPDX-License-Identifier: GPL-3.0-or-later
// One panel per settings file, on the session bus (panel/one_panel.h): the first panel on a file
// owns the name org.vorlane.Panel.File.k<key of the file's canonical path>, beside
// org.vorlane.Panel, which scripts use and which the first panel of all owns. A second start on
// the same file (the same file by another path or a link included) finds the name owned, calls
// Activate on its owner and ends. Without a session bus no panel can find another: each runs.
#pragma once

#include <dbus/dbus.h>

#include <optional>
#include <string>

namespace vorlane {

// The bus name of the panel that has the settings file at `path`.
std::string SettingsFileBusName(const std::string& path);

// Asks the bus for the file's name before start-up tunes the receiver, waiting for the answer
// within the bus's bound. Nothing when this panel now holds it, or cannot tell (the bus said
// nothing in time: it goes on as a panel of its own). Otherwise another panel has the file: it
// has been asked to come to the front, and the line to say is returned.
std::optional<std::string> AnotherPanelHasTheFile(DBusConnection* bus, const std::string& path);

}  // namespace vorlane
