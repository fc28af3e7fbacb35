// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/bus/receiver_bus.h"

#include "core/commands.h"
#include "linux/bus/session_bus.h"

namespace vorlane {

// Subscribes to one broadcast signal and turns each arrival into a code and a value.
// ListenForCommands comes first and hands the caller a private connection to close and unref.
// TakeCommands only drains what is already queued, so the caller must read from the connection
// between calls.
std::string CommandSignalName() {
    return std::string(kReceiverInterface) + "." + std::string(kMessageName);
}

DBusConnection* ListenForCommands(std::string& why) {
    DBusConnection* bus = OpenSessionBus(kBusAnswerBound, why);
    if (bus == nullptr) return nullptr;
    const std::string rule = std::string("type='signal',path='") + kReceiverPath + "',interface='" +
                             kReceiverInterface + "',member='" + std::string(kMessageName) + "'";
    DBusMessage* reply = CallBus(bus, "AddMatch", rule, why);
    if (reply == nullptr) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return nullptr;
    }
    dbus_message_unref(reply);
    return bus;
}

bool TakeCommands(DBusConnection* bus,
                  const std::function<bool(std::int32_t code, std::int32_t value)>& on_command,
                  const std::function<void(DBusMessage* message)>& on_other) {
    const std::string member(kMessageName);
    while (DBusMessage* message = dbus_connection_pop_message(bus)) {
        dbus_int32_t code = 0;
        dbus_int32_t value = 0;
        // A signal of the right name whose arguments are not two int32 counts as another message
        // and goes to on_other.
        const bool command = dbus_message_is_signal(message, kReceiverInterface, member.c_str()) &&
                             dbus_message_get_args(message, nullptr, DBUS_TYPE_INT32, &code,
                                                   DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID);
        if (!command && on_other) on_other(message);
        // The numbers are copied out by now, so stopping early leaks nothing and leaves later
        // messages queued for the next call.
        dbus_message_unref(message);
        if (command && !on_command(code, value)) return false;
    }
    return true;
}

}  // namespace vorlane
