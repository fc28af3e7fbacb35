// SPDX-License-Identifier: GPL-3.0-or-later
// A script that does not wait: sends COUNT Press calls to the panel, cycling through the nine
// bands from 80 m to 10 m, all at once, and only then reads the answers. With --stalled-listener
// it also listens for the panel's commands on a second connection that it never reads.
//
//   linux_test_press_client COUNT [--stalled-listener] [--destination NAME]
//
// Prints "ok N" for the calls answered with success, then "ERROR-NAME N" for each error that
// came back, "unanswered N" for calls with no answer within 30 s of the last one, and
// "seconds S" from the first call sent to the last answer.
#include <dbus/dbus.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <unordered_set>

#include "linux/bus/receiver_bus.h"
#include "linux/bus/session_bus.h"
#include "linux/service/panel_service.h"

int main(int argc, char* argv[]) {
    using namespace vorlane;
    using Clock = std::chrono::steady_clock;
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s COUNT [--stalled-listener] [--destination NAME]\n",
                     argv[0]);
        return 2;
    }
    const long count = std::strtol(argv[1], nullptr, 10);
    const char* destination = kPanelBusName;
    bool stalled_listener = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--stalled-listener") == 0) stalled_listener = true;
        if (std::strcmp(argv[i], "--destination") == 0 && i + 1 < argc) destination = argv[++i];
    }

    std::string why;
    DBusConnection* stalled = nullptr;
    if (stalled_listener && (stalled = ListenForCommands(why)) == nullptr) {
        std::fprintf(stderr, "no listener: %s\n", why.c_str());
        return 1;
    }
    // A script waits for the bus's greeting as long as it takes: four of these start at once,
    // beside other tests, where the panel's own bound could end one before its first call.
    DBusConnection* bus = OpenSessionBus(std::chrono::seconds(15), why);
    if (bus == nullptr) {
        std::fprintf(stderr, "no bus: %s\n", why.c_str());
        return 1;
    }

    constexpr std::array<const char*, 9> kBands = {"Meter80", "Meter60", "Meter40",
                                                   "Meter30", "Meter20", "Meter17",
                                                   "Meter15", "Meter12", "Meter10"};
    const Clock::time_point began = Clock::now();
    std::unordered_set<dbus_uint32_t> waiting;
    for (long i = 0; i < count; ++i) {
        DBusMessage* call =
            dbus_message_new_method_call(destination, kPanelPath, kPanelInterface, "Press");
        const char* band = kBands[static_cast<std::size_t>(i) % kBands.size()];
        dbus_message_append_args(call, DBUS_TYPE_STRING, &band, DBUS_TYPE_INVALID);
        dbus_uint32_t serial = 0;
        dbus_connection_send(bus, call, &serial);  // libdbus writes what the socket takes
        dbus_message_unref(call);
        waiting.insert(serial);
    }

    long ok = 0;
    std::map<std::string, long> errors;
    Clock::time_point last_answer = Clock::now();
    while (!waiting.empty() && Clock::now() - last_answer < std::chrono::seconds(30)) {
        if (!dbus_connection_read_write(bus, 100)) break;
        while (DBusMessage* message = dbus_connection_pop_message(bus)) {
            const int type = dbus_message_get_type(message);
            if ((type == DBUS_MESSAGE_TYPE_METHOD_RETURN || type == DBUS_MESSAGE_TYPE_ERROR) &&
                waiting.erase(dbus_message_get_reply_serial(message)) == 1) {
                last_answer = Clock::now();
                if (type == DBUS_MESSAGE_TYPE_ERROR) {
                    ++errors[dbus_message_get_error_name(message)];
                } else {
                    ++ok;
                }
            }
            dbus_message_unref(message);
        }
    }
    std::printf("ok %ld\n", ok);
    for (const auto& [name, times] : errors) std::printf("%s %ld\n", name.c_str(), times);
    if (!waiting.empty()) std::printf("unanswered %zu\n", waiting.size());
    std::printf("seconds %.3f\n", std::chrono::duration<double>(last_answer - began).count());
    dbus_connection_close(bus);
    dbus_connection_unref(bus);
    if (stalled != nullptr) {
        dbus_connection_close(stalled);
        dbus_connection_unref(stalled);
    }
    return 0;
}
