// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/bus/receiver_bus.h"

#include "core/commands.h"
#include "linux/bus/session_bus.h"

namespace vorlane {

std::string CommandSignalName() {
    return std::string(kReceiverInterface) + "." + std::string(kMessageName);
}

DBusConnection* ListenForCommands(std::string& why) {
    DBusConnection* bus = OpenSessionBus(kBusAnswerBound, why);
    if (bus == nullptr) return nullptr;
    const std::string rule = std::string("type='signal',path='") + kReceiverPath +
                             "',interface='" + kReceiverInterface + "',member='" +
                             std::string(kMessageName) + "'";
    DBusMessage* add_match = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                          DBUS_INTERFACE_DBUS, "AddMatch");
    const char* argument = rule.c_str();
    DBusMessage* reply = nullptr;
    if (add_match == nullptr ||
        !dbus_message_append_args(add_match, DBUS_TYPE_STRING, &argument, DBUS_TYPE_INVALID)) {
        why = "out of memory";
    } else {
        reply = CallWithin(bus, add_match, kBusAnswerBound, why);
    }
    if (add_match != nullptr) dbus_message_unref(add_match);
    if (reply == nullptr) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return nullptr;
    }
    dbus_message_unref(reply);
    return bus;
}

bool TakeCommands(DBusConnection* bus,
                  const std::function<bool(std::int32_t code, std::int32_t value)>& on_command) {
    const std::string member(kMessageName);
    while (DBusMessage* message = dbus_connection_pop_message(bus)) {
        dbus_int32_t code = 0;
        dbus_int32_t value = 0;
        const bool command = dbus_message_is_signal(message, kReceiverInterface, member.c_str()) &&
                             dbus_message_get_args(message, nullptr, DBUS_TYPE_INT32, &code,
                                                   DBUS_TYPE_INT32, &value, DBUS_TYPE_INVALID);
        dbus_message_unref(message);
        if (command && !on_command(code, value)) return false;
    }
    return true;
}

}  // namespace vorlane
