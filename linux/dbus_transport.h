// The Linux transport: each command one D-Bus signal on the session bus (see receiver_bus.h).
//
// The bus is joined once, when the transport is made. Post holds the command until the handler
// ends; then the handler's signals go to the bus socket in one write, in their order, when the
// socket takes them whole and libdbus has nothing of its own still to write. Otherwise they go
// through libdbus, which writes what the socket takes and queues the rest; a timer on the event
// loop writes out what was queued. A click never waits for the bus or for a receiver, and no
// thread stands between the click and the bus.
// Without a session bus the panel still runs: one line on stderr says so, and every post is
// dropped as if a receiver had taken it.
#pragma once

#include <QTimer>
#include <cstdint>
#include <string>
#include <vector>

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
    void HandlerEnded() override;
    bool Connected() const { return bus_ != nullptr; }

  private:
    struct Held {
        std::int32_t code;
        std::int32_t value;
    };
    bool WriteTogether(const std::vector<Held>& commands);
    void Send(const Held& command);
    void WriteQueued();

    DBusConnection* bus_ = nullptr;
    QTimer write_later_;
    std::vector<Held> held_;
    std::string signal_bytes_;                 // one command signal, marshalled; see WriteTogether
    std::uint32_t next_serial_ = 0x80000000u;  // the signals written together; see WriteTogether
};

}  // namespace vorlane
