// SPDX-License-Identifier: GPL-3.0-or-later
// Where the panel is on the session bus (its service: linux/service/panel_service.h), and what the
// bridge vorlane-rigctl asks of it when it follows the rig: whether a panel is there, and
// Follow. Libdbus only.
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane {

inline constexpr char kPanelBusName[] = "org.vorlane.Panel";
inline constexpr char kPanelPath[] = "/org/vorlane/Panel1";
inline constexpr char kPanelInterface[] = "org.vorlane.Panel1";

// Adds the match rule for the panel's name changing hands and asks whether a panel holds it
// now, both within kBusAnswerBound. Nothing, with the reason in `why`, when the bus refuses.
std::optional<bool> WatchForPanel(DBusConnection* bus, std::string& why);

// Whether a panel holds the name after `message`, when it tells of the name changing hands.
std::optional<bool> PanelPresence(DBusMessage* message);

// Calls the panel's Follow without waiting, and without asking for an answer.
void SendFollow(DBusConnection* bus, std::int32_t centre_hz);

}  // namespace vorlane
