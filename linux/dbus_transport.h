// The Linux transport: each command one D-Bus signal on the session bus (see receiver_bus.h).
//
// The bus is joined once, when the transport is made. Post hands the signal to libdbus, which
// writes it to the bus socket at once when the socket takes it and queues it otherwise; a timer
// on the event loop writes out what was queued. A click never waits for the bus or for a
// receiver, and no thread stands between the click and the bus.
// Without a session bus the panel still runs: one line on stderr says so, and every post is
// dropped as if a receiver had taken it.
#pragma once

#include <QTimer>
#include <cstdint>

#include "core/commands.h"

struct DBusConnection;

namespace vorlane {

class DBusTransport final : public Transport {
  public:
    DBusTransport();
    ~DBusTransport() override;
    DBusTransport(const DBusTransport&) = delete;
    DBusTransport& operator=(const DBusTransport&) = delete;

    void Post(std::int32_t command_code, std::int32_t value) override;
    bool Connected() const { return bus_ != nullptr; }

    // The connection, for the panel's service to answer calls on (nullptr without a bus).
    DBusConnection* Connection() const { return bus_; }
    // From now on messages to the panel stay on the connection, for the service to dispatch.
    void LeaveIncomingToDispatch() { incoming_dispatched_ = true; }

  private:
    void WriteQueued();

    DBusConnection* bus_ = nullptr;
    bool incoming_dispatched_ = false;
    QTimer write_later_;
};

}  // namespace vorlane
