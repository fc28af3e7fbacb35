// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/transport/dbus_transport.h"

#include <dbus/dbus.h>

#include <chrono>
#include <iostream>
#include <string>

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

void Unref(DBusMessage* message) {
    if (message != nullptr) dbus_message_unref(message);
}

}  // namespace

DBusTransport::DBusTransport() {
    std::string why;
    bus_ = OpenSessionBus(kBusAnswerBound, why);
    if (bus_ == nullptr) {
        std::cerr << "vorlane: no D-Bus session bus (" << why
                  << "); commands to the receiver go nowhere\n";
        return;
    }
    last_taken_ = std::chrono::steady_clock::now();
    write_later_.setInterval(5);
    write_later_.callOnTimeout([this] { WriteQueued(); });
}

DBusTransport::~DBusTransport() {
    if (bus_ == nullptr) return;
    HandlerEnded();
    WriteRestWithinBound();
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
    for (const auto& [key, signal] : made_) dbus_message_unref(signal);
}

void DBusTransport::Post(std::int32_t command_code, std::int32_t value) {
    if (bus_ != nullptr && !gone_) held_.push_back({command_code, value});
}

void DBusTransport::HandlerEnded() {
    if (held_.empty()) return;
    if (!dbus_connection_get_is_connected(bus_)) {
        MarkBusGone();
        return;
    }
    ++clicks_;
    Write();
    if (gone_) return;
    if (!waiting_.empty() && !Stalled()) HandOverWaiting();
    if (waiting_.empty() && !Stalled()) {
        HandOver(held_);
        held_.clear();
        Write();
    } else {
        // The bus takes nothing: the click waits here, whole, behind the others.
        waiting_commands_ += held_.size();
        waiting_.push_back({clicks_, std::move(held_), {}});
        held_.clear();
        while (waiting_commands_ > kWaitingBound && waiting_.size() > 1) {
            if (dropped_ == 0) {
                std::cerr << "vorlane: the session bus takes no commands; keeping the latest "
                          << kWaitingBound << " and dropping older ones\n";
            }
            Click oldest = std::move(waiting_.front());
            waiting_.pop_front();
            Drop(oldest);
        }
    }
    if (!gone_ && !write_later_.isActive() &&
        (!waiting_.empty() || dbus_connection_has_messages_to_send(bus_))) {
        write_later_.start();
    }
}

void DBusTransport::Send(DBusMessage* message) { Follow({message, nullptr, 0, false}); }

void DBusTransport::SendWithLastClick(DBusMessage* message) { Follow({message, nullptr, 0, true}); }

void DBusTransport::Answer(std::uint64_t clicks_before, DBusMessage* reply, DBusMessage* instead) {
    Follow({reply, instead, clicks_before, false});
}

// Behind the last click that waits, or to libdbus at once when none waits.
void DBusTransport::Follow(Follower follower) {
    if (bus_ == nullptr || gone_) {
        Unref(follower.message);
        Unref(follower.instead);
    } else if (waiting_.empty()) {
        Release(follower);
    } else {
        waiting_.back().followers.push_back(follower);
    }
}

// An answer tells of the clicks since it was asked for: any of them dropped, and it is the
// answer meant for that. Drops go oldest first, so a later click cannot have been dropped yet.
void DBusTransport::Release(const Follower& follower) {
    const bool dropped = follower.instead != nullptr && last_dropped_ > follower.clicks_before;
    SendNow(dropped ? follower.instead : follower.message);
    Unref(dropped ? follower.message : follower.instead);
}

void DBusTransport::Drop(Click& click) {
    dropped_ += click.commands.size();
    waiting_commands_ -= click.commands.size();
    ++dropped_clicks_;
    last_dropped_ = click.number;
    for (const Follower& follower : click.followers) {
        if (follower.dropped_with_click) {
            Unref(follower.message);
            Unref(follower.instead);
        } else {
            Release(follower);
        }
    }
}

void DBusTransport::HandOver(const std::vector<Command>& commands) {
    NoteProgress();
    for (const Command& command : commands) {
        DBusMessage* signal = CommandSignal(command);
        if (signal == nullptr) continue;  // out of memory: lost, as a failed post is
        dbus_connection_send(bus_, signal, nullptr);
        dbus_message_unref(signal);
    }
    NoteProgress();
}

// A new signal for the command, with no serial yet, copied from the one made for it before.
DBusMessage* DBusTransport::CommandSignal(Command command) {
    constexpr std::size_t kMadeBound = 256;  // the commands of every band and option, and more
    const std::uint64_t key = (std::uint64_t{static_cast<std::uint32_t>(command.code)} << 32) |
                              static_cast<std::uint32_t>(command.value);
    auto made = made_.find(key);
    if (made == made_.end()) {
        DBusMessage* signal = NewCommandSignal(command.code, command.value);
        if (signal == nullptr) return nullptr;
        if (made_.size() >= kMadeBound) {
            for (const auto& [old_key, old_signal] : made_) dbus_message_unref(old_signal);
            made_.clear();
        }
        made = made_.emplace(key, signal).first;
    }
    return dbus_message_copy(made->second);
}

void DBusTransport::HandOverWaiting() {
    while (!waiting_.empty()) {
        Click click = std::move(waiting_.front());
        waiting_.pop_front();
        waiting_commands_ -= click.commands.size();
        HandOver(click.commands);
        for (const Follower& follower : click.followers) Release(follower);
    }
}

void DBusTransport::SendNow(DBusMessage* message) {
    if (message == nullptr) return;
    NoteProgress();
    dbus_connection_send(bus_, message, nullptr);
    dbus_message_unref(message);
    NoteProgress();
}

// Writes what the socket takes now, without waiting, up to kWriteAtOnce bytes: a long backlog
// is written a part at a time between clicks. Messages to the panel (the bus's greeting,
// anyone's calls) are read and dropped, unless the panel's service dispatches them.
void DBusTransport::Write() {
    constexpr long kWriteAtOnce = 64 * 1024;
    const long start = dbus_connection_get_outgoing_size(bus_);
    while (dbus_connection_has_messages_to_send(bus_)) {
        const long before = dbus_connection_get_outgoing_size(bus_);
        if (!WriteSome()) {
            MarkBusGone();
            return;
        }
        const long after = dbus_connection_get_outgoing_size(bus_);
        if (after >= before || start - after >= kWriteAtOnce) break;  // full, or enough for now
    }
    while (!write_some_) {
        DBusMessage* incoming = dbus_connection_pop_message(bus_);
        if (incoming == nullptr) break;
        dbus_message_unref(incoming);
    }
    NoteProgress();
}

// Without the service, a read and write that takes in what has come, for Write to drop.
bool DBusTransport::WriteSome() {
    return write_some_ ? write_some_() : dbus_connection_read_write(bus_, 0);
}

// The bus takes bytes when what libdbus holds unsent has shrunk since it was last looked at
// (or is nothing). Anything handed to libdbus is looked at before and after, so that what it
// adds never hides what has left.
void DBusTransport::NoteProgress() {
    const long unsent = dbus_connection_get_outgoing_size(bus_);
    if (unsent == 0 || unsent < unsent_) last_taken_ = std::chrono::steady_clock::now();
    unsent_ = unsent;
}

bool DBusTransport::Stalled() const {
    return unsent_ > 0 && std::chrono::steady_clock::now() - last_taken_ >= kStalledAfter;
}

void DBusTransport::WriteQueued() {
    Write();
    if (gone_) return;
    if (!waiting_.empty() && !Stalled()) {
        HandOverWaiting();
        Write();
        if (gone_) return;
    }
    if (!waiting_.empty() || dbus_connection_has_messages_to_send(bus_)) return;
    write_later_.stop();
    if (dropped_ > 0) {
        std::cerr << "vorlane: the session bus takes commands again; " << dropped_
                  << " older commands were dropped\n";
        dropped_ = 0;
    }
}

// At closing: what is left may take the bus up to the bound, and the panel ends either way.
// Calls that come in now find no panel to answer them.
void DBusTransport::WriteRestWithinBound() {
    if (gone_) return;
    HandOverWaiting();
    const auto deadline = std::chrono::steady_clock::now() + kBusAnswerBound;
    while (!gone_ && dbus_connection_has_messages_to_send(bus_)) {
        const int left = MillisecondsUntil(deadline);
        if (left == 0) {
            std::cerr << "vorlane: the session bus took not all commands within "
                      << kBusAnswerBound.count() << " ms of closing; the rest are lost\n";
            return;
        }
        if (!dbus_connection_read_write(bus_, left)) MarkBusGone();
        while (DBusMessage* incoming = dbus_connection_pop_message(bus_)) {
            dbus_message_unref(incoming);
        }
    }
}

void DBusTransport::MarkBusGone() {
    if (!gone_) {
        std::cerr << "vorlane: the session bus has gone; commands to the receiver go nowhere\n";
    }
    gone_ = true;
    held_.clear();
    for (Click& click : waiting_) {
        for (const Follower& follower : click.followers) {
            Unref(follower.message);
            Unref(follower.instead);
        }
    }
    waiting_.clear();
    waiting_commands_ = 0;
    dropped_ = 0;
    write_later_.stop();
}

}  // namespace vorlane
