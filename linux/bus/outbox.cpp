// SPDX-License-Identifier: GPL-3.0-or-later
// The outbox holds a click's commands until its handler ends; then they go to libdbus together,
// which queues them behind whatever the panel sent before (the service's answers and commands
// too) and writes what the socket takes without waiting. The pump, on the event loop, writes out
// the rest. A click never waits for the bus or for a receiver, and no thread stands between the
// click and the bus.
//
// A bus that takes bytes, however slowly, loses nothing. Only one that has taken nothing at all
// for kStalledAfter (a stopped daemon) counts as stalled: libdbus keeps what it was given, and
// the clicks after it wait here, whole, until the bus takes bytes again; beyond kWaitingBound
// commands the oldest clicks are dropped, whole, with one line in the log. A call answered
// behind a dropped click gets the answer meant for that case (the service's BusStalled). The
// last write at closing gives up after kBusAnswerBound. Once the bus has gone, one line says so,
// and everything given is dropped as if a receiver had taken it.
#include "linux/bus/outbox.h"

#include <string>

#include "linux/bus/session_bus.h"

namespace vorlane {

namespace {

void Unref(DBusMessage* message) {
    if (message != nullptr) dbus_message_unref(message);
}

void UnrefAll(const std::vector<DBusMessage*>& messages) {
    for (DBusMessage* message : messages) dbus_message_unref(message);
}

}  // namespace

Outbox::Outbox(DBusConnection* bus, const BusLog& log)
    : bus_(bus), log_(log), last_taken_(std::chrono::steady_clock::now()) {}

Outbox::~Outbox() {
    ClickEnded();
    WriteRestWithinBound();
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

void Outbox::Post(DBusMessage* signal) {
    if (signal == nullptr) return;  // out of memory: lost, as a failed post is
    if (gone_) {
        dbus_message_unref(signal);
        return;
    }
    posted_.push_back(signal);
}

bool Outbox::ClickEnded() {
    if (posted_.empty()) return false;
    if (!dbus_connection_get_is_connected(bus_)) {
        MarkBusGone();
        return true;
    }
    ++clicks_;
    Write();
    if (gone_) return true;
    if (!waiting_.empty() && !Stalled()) HandOverWaiting();
    if (waiting_.empty() && !Stalled()) {
        HandOver(posted_);
        posted_.clear();
        Write();
    } else {
        Wait(std::move(posted_));
        posted_.clear();
    }
    return true;
}

// The bus takes nothing: the click waits here, whole, behind the others.
void Outbox::Wait(std::vector<DBusMessage*> commands) {
    waiting_commands_ += commands.size();
    waiting_.push_back({clicks_, std::move(commands), {}});
    while (waiting_commands_ > kWaitingBound && waiting_.size() > 1) {
        if (dropped_ == 0) {
            log_.Report("the session bus takes no commands; keeping the latest " +
                        std::to_string(kWaitingBound) + " and dropping older ones");
        }
        Click oldest = std::move(waiting_.front());
        waiting_.pop_front();
        Drop(oldest);
    }
}

bool Outbox::HasMore() const {
    return !gone_ && (!waiting_.empty() || dbus_connection_has_messages_to_send(bus_));
}

bool Outbox::Pump() {
    if (gone_) return false;
    Write();
    if (gone_) return false;
    if (!waiting_.empty() && !Stalled()) {
        HandOverWaiting();
        Write();
        if (gone_) return false;
    }
    if (HasMore()) return true;
    if (dropped_ > 0) {
        log_.Report("the session bus takes commands again; " + std::to_string(dropped_) +
                    " older commands were dropped");
        dropped_ = 0;
    }
    return false;
}

void Outbox::Send(DBusMessage* message) { Follow({message, nullptr, 0, false}); }

void Outbox::SendWithLastClick(DBusMessage* message) { Follow({message, nullptr, 0, true}); }

void Outbox::Answer(std::uint64_t clicks_before, DBusMessage* reply, DBusMessage* instead) {
    Follow({reply, instead, clicks_before, false});
}

// Behind the last click that waits, or to libdbus at once when none waits.
void Outbox::Follow(Follower follower) {
    if (gone_) {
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
void Outbox::Release(const Follower& follower) {
    const bool dropped = follower.instead != nullptr && last_dropped_ > follower.clicks_before;
    SendNow(dropped ? follower.instead : follower.message);
    Unref(dropped ? follower.message : follower.instead);
}

void Outbox::Drop(Click& click) {
    dropped_ += click.commands.size();
    waiting_commands_ -= click.commands.size();
    UnrefAll(click.commands);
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

void Outbox::HandOver(const std::vector<DBusMessage*>& commands) {
    NoteProgress();
    for (DBusMessage* signal : commands) {
        dbus_connection_send(bus_, signal, nullptr);
        dbus_message_unref(signal);
    }
    NoteProgress();
}

void Outbox::HandOverWaiting() {
    while (!waiting_.empty()) {
        Click click = std::move(waiting_.front());
        waiting_.pop_front();
        waiting_commands_ -= click.commands.size();
        HandOver(click.commands);
        for (const Follower& follower : click.followers) Release(follower);
    }
}

void Outbox::SendNow(DBusMessage* message) {
    if (message == nullptr) return;
    NoteProgress();
    dbus_connection_send(bus_, message, nullptr);
    dbus_message_unref(message);
    NoteProgress();
}

// Writes what the socket takes now, without waiting, up to kWriteAtOnce bytes: a long backlog
// is written a part at a time between clicks. Messages to the panel (the bus's greeting,
// anyone's calls) are read and dropped, unless the panel's service dispatches them.
void Outbox::Write() {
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
bool Outbox::WriteSome() {
    return write_some_ ? write_some_() : dbus_connection_read_write(bus_, 0);
}

// The bus takes bytes when what libdbus holds unsent has shrunk since it was last looked at
// (or is nothing). Anything handed to libdbus is looked at before and after, so that what it
// adds never hides what has left.
void Outbox::NoteProgress() {
    const long unsent = dbus_connection_get_outgoing_size(bus_);
    if (unsent == 0 || unsent < unsent_) last_taken_ = std::chrono::steady_clock::now();
    unsent_ = unsent;
}

bool Outbox::Stalled() const {
    return unsent_ > 0 && std::chrono::steady_clock::now() - last_taken_ >= kStalledAfter;
}

// At closing: what is left may take the bus up to the bound, and the panel ends either way.
// Calls that come in now find no panel to answer them.
void Outbox::WriteRestWithinBound() {
    if (gone_) return;
    HandOverWaiting();
    const auto deadline = std::chrono::steady_clock::now() + kBusAnswerBound;
    while (!gone_ && dbus_connection_has_messages_to_send(bus_)) {
        const int left = MillisecondsUntil(deadline);
        if (left == 0) {
            log_.Report("the session bus took not all commands within " +
                        std::to_string(kBusAnswerBound.count()) +
                        " ms of closing; the rest are lost");
            return;
        }
        if (!dbus_connection_read_write(bus_, left)) MarkBusGone();
        while (DBusMessage* incoming = dbus_connection_pop_message(bus_)) {
            dbus_message_unref(incoming);
        }
    }
}

void Outbox::MarkBusGone() {
    if (!gone_) log_.Report("the session bus has gone; commands to the receiver go nowhere");
    gone_ = true;
    UnrefAll(posted_);
    posted_.clear();
    for (Click& click : waiting_) {
        UnrefAll(click.commands);
        for (const Follower& follower : click.followers) {
            Unref(follower.message);
            Unref(follower.instead);
        }
    }
    waiting_.clear();
    waiting_commands_ = 0;
    dropped_ = 0;
}

}  // namespace vorlane
