// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux transport: each command one D-Bus signal on the session bus (see receiver_bus.h).
//
// The bus is joined once, when the transport is made, and a bus that does not answer within
// kBusAnswerBound (linux/session_bus.h) counts as none. Post holds the command until the
// handler ends; then the handler's signals go to the bus socket in one write, in their order,
// when the socket takes them whole and nothing else waits to be written. Otherwise they wait
// their turn here and go through libdbus, which writes what the socket takes; a timer on the
// event loop writes out what had to wait. A click never waits for the bus or for a receiver,
// and no thread stands between the click and the bus.
// A bus that takes nothing (a stopped daemon) cannot make the panel grow or hang: libdbus is
// handed one signal at a time while the socket is full, the commands behind it wait here, at
// most kWaitingBound of them (beyond that the oldest are dropped, with one line on stderr),
// more only while the bus still takes commands (a flood of clicks),
// and the last write at closing gives up after kBusAnswerBound.
// Without a session bus, or once it has gone, the panel still runs: one line on stderr says
// so, and every post is dropped as if a receiver had taken it.
#pragma once

#include <QTimer>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "core/commands.h"

struct DBusConnection;

namespace vorlane {

class DBusTransport final : public Transport {
  public:
    // How many commands may wait for a bus that takes none: about 200 clicks.
    static constexpr std::size_t kWaitingBound = 1024;
    // A bus that has taken nothing for this long takes none. One that still takes commands
    // forwards them more slowly than the panel handles a flood of queued clicks: what waits for
    // it is kept, up to kFloodBound (about 13,000 clicks, half a MiB).
    static constexpr std::chrono::milliseconds kStalledAfter{100};
    static constexpr std::size_t kFloodBound = 1 << 16;

    DBusTransport();
    ~DBusTransport() override;
    DBusTransport(const DBusTransport&) = delete;
    DBusTransport& operator=(const DBusTransport&) = delete;

    void Post(std::int32_t command_code, std::int32_t value) override;
    void HandlerEnded() override;
    bool Connected() const { return bus_ != nullptr; }

    // The connection, for the panel's service to answer calls on (nullptr without a bus).
    DBusConnection* Connection() const { return bus_; }
    // From now on messages to the panel stay on the connection, for the service to dispatch.
    void LeaveIncomingToDispatch() { incoming_dispatched_ = true; }

  private:
    struct Command {
        std::int32_t code;
        std::int32_t value;
    };

    bool WriteTogether(const std::vector<Command>& commands);
    void Wait(Command command);
    bool HandOver();  // false when something is left to write
    bool Backlog() const;
    void Send(Command command);
    void WriteQueued();
    void WriteRestWithinBound();
    void Gone();

    DBusConnection* bus_ = nullptr;
    bool gone_ = false;
    bool incoming_dispatched_ = false;
    std::vector<Command> held_;    // posted by the handler that runs now
    std::deque<Command> waiting_;  // not yet handed to libdbus, oldest first
    std::size_t dropped_ = 0;      // since the bus last took everything
    std::chrono::steady_clock::time_point last_taken_;  // when the bus last took a command
    std::string signal_bytes_;                 // one command signal, marshalled; see WriteTogether
    std::uint32_t next_serial_ = 0x80000000u;  // the signals written together; see WriteTogether
    QTimer write_later_;
};

}  // namespace vorlane
