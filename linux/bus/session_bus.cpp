// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/bus/session_bus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace vorlane {

namespace {

using Clock = std::chrono::steady_clock;

// The null check is needed because getenv returns null for an unset variable, and a std::string
// must not be built from null.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether dbus-launch, which libdbus runs to start a bus for an X11 session, is on the PATH.
bool DBusLaunchInstalled() {
    const std::string path = Environment("PATH");
    // Running on while start equals the size also covers an empty last entry: "/usr/bin:" has size
    // 9, the first round ends at 8, and the second starts at 9 and looks in the current folder,
    // which is what an empty PATH entry means.
    for (std::size_t start = 0; start <= path.size();) {
        // After the last colon find returns npos; min turns that into the end of the string, and
        // start then passes the size and ends the loop.
        const std::size_t end = std::min(path.find(':', start), path.size());
        const std::string folder = end > start ? path.substr(start, end - start) : ".";
        if (access((folder + "/dbus-launch").c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline) {
    // Rounding up keeps a last fraction, say 0.4 ms, as 1, so 0 means that the deadline has really
    // come and CallWithin neither gives up early nor spins on zero waits.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A negative count must not get through: libdbus takes a timeout of -1 as waiting without
    // limit.
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string SessionBusAddress() {
    std::string address = Environment("DBUS_SESSION_BUS_ADDRESS");
    if (!address.empty()) return address;
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    if (!runtime.empty()) {
        const std::string path = runtime + "/bus";
        struct stat socket {};
        // A missing path, a plain file or another user's socket is passed over, and the search
        // falls through to autolaunch.
        if (stat(path.c_str(), &socket) == 0 && S_ISSOCK(socket.st_mode) &&
            socket.st_uid == getuid()) {
            // Commas, semicolons and equals signs have a meaning of their own in a D-Bus address,
            // so a path holding them must be escaped. A null result means out of memory and also
            // falls through to autolaunch.
            char* escaped = dbus_address_escape_value(path.c_str());
            if (escaped != nullptr) {
                address = std::string("unix:path=") + escaped;
                dbus_free(escaped);
                return address;
            }
        }
    }
    return "autolaunch:";
}

void KeepOffTheSessionBus() {
    // An address of no known kind: libdbus refuses it without trying to connect.
    setenv("DBUS_SESSION_BUS_ADDRESS", "none:", 1);
}

DBusMessage* CallWithin(DBusConnection* bus, DBusMessage* call, std::chrono::milliseconds bound,
                        std::string& why) {
    // One deadline is fixed for the whole call, so a stream of unrelated messages cannot stretch
    // the wait.
    const Clock::time_point deadline = Clock::now() + bound;
    dbus_uint32_t serial = 0;
    if (!dbus_connection_send(bus, call, &serial)) {
        why = "out of memory";
        return nullptr;
    }
    // Each round writes what the socket takes and reads what has come, waiting at most until
    // the deadline: the authentication, the call and its reply all go through here.
    while (true) {
        // The queue is emptied before the clock is looked at, so a reply that came in during the
        // last wait still counts even if the deadline has passed since.
        while (DBusMessage* incoming = dbus_connection_pop_message(bus)) {
            // Messages that answer nothing, such as signals, have reply serial 0, which libdbus
            // never gives to a sent message, so they cannot be taken for the reply.
            if (dbus_message_get_reply_serial(incoming) != serial) {
                dbus_message_unref(incoming);
                continue;
            }
            if (dbus_message_get_type(incoming) == DBUS_MESSAGE_TYPE_METHOD_RETURN) return incoming;
            DBusError error;
            dbus_error_init(&error);
            dbus_set_error_from_message(&error, incoming);
            // The text is copied into why here because dbus_error_free releases error.message.
            why = error.message != nullptr ? error.message : "the bus refused the request";
            dbus_error_free(&error);
            dbus_message_unref(incoming);
            return nullptr;
        }
        const int left = MillisecondsUntil(deadline);
        if (left == 0) {
            why = "the bus did not answer within " + std::to_string(bound.count()) + " ms";
            return nullptr;
        }
        if (!dbus_connection_read_write(bus, left)) {
            why = "the bus closed the connection";
            return nullptr;
        }
    }
}

namespace {

// Hello, the bus's greeting: its answer is the connection's unique name.
bool Greet(DBusConnection* bus, std::chrono::milliseconds bound, std::string& why) {
    DBusMessage* hello = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                      DBUS_INTERFACE_DBUS, "Hello");
    if (hello == nullptr) {
        why = "out of memory";
        return false;
    }
    DBusMessage* reply = CallWithin(bus, hello, bound, why);
    // CallWithin leaves the caller's reference to the call alone on every path, so it is released
    // here before the result is looked at.
    dbus_message_unref(hello);
    if (reply == nullptr) return false;
    const char* name = nullptr;
    // Hello is sent by hand, so libdbus has to be told the name itself; otherwise
    // dbus_bus_get_unique_name would have none to return. The name points into the reply, which
    // must therefore live until this is done.
    const bool named =
        dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
        dbus_bus_set_unique_name(bus, name);
    dbus_message_unref(reply);
    if (!named) why = "the bus gave no name";
    return named;
}

}  // namespace

DBusConnection* OpenSessionBus(std::chrono::milliseconds bound, std::string& why) {
    const std::string address = SessionBusAddress();
    DBusError error;
    dbus_error_init(&error);
    // A private connection is shared with no other user of libdbus in the process, and whoever
    // holds it must close it before dropping the last reference.
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (bus == nullptr) {
        why = error.message != nullptr ? error.message : "cannot connect to " + address;
        dbus_error_free(&error);
        // libdbus's own words for a failed autolaunch name its helper dbus-launch (of
        // dbus-x11), also where that is not installed: say where a bus was looked for instead.
        if (address == "autolaunch:" && !DBusLaunchInstalled()) {
            why =
                "DBUS_SESSION_BUS_ADDRESS is not set and $XDG_RUNTIME_DIR/bus is no bus of "
                "this user's";
        }
        return nullptr;
    }
    dbus_connection_set_exit_on_disconnect(bus, FALSE);

    // Opening does not wait for the authentication; that runs inside the reads of this first call,
    // so the bound covers it too.
    if (!Greet(bus, bound, why)) {
        dbus_connection_close(bus);
        dbus_connection_unref(bus);
        return nullptr;
    }
    return bus;
}

DBusMessage* CallBus(DBusConnection* bus, const char* member, const std::string& argument,
                     std::string& why) {
    DBusMessage* call = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                     DBUS_INTERFACE_DBUS, member);
    // libdbus takes the address of a char pointer for a string argument, hence the named variable.
    const char* text = argument.c_str();
    DBusMessage* reply = nullptr;
    // The null test comes first so that nothing is appended to a missing message; both failures
    // leave reply null.
    if (call == nullptr ||
        !dbus_message_append_args(call, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        why = "out of memory";
    else
        reply = CallWithin(bus, call, kBusAnswerBound, why);
    if (call != nullptr) dbus_message_unref(call);
    return reply;
}

}  // namespace vorlane
