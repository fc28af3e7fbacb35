// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/transport/dbus_transport.h"

#include <dbus/dbus.h>

#include <QTimer>
#include <string>
#include <unordered_map>

#include "linux/bus/outbox.h"
#include "linux/bus/receiver_bus.h"
#include "linux/bus/session_bus.h"

namespace vorlane {

namespace {

const std::string kMember(kMessageName);

DBusMessage* NewCommandSignal(std::int32_t command_code, std::int32_t value) {
    DBusMessage* signal =
        dbus_message_new_signal(kReceiverPath, kReceiverInterface, kMember.c_str());
    if (signal == nullptr) return nullptr;
    const dbus_int32_t code = command_code;
    const dbus_int32_t argument = value;
    if (!dbus_message_append_args(signal, DBUS_TYPE_INT32, &code, DBUS_TYPE_INT32, &argument,
                                  DBUS_TYPE_INVALID)) {
        dbus_message_unref(signal);
        return nullptr;
    }
    return signal;
}

// Each command's signal, made once: appending the arguments is most of a signal's making, and a
// copy of a made one costs a fraction of it.
class MadeSignals {
  public:
    MadeSignals() = default;
    ~MadeSignals() { Clear(); }
    MadeSignals(const MadeSignals&) = delete;
    MadeSignals& operator=(const MadeSignals&) = delete;

    // A new signal for the command, with no serial yet, copied from the one made for it before.
    DBusMessage* For(std::int32_t command_code, std::int32_t value) {
        constexpr std::size_t kMadeBound = 256;  // the commands of every band and option, and more
        const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(command_code)} << 32) |
                                  static_cast<std::uint32_t>(value);
        auto made = made_.find(key);
        if (made == made_.end()) {
            DBusMessage* signal = NewCommandSignal(command_code, value);
            if (signal == nullptr) return nullptr;
            if (made_.size() >= kMadeBound) Clear();
            made = made_.emplace(key, signal).first;
        }
        return dbus_message_copy(made->second);
    }

  private:
    void Clear() {
        for (const auto& [key, signal] : made_) dbus_message_unref(signal);
        made_.clear();
    }

    std::unordered_map<std::uint64_t, DBusMessage*> made_;
};

}  // namespace

// What a transport that has joined the bus keeps.
struct DBusTransport::Joined {
    Joined(DBusConnection* bus, const BusLog& log) : outbox(bus, log) {
        pump.setInterval(Outbox::kPumpInterval);
        pump.callOnTimeout([this] {
            if (!outbox.Pump()) pump.stop();
        });
    }

    MadeSignals made;
    Outbox outbox;
    QTimer pump;
};

DBusTransport::DBusTransport(const BusLog& log) {
    std::string why;
    DBusConnection* bus = OpenSessionBus(kBusAnswerBound, why);
    if (bus == nullptr) {
        log.Report("no D-Bus session bus (" + why + "); commands to the receiver go nowhere");
        return;
    }
    joined_ = std::make_unique<Joined>(bus, log);
}

DBusTransport::~DBusTransport() = default;

DBusConnection* DBusTransport::Connection() const {
    return joined_ ? joined_->outbox.Connection() : nullptr;
}

Outbox* DBusTransport::Outgoing() const { return joined_ ? &joined_->outbox : nullptr; }

void DBusTransport::Post(std::int32_t command_code, std::int32_t value) {
    if (joined_ && !joined_->outbox.Gone()) {
        joined_->outbox.Post(joined_->made.For(command_code, value));
    }
}

void DBusTransport::HandlerEnded() {
    if (!joined_) return;
    Outbox& outbox = joined_->outbox;
    QTimer& pump = joined_->pump;
    if (!outbox.ClickEnded()) return;
    if (outbox.Gone()) {
        pump.stop();
    } else if (!pump.isActive() && outbox.HasMore()) {
        pump.start();
    }
}

}  // namespace vorlane
