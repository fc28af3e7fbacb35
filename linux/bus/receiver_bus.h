// SPDX-License-Identifier: GPL-3.0-or-later
// Where the panel's commands travel on D-Bus: one broadcast signal per command on the session
// bus, from the object path kReceiverPath, interface kReceiverInterface, member kMessageName
// (core/commands.h), with the arguments (int32 command code, int32 value) and no destination.
// Every program with a match rule for the signal gets every command, in the order of posting.
//
// The listening side, shared by vorlane-monitor and vorlane-rigctl, is libdbus only (no Qt).
#pragma once

#include <dbus/dbus.h>

#include <cstdint>
#include <functional>
#include <string>

namespace vorlane {

inline constexpr char kReceiverPath[] = "/org/vorlane/Receiver1";
inline constexpr char kReceiverInterface[] = "org.vorlane.Receiver1";

// "org.vorlane.Receiver1.SpectraVueExtMsg", as the listeners name what they listen to.
std::string CommandSignalName();

// Connects to the session bus and adds the match rule for the panel's commands, waiting for the
// bus's answer, so that every command posted afterwards arrives. Nothing, with the reason in
// `why`, when there is no session bus, it refuses the rule, or it does not answer within
// kBusAnswerBound (linux/bus/session_bus.h). The connection does not end the program when the bus
// goes away: dbus_connection_read_write then returns false.
DBusConnection* ListenForCommands(std::string& why);

// Takes every message libdbus has already read and hands each command to `on_command`, in the
// order of arrival; other messages go to `on_other`, where given, and are dropped. Stops early,
// returning false, when `on_command` returns false.
bool TakeCommands(DBusConnection* bus,
                  const std::function<bool(std::int32_t code, std::int32_t value)>& on_command,
                  const std::function<void(DBusMessage* message)>& on_other = nullptr);

}  // namespace vorlane
