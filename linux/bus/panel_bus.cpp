// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/bus/panel_bus.h"

#include <cstring>

#include "linux/bus/session_bus.h"

namespace vorlane {

// Tracks whether one bus name has an owner, and sends calls to whoever holds it. WatchForPanel
// gives the starting state, PanelPresence the later changes. The match rule goes in before the
// question: a change signalled ahead of the answer is dropped by CallWithin but already counted in
// that answer, and a later one stays queued for PanelPresence.
std::optional<bool> WatchForPanel(DBusConnection* bus, std::string& why) {
    const std::string rule = std::string("type='signal',sender='") + DBUS_SERVICE_DBUS +
                             "',interface='" + DBUS_INTERFACE_DBUS +
                             "',member='NameOwnerChanged',arg0='" + kPanelBusName + "'";
    DBusMessage* reply = CallBus(bus, "AddMatch", rule, why);
    if (reply == nullptr) return std::nullopt;
    dbus_message_unref(reply);
    reply = CallBus(bus, "NameHasOwner", kPanelBusName, why);
    if (reply == nullptr) return std::nullopt;
    dbus_bool_t owned = FALSE;
    const bool read =
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_BOOLEAN, &owned, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    if (!read) {
        why = "the bus answered NameHasOwner without a boolean";
        return std::nullopt;
    }
    return owned == TRUE;
}

std::optional<bool> PanelPresence(DBusMessage* message) {
    const char* name = nullptr;
    const char* old_owner = nullptr;
    const char* new_owner = nullptr;
    if (!dbus_message_is_signal(message, DBUS_INTERFACE_DBUS, "NameOwnerChanged") ||
        !dbus_message_get_args(message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING,
                               &old_owner, DBUS_TYPE_STRING, &new_owner, DBUS_TYPE_INVALID) ||
        std::strcmp(name, kPanelBusName) != 0)
        return std::nullopt;
    // The bus leaves the new owner empty when the name is released. A handover from one owner
    // straight to another therefore also reads as true.
    return new_owner[0] != '\0';
}

void SendFollow(DBusConnection* bus, std::int32_t centre_hz) {
    DBusMessage* call =
        dbus_message_new_method_call(kPanelBusName, kPanelPath, kPanelInterface, "Follow");
    if (call == nullptr) return;
    const dbus_int32_t value = centre_hz;
    dbus_message_set_no_reply(call, TRUE);
    // Without this the bus may start a service for the name when nobody holds it.
    dbus_message_set_auto_start(call, FALSE);
    if (dbus_message_append_args(call, DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID))
        dbus_connection_send(bus, call, nullptr);
    // The connection keeps its own reference to a queued message, so this one is released whether
    // or not the send happened.
    dbus_message_unref(call);
}

}  // namespace vorlane
