// SPDX-License-Identifier: GPL-3.0-or-later
// Joining the session bus within a bound, for the panel and for the listeners alike.
//
// libdbus's own way in (dbus_bus_get, dbus_bus_register) waits for ever on a bus that accepts
// the connection and never answers: a stopped daemon, a wedged socket. Here the connection is
// opened privately and the greeting (Hello) is sent and waited for by hand, so that a silent
// bus costs at most the bound and then reads as no bus at all.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <string>

namespace vorlane {

// How long the bus may take to answer the greeting or a request before it counts as absent.
inline constexpr std::chrono::milliseconds kBusAnswerBound{1000};

// The address libdbus would use for the session bus: $DBUS_SESSION_BUS_ADDRESS, else the
// per-user socket $XDG_RUNTIME_DIR/bus when it is ours, else "autolaunch:".
std::string SessionBusAddress();

// A private connection to the session bus, greeted and given its unique name, that does not
// end the program when the bus goes away. Nothing, with the reason in `why`, when there is no
// bus or it has not answered within `bound`.
DBusConnection* OpenSessionBus(std::chrono::milliseconds bound, std::string& why);

// Makes every later look for the session bus in this process fail at once, Qt's own (its
// accessibility bridge joins the bus through libdbus, without a bound) included: for a program
// that found no bus it could use, so that nothing else in it waits for one that never answers.
void KeepOffTheSessionBus();

// What is left of the time until `deadline`, in whole milliseconds rounded up; 0 once it has come.
int MillisecondsUntil(std::chrono::steady_clock::time_point deadline);

// Sends `call` (a method call to the bus) and waits at most `bound` for its reply, reading
// and dropping whatever else arrives meanwhile. The reply (owned by the caller; a method
// return), or nothing with the reason in `why` (an error reply, no answer in time, the bus
// gone).
DBusMessage* CallWithin(DBusConnection* bus, DBusMessage* call, std::chrono::milliseconds bound,
                        std::string& why);

// Calls the bus's `member` with one string argument within kBusAnswerBound ("AddMatch" with a
// rule, "NameHasOwner" with a name): the reply, or nothing with the reason in `why`.
DBusMessage* CallBus(DBusConnection* bus, const char* member, const std::string& argument,
                     std::string& why);

}  // namespace vorlane
