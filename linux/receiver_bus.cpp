/*
 * Subscribes to the command signal on the session bus, then hands each one that has arrived to a
 * callback as a code and a value.
 */
#include "linux/receiver_bus.h"

#include "core/commands.h"

namespace vorlane {

std::string CommandSignalName() {
    return std::string(kReceiverInterface) + "." + std::string(kMessageName);
}

DBusConnection* ListenForCommands(std::string& why) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (bus != nullptr) {
        const std::string rule = std::string("type='signal',path='") + kReceiverPath +
                                 "',interface='" + kReceiverInterface + "',member='" +
                                 std::string(kMessageName) + "'";
        dbus_bus_add_match(bus, rule.c_str(), &error);  // waits for the bus's answer
    }
    // Catches a failed connection and a rejected match rule alike; the message is copied into why
    // before dbus_error_free releases it.
    if (bus == nullptr || dbus_error_is_set(&error)) {
        why = error.message != nullptr ? error.message : "no D-Bus session bus";
        dbus_error_free(&error);
        return nullptr;
    }
    return bus;
}

bool TakeCommands(DBusConnection* bus,
                  const std::function<bool(std::int32_t code, std::int32_t value)>& on_command) {
    const std::string member(kMessageName);
    // Pops only what libdbus has already read and never waits, so the caller must have the socket
    // read between calls.
    while (DBusMessage* message = dbus_connection_pop_message(bus)) {
        dbus_int32_t code = 0;
        dbus_int32_t value = 0;
        const bool command = dbus_message_is_signal(message, kReceiverInterface, member.c_str()) &&
                             dbus_message_get_args(message, nullptr, DBUS_TYPE_INT32, &code,
                                                   DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID);
        // Both integers are already copied out, so the early return below leaks no message;
        // messages still queued stay for the next call.
        dbus_message_unref(message);
        if (command && !on_command(code, value)) return false;
    }
    return true;
}

}  // namespace vorlane
