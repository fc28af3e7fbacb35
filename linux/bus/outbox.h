// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux transport: each command one D-Bus signal on the session bus (see receiver_bus.h).
//
// The bus is joined once, when the transport is made, and a bus that does not answer within
// kBusAnswerBound (linux/bus/session_bus.h) counts as none. Post holds the command until the
// handler ends; then the handler's commands, a click, go to libdbus together, which queues them
// behind whatever the panel sent before (the service's answers and signals too) and writes what
// the socket takes without waiting. A timer on the event loop writes out the rest. A click never
// waits for the bus or for a receiver, and no thread stands between the click and the bus.
//
// A bus that takes bytes, however slowly, loses nothing. Only one that has taken nothing at all
// for kStalledAfter (a stopped daemon) counts as stalled: libdbus keeps what it was given, and
// the clicks after it wait here, whole, until the bus takes bytes again; beyond kWaitingBound
// commands the oldest clicks are dropped, whole, with one line on stderr. A call answered
// behind a dropped click gets the answer meant for that case (the service's BusStalled). The
// last write at closing gives up after kBusAnswerBound.
// Without a session bus, or once it has gone, the panel still runs: one line on stderr says
// so, and every post is dropped as if a receiver had taken it.
#pragma once

#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/commands.h"
#include "linux/service/panel_service.h"

struct DBusConnection;
struct DBusMessage;

namespace vorlane {

class DBusTransport final : public Transport, public PanelOutgoing {
  public:
    // How many commands may wait for a stalled bus: about 200 clicks.
    static constexpr std::size_t kWaitingBound = 1024;
    // A bus that holds unsent bytes and has taken none for this long takes none.
    static constexpr std::chrono::milliseconds kStalledAfter{100};

    DBusTransport();
    ~DBusTransport() override;
    DBusTransport(const DBusTransport&) = delete;
    DBusTransport& operator=(const DBusTransport&) = delete;

    void Post(std::int32_t command_code, std::int32_t value) override;
    void HandlerEnded() override;
    bool Connected() const { return bus_ != nullptr; }

    // The connection, for the panel's service to answer calls on (nullptr without a bus).
    DBusConnection* Connection() const { return bus_; }
    // From now on messages to the panel stay on the connection, for the service to dispatch at
    // its own pace, and the transport writes through `write_some`: a part of what libdbus holds,
    // without reading (false once the bus has gone). Given nothing, the transport reads and
    // writes itself again, and drops what comes in.
    void LeaveIncomingToDispatch(std::function<bool()> write_some) {
        write_some_ = std::move(write_some);
    }

    // PanelOutgoing
    void Send(DBusMessage* message) override;
    void SendWithLastClick(DBusMessage* message) override;
    std::uint64_t Clicks() const override { return clicks_; }
    std::uint64_t DroppedClicks() const override { return dropped_clicks_; }
    void Answer(std::uint64_t clicks_before, DBusMessage* reply, DBusMessage* instead) override;

  private:
    struct Command {
        std::int32_t code;
        std::int32_t value;
    };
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
        std::vector<Command> commands;
        std::vector<Follower> followers;
    };

    void Follow(Follower follower);
    void Release(const Follower& follower);  // to libdbus, or the answer meant for a drop
    void Drop(Click& click);
    void HandOver(const std::vector<Command>& commands);
    DBusMessage* CommandSignal(Command command);
    void HandOverWaiting();
    void SendNow(DBusMessage* message);
    void Write();
    bool WriteSome();
    void NoteProgress();
    bool Stalled() const;
    void WriteQueued();
    void WriteRestWithinBound();
    void MarkBusGone();

    DBusConnection* bus_ = nullptr;
    bool gone_ = false;
    std::function<bool()> write_some_;  // the service's, while it dispatches what comes in
    std::vector<Command> held_;         // posted by the handler that runs now
    std::deque<Click> waiting_;         // not yet handed to libdbus, oldest first
    std::size_t waiting_commands_ = 0;
    std::uint64_t clicks_ = 0;          // every click so far, the number of the last
    std::uint64_t dropped_clicks_ = 0;  // every click dropped so far
    std::uint64_t last_dropped_ = 0;    // the number of the last click dropped
    std::size_t dropped_ = 0;           // commands dropped since the bus last took them all
    long unsent_ = 0;                   // bytes libdbus held unsent when last looked at
    std::chrono::steady_clock::time_point last_taken_;  // when bytes last left, or none waited
    QTimer write_later_;
    // Each command's signal, made once: appending the arguments is most of a signal's making,
    // and a copy of a made one costs a fraction of it.
    std::unordered_map<std::uint64_t, DBusMessage*> made_;
};

}  // namespace vorlane
