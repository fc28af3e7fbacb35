// SPDX-License-Identifier: GPL-3.0-or-later
// What the benchmark's peers share: the panel's commands sent straight through libdbus, one
// dbus_connection_send each, as a plain program would send them, and where the "40M" button is.
#pragma once

#include <dbus/dbus.h>

#include <array>
#include <cstdint>
#include <string>

#include "core/commands.h"
#include "linux/bus/receiver_bus.h"
#include "panel/layout.h"

namespace vorlane::bench {

struct Command {
    std::int32_t code;
    std::int32_t value;
};

// What the panel sends when it opens, and for a click on "40M" with SSB chosen.
inline constexpr std::array<Command, 5> kStartUp = {{{command::kCentre, 14225000},
                                                     {command::kSpan, 150000},
                                                     {command::kMode, 3},
                                                     {command::kFrequency, 14225000},
                                                     {command::kRfGain, 1}}};
inline constexpr std::array<Command, 5> kForty = {{{command::kRfGain, 1},
                                                   {command::kCentre, 7200000},
                                                   {command::kSpan, 150000},
                                                   {command::kMode, 4},
                                                   {command::kFrequency, 7200000}}};

inline DBusConnection* JoinSessionBus() {
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, nullptr);
    if (bus != nullptr) dbus_connection_set_exit_on_disconnect(bus, FALSE);
    return bus;
}

inline void Send(DBusConnection* bus, const std::array<Command, 5>& commands) {
    static const std::string member(kMessageName);
    for (const Command& command : commands) {
        DBusMessage* signal =
            dbus_message_new_signal(kReceiverPath, kReceiverInterface, member.c_str());
        dbus_message_append_args(signal, DBUS_TYPE_INT32, &command.code, DBUS_TYPE_INT32,
                                 &command.value, DBUS_TYPE_INVALID);
        dbus_connection_send(bus, signal, nullptr);
        dbus_message_unref(signal);
    }
    dbus_connection_flush(bus);
}

// The "40M" button at 96 DPI, in the window's pixels.
struct Rect {
    int x, y, width, height;
    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};
inline Rect FortyRect() {
    const ControlSpec& spec = Spec(ControlId::Meter40);
    return {TwipsToPixels(spec.left_twips, 96), TwipsToPixels(spec.top_twips, 96),
            TwipsToPixels(spec.width_twips, 96), TwipsToPixels(spec.height_twips, 96)};
}

// Where the panel opens with its default settings, so that every peer is clicked at one place.
inline constexpr int kWindowX = 1065 / 15;
inline constexpr int kWindowY = 2430 / 15;

}  // namespace vorlane::bench
