// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane-monitor: listens on the session bus like a receiver and prints each command of the
// panel as it arrives, one line each: its name, its code and its value ("centre 0x50 14225000").
//
//   vorlane-monitor [--count N] [--timestamps] | -h, --help | -V, --version
//     --count N      exit after N commands
//     --timestamps   start each line with the arrival time, seconds on the monotonic clock
//
// The line "listening ..." comes first, and only once the bus has answered the request for the
// match rule, so that a command posted after it is sure to arrive. Exit status 0 after N
// commands; 1, with the reason on stderr, when there is no bus, it does not answer, or it goes
// away.
#include <dbus/dbus.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

#include "cli/monitor_options.h"
#include "core/commands.h"
#include "linux/bus/receiver_bus.h"

namespace {

void Print(std::int32_t code, std::int32_t value, bool timestamps) {
    if (timestamps) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("%lld.%06ld ", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
    }
    std::printf("%s\n", vorlane::DescribeCommand(code, value).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
    vorlane::MonitorOptions options;
    if (const auto status = vorlane::ReadCommandLine(argc, argv, true, options)) return *status;
    long long count = options.count;  // 0: no limit
    const bool timestamps = options.timestamps;

    std::string why;
    DBusConnection* bus = vorlane::ListenForCommands(why);
    if (bus == nullptr) {
        std::fprintf(stderr, "vorlane-monitor: cannot listen on the session bus: %s\n",
                     why.c_str());
        return 1;
    }
    std::printf("listening on the session bus: %s\n", vorlane::CommandSignalName().c_str());
    std::fflush(stdout);

    const auto print = [&](std::int32_t code, std::int32_t value) {
        Print(code, value, timestamps);
        return count == 0 || --count > 0;
    };
    while (dbus_connection_read_write(bus, -1)) {
        if (!vorlane::TakeCommands(bus, print)) return 0;
    }
    // The last read may have brought commands along with the end of the connection.
    if (!vorlane::TakeCommands(bus, print)) return 0;
    std::fputs(
        "vorlane-monitor: the session bus has gone (its daemon ended or closed the "
        "connection)\n",
        stderr);
    return 1;
}
