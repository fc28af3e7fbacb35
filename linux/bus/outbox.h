// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's outgoing side of its bus connection: every click's commands and the service's
// answers, in one order, and what happens to them when the bus takes nothing.
#pragma once

#include <dbus/dbus.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "linux/bus/bus_log.h"

namespace vorlane {

// Clicks go to libdbus as their handler ends, or wait whole behind a stalled bus, the oldest
// dropped beyond kWaitingBound commands (how, in outbox.cpp). Libdbus only: something on the
// program's event loop calls Pump every kPumpInterval while HasMore says so.
class Outbox {
  public:
    // How many commands may wait for a stalled bus: about 200 clicks.
    static constexpr std::size_t kWaitingBound = 1024;
    // A bus that holds unsent bytes and has taken none for this long takes none.
    static constexpr std::chrono::milliseconds kStalledAfter{100};
    // How often what is left is written out while there is any.
    static constexpr std::chrono::milliseconds kPumpInterval{5};

    // Takes over `bus`, a joined connection: at the end it writes what is left within
    // kBusAnswerBound, then closes it. `log` outlives the outbox.
    Outbox(DBusConnection* bus, const BusLog& log);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    DBusConnection* Connection() const { return bus_; }
    const BusLog& Log() const { return log_; }
    // The bus has gone: from then on everything given is dropped, as if a receiver had taken it.
    bool Gone() const { return gone_; }

    // A signal of the click that the running handler makes (nullptr, out of memory: nothing).
    void Post(DBusMessage* signal);
    // The handler has ended: what it posted goes to the bus as one click. False when it posted
    // nothing.
    bool ClickEnded();
    // Writes what the socket takes now; whether more is left for the next pump.
    bool Pump();
    bool HasMore() const;

    // Goes out behind every click so far. Each of these takes over the messages given (nullptr
    // is allowed: out of memory, nothing goes).
    void Send(DBusMessage* message);
    // The same, but dropped with the last click when that is dropped: what the click changed.
    void SendWithLastClick(DBusMessage* message);
    // The answer to a call whose handlers ran after Clicks() was `clicks_before`: `reply`
    // when every one of their clicks has gone to the bus, `instead` when any was dropped.
    void Answer(std::uint64_t clicks_before, DBusMessage* reply, DBusMessage* instead);
    // How many clicks (handlers that posted) there have been, and been dropped.
    std::uint64_t Clicks() const { return clicks_; }
    std::uint64_t DroppedClicks() const { return dropped_clicks_; }

    // From now on messages to the panel stay on the connection, for the service to dispatch at
    // its own pace, and the outbox writes through `write_some`: a part of what libdbus holds,
    // without reading (false once the bus has gone). Given nothing, the outbox reads and
    // writes itself again, and drops what comes in.
    void LeaveIncomingToDispatch(std::function<bool()> write_some) {
        write_some_ = std::move(write_some);
    }

  private:
    // A message that goes out behind a click.
    struct Follower {
        DBusMessage* message;
        DBusMessage* instead;  // an answer: what goes when a click it reports was dropped
        std::uint64_t clicks_before;
        bool dropped_with_click;  // an announcement of what the click changed
    };
    // A click that waits for a stalled bus, and what follows it.
    struct Click {
        std::uint64_t number;
        std::vector<DBusMessage*> commands;
        std::vector<Follower> followers;
    };

    void Follow(Follower follower);
    void Release(const Follower& follower);  // to libdbus, or the answer meant for a drop
    void Wait(std::vector<DBusMessage*> commands);
    void Drop(Click& click);
    void HandOver(const std::vector<DBusMessage*>& commands);
    void HandOverWaiting();
    void SendNow(DBusMessage* message);
    void Write();
    bool WriteSome();
    void NoteProgress();
    bool Stalled() const;
    void WriteRestWithinBound();
    void MarkBusGone();

    DBusConnection* bus_;
    const BusLog& log_;
    bool gone_ = false;
    std::function<bool()> write_some_;  // the service's, while it dispatches what comes in
    std::vector<DBusMessage*> posted_;  // by the handler that runs now
    std::deque<Click> waiting_;         // not yet handed to libdbus, oldest first
    std::size_t waiting_commands_ = 0;
    std::uint64_t clicks_ = 0;          // every click so far, the number of the last
    std::uint64_t dropped_clicks_ = 0;  // every click dropped so far
    std::uint64_t last_dropped_ = 0;    // the number of the last click dropped
    std::size_t dropped_ = 0;           // commands dropped since the bus last took them all
    long unsent_ = 0;                   // bytes libdbus held unsent when last looked at
    std::chrono::steady_clock::time_point last_taken_;  // when bytes last left, or none waited
};

}  // namespace vorlane
