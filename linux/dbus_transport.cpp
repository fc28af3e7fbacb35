#include "linux/dbus_transport.h"

#include <dbus/dbus.h>

#include <chrono>
#include <iostream>
#include <string>

#include "linux/receiver_bus.h"
#include "linux/session_bus.h"

namespace vorlane {

namespace {
const std::string kMember(kMessageName);
}  // namespace

DBusTransport::DBusTransport() {
    std::string why;
    bus_ = OpenSessionBus(kBusAnswerBound, why);
    if (bus_ == nullptr) {
        std::cerr << "vorlane: no D-Bus session bus (" << why
                  << "); commands to the receiver go nowhere\n";
        return;
    }
    write_later_.setInterval(5);
    write_later_.callOnTimeout([this] { WriteQueued(); });
}

DBusTransport::~DBusTransport() {
    if (bus_ == nullptr) return;
    WriteRestWithinBound();
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

void DBusTransport::Post(std::int32_t command_code, std::int32_t value) {
    if (bus_ == nullptr || gone_) return;
    if (waiting_.size() == kWaitingBound) {
        if (dropped_ == 0) {
            std::cerr << "vorlane: the session bus takes no commands; keeping the latest "
                      << kWaitingBound << " and dropping older ones\n";
        }
        waiting_.pop_front();
        ++dropped_;
    }
    waiting_.push_back({command_code, value});
    if (!HandOver() && !write_later_.isActive()) write_later_.start();
}

// libdbus gets the next command only when it has written the one before: what it holds it
// keeps until it is written, so a full socket must not let its queue grow.
bool DBusTransport::HandOver() {
    while (!waiting_.empty() && !dbus_connection_has_messages_to_send(bus_)) {
        if (!dbus_connection_get_is_connected(bus_)) {
            Gone();
            return true;
        }
        Send(waiting_.front());
        waiting_.pop_front();
    }
    if (!waiting_.empty() || dbus_connection_has_messages_to_send(bus_)) return false;
    if (dropped_ > 0) {
        std::cerr << "vorlane: the session bus takes commands again; " << dropped_
                  << " older commands were dropped\n";
        dropped_ = 0;
    }
    return true;
}

void DBusTransport::Send(Command command) {
    DBusMessage* signal =
        dbus_message_new_signal(kReceiverPath, kReceiverInterface, kMember.c_str());
    if (signal == nullptr) return;  // out of memory: the command is lost, as a failed post is
    const dbus_int32_t code = command.code;
    const dbus_int32_t argument = command.value;
    dbus_message_append_args(signal, DBUS_TYPE_INT32, &code, DBUS_TYPE_INT32, &argument,
                             DBUS_TYPE_INVALID);
    dbus_connection_send(bus_, signal, nullptr);
    dbus_message_unref(signal);
}

// The bus socket was full: write what it takes now, without waiting, and come back for the
// rest. Messages to the panel (the bus's greeting, anyone's calls) are read and dropped, unless
// the panel's service dispatches them.
void DBusTransport::WriteQueued() {
    if (!dbus_connection_read_write(bus_, 0)) {
        Gone();
        return;
    }
    while (!incoming_dispatched_) {
        DBusMessage* incoming = dbus_connection_pop_message(bus_);
        if (incoming == nullptr) break;
        dbus_message_unref(incoming);
    }
    if (HandOver()) write_later_.stop();
}

// At closing: what is left may take the bus up to the bound, and the panel ends either way.
// Calls that come in now find no panel to answer them.
void DBusTransport::WriteRestWithinBound() {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + kBusAnswerBound;
    while (!gone_ && !HandOver()) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            std::cerr << "vorlane: the session bus took not all commands within "
                      << kBusAnswerBound.count() << " ms of closing; the rest are lost\n";
            return;
        }
        if (!dbus_connection_read_write(bus_, static_cast<int>(left))) Gone();
        while (DBusMessage* incoming = dbus_connection_pop_message(bus_)) {
            dbus_message_unref(incoming);
        }
    }
}

void DBusTransport::Gone() {
    if (!gone_) {
        std::cerr << "vorlane: the session bus has gone; commands to the receiver go nowhere\n";
    }
    gone_ = true;
    waiting_.clear();
    dropped_ = 0;
    write_later_.stop();
}

}  // namespace vorlane
