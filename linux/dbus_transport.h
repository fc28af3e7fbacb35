// The Linux transport: each command one D-Bus signal on the session bus (see receiver_bus.h).
//
// The bus is joined once, when the transport is made. Post queues the signal on the connection
// and returns; Qt's bus thread writes it out, so a click never waits for the bus or a receiver.
// Without a session bus the panel still runs: one line on stderr says so, and every post is
// dropped as if a receiver had taken it.
#pragma once

#include <QDBusConnection>
#include <cstdint>

#include "core/commands.h"

namespace vorlane {

class DBusTransport final : public Transport {
public:
    DBusTransport();

    void Post(std::int32_t command_code, std::int32_t value) override;
    bool Connected() const { return connected_; }

private:
    QDBusConnection bus_;
    bool connected_;
};

}  // namespace vorlane
