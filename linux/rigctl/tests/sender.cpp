// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' stand-in for the panel: reads "CODE VALUE" lines on stdin and posts each as the
// panel's signal on the session bus, at once, as the panel's transport does. Prints "ready" once
// it is on the bus and "posted N" after every line, so a test knows when its clicks have left.
#include <dbus/dbus.h>

#include <cstdio>
#include <string>

#include "core/commands.h"
#include "linux/bus/receiver_bus.h"

int main() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
    if (bus == nullptr) {
        std::fprintf(stderr, "sender: no session bus: %s\n", error.message);
        return 1;
    }
    const std::string member(vorlane::kMessageName);
    std::puts("ready");
    std::fflush(stdout);
    long code = 0;
    long value = 0;
    long posted = 0;
    while (std::scanf("%li %li", &code, &value) == 2) {
        DBusMessage* signal = dbus_message_new_signal(vorlane::kReceiverPath,
                                                      vorlane::kReceiverInterface, member.c_str());
        auto code32 = static_cast<dbus_int32_t>(code);
        auto value32 = static_cast<dbus_int32_t>(value);
        dbus_message_append_args(signal, DBUS_TYPE_INT32, &code32, DBUS_TYPE_INT32, &value32,
                                 DBUS_TYPE_INVALID);
        dbus_connection_send(bus, signal, nullptr);
        dbus_message_unref(signal);
        dbus_connection_flush(bus);
        std::printf("posted %ld\n", ++posted);
        std::fflush(stdout);
    }
    return 0;
}
