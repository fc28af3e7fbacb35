// SPDX-License-Identifier: GPL-3.0-or-later
// The Linux transport: each command one D-Bus signal on the session bus (see receiver_bus.h).
#pragma once

#include <cstdint>
#include <memory>

#include "core/commands.h"
#include "linux/bus/bus_log.h"

struct DBusConnection;

namespace vorlane {

class Outbox;

// Joins the bus once, within kBusAnswerBound, and hands each handler's signals to the outbox as
// one click, which a timer on Qt's event loop pumps. Without a bus every post is dropped, as if
// a receiver had taken it, and one line in the log says so.
class DBusTransport final : public Transport {
  public:
    explicit DBusTransport(const BusLog& log);  // `log` outlives the transport
    ~DBusTransport() override;
    DBusTransport(const DBusTransport&) = delete;
    DBusTransport& operator=(const DBusTransport&) = delete;

    void Post(std::int32_t command_code, std::int32_t value) override;
    void HandlerEnded() override;

    // Whether the bus was joined at the start; it may have gone since (Outbox::Gone).
    bool JoinedBus() const { return joined_ != nullptr; }
    // The connection, for the panel's service to answer calls on (nullptr without a bus).
    DBusConnection* Connection() const;
    // What the commands go out through, for the service's answers (nullptr without a bus).
    Outbox* Outgoing() const;

  private:
    struct Joined;
    std::unique_ptr<Joined> joined_;
};

}  // namespace vorlane
