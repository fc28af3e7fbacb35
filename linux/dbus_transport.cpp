#include "linux/dbus_transport.h"

#include <dbus/dbus.h>

#include <iostream>
#include <string>

#include "linux/receiver_bus.h"

namespace vorlane {

namespace {
const std::string kMember(kMessageName);
}  // namespace

DBusTransport::DBusTransport() {
    DBusError error;
    dbus_error_init(&error);
    bus_ = dbus_bus_get_private(DBUS_BUS_SESSION, &error);
    if (bus_ == nullptr) {
        std::cerr << "vorlane: no D-Bus session bus (" << (error.message ? error.message : "")
                  << "); commands to the receiver go nowhere\n";
        dbus_error_free(&error);
        return;
    }
    // A bus that goes away later must not end the panel; the commands then go nowhere.
    dbus_connection_set_exit_on_disconnect(bus_, FALSE);
    write_later_.setInterval(5);
    write_later_.callOnTimeout([this] { WriteQueued(); });
}

DBusTransport::~DBusTransport() {
    if (bus_ == nullptr) return;
    dbus_connection_flush(bus_);
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

void DBusTransport::Post(std::int32_t command_code, std::int32_t value) {
    if (bus_ == nullptr) return;
    DBusMessage* signal =
        dbus_message_new_signal(kReceiverPath, kReceiverInterface, kMember.c_str());
    if (signal == nullptr) return;  // out of memory: the command is lost, as a failed post is
    const dbus_int32_t code = command_code;
    const dbus_int32_t argument = value;
    dbus_message_append_args(signal, DBUS_TYPE_INT32, &code, DBUS_TYPE_INT32, &argument,
                             DBUS_TYPE_INVALID);
    dbus_connection_send(bus_, signal, nullptr);
    dbus_message_unref(signal);
    if (dbus_connection_has_messages_to_send(bus_)) write_later_.start();
}

// The bus socket was full: write what it takes now, without waiting, and come back for the
// rest. Messages to the panel (the bus's greeting, anyone's calls) are read and dropped, unless
// the panel's service dispatches them.
void DBusTransport::WriteQueued() {
    if (!dbus_connection_read_write(bus_, 0)) {
        write_later_.stop();  // the bus has gone
        return;
    }
    while (!incoming_dispatched_) {
        DBusMessage* incoming = dbus_connection_pop_message(bus_);
        if (incoming == nullptr) break;
        dbus_message_unref(incoming);
    }
    if (!dbus_connection_has_messages_to_send(bus_)) write_later_.stop();
}

}  // namespace vorlane
