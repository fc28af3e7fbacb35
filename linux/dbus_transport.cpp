// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/dbus_transport.h"

#include <dbus/dbus.h>
#include <poll.h>
#include <sys/socket.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <string>

#include "linux/receiver_bus.h"
#include "linux/session_bus.h"

namespace vorlane {

namespace {

const std::string kMember(kMessageName);

// A write of a few hundred bytes to a Unix stream socket goes whole or not at all on Linux; the
// posts of a handler come to 640 bytes. More than this goes through libdbus.
constexpr std::size_t kMostBytesTogether = 4096;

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

// Where the serial and the body lie in a marshalled message: the body is the two int32 values,
// at its end, in the byte order the message names in its first byte.
constexpr std::size_t kSerialAt = 8;
constexpr std::size_t kBodySize = 8;

std::uint32_t Word(const std::string& bytes, std::size_t at) {
    std::uint32_t word = 0;
    std::memcpy(&word, bytes.data() + at, sizeof word);
    return word;
}

void PutWord(std::string& bytes, std::size_t at, std::uint32_t word) {
    std::memcpy(bytes.data() + at, &word, sizeof word);
}

// The command signal (0, 0) with serial 1, as libdbus marshals it. Every command's signal is
// these bytes with its serial and its values put in: its header does not depend on them. Empty
// when the layout is not the one expected (then libdbus sends every signal itself).
std::string SignalTemplate() {
    DBusMessage* signal = NewCommandSignal(0, 0);
    if (signal == nullptr) return {};
    dbus_message_set_serial(signal, 1);
    char* bytes = nullptr;
    int size = 0;
    const bool marshalled = dbus_message_marshal(signal, &bytes, &size);
    dbus_message_unref(signal);
    if (!marshalled) return {};
    std::string wire(bytes, static_cast<std::size_t>(size));
    dbus_free(bytes);
    const char native = std::endian::native == std::endian::little ? 'l' : 'B';
    const bool expected = wire.size() > 16 + kBodySize && wire[0] == native &&
                          Word(wire, 4) == kBodySize && Word(wire, kSerialAt) == 1 &&
                          Word(wire, wire.size() - 8) == 0 && Word(wire, wire.size() - 4) == 0;
    return expected ? wire : std::string();
}

// Writes the rest of a message the socket took only in part, so that nothing else comes between;
// false when the bus takes nothing for a second.
bool WriteRest(int socket, const char* rest, std::size_t size) {
    for (int waits = 0; size > 0 && waits < 10;) {
        const ssize_t written = send(socket, rest, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written > 0) {
            rest += written;
            size -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR) return false;
        pollfd writable{socket, POLLOUT, 0};
        if (poll(&writable, 1, 100) == 0) ++waits;
    }
    return size == 0;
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
    signal_bytes_ = SignalTemplate();
    write_later_.setInterval(5);
    write_later_.callOnTimeout([this] { WriteQueued(); });
}

DBusTransport::~DBusTransport() {
    if (bus_ == nullptr) return;
    HandlerEnded();
    WriteRestWithinBound();
    dbus_connection_close(bus_);
    dbus_connection_unref(bus_);
}

void DBusTransport::Post(std::int32_t command_code, std::int32_t value) {
    if (bus_ != nullptr && !gone_) held_.push_back({command_code, value});
}

void DBusTransport::HandlerEnded() {
    if (held_.empty()) return;
    // What waits goes out first, as far as the socket takes it now: in a flood of clicks the
    // loop handles every queued X event before its timers, and the socket would stand idle
    // until the timer came.
    if (Backlog()) {
        WriteQueued();
        if (gone_) return;
    }
    // While anything still waits to be written, these go behind it, through libdbus.
    if (Backlog() || !WriteTogether(held_)) {
        for (const Command& command : held_) Wait(command);
        if (!HandOver() && !write_later_.isActive()) write_later_.start();
    }
    held_.clear();
}

void DBusTransport::Wait(Command command) {
    if (waiting_.empty()) last_taken_ = std::chrono::steady_clock::now();
    const bool stalled = waiting_.size() >= kWaitingBound &&
                         std::chrono::steady_clock::now() - last_taken_ >= kStalledAfter;
    if (stalled || waiting_.size() == kFloodBound) {
        const std::size_t keep = stalled ? kWaitingBound - 1 : kFloodBound - 1;
        if (dropped_ == 0) {
            std::cerr << "vorlane: the session bus takes no commands; keeping the latest "
                      << keep + 1 << " and dropping older ones\n";
        }
        dropped_ += waiting_.size() - keep;
        waiting_.erase(waiting_.begin(), waiting_.end() - static_cast<std::ptrdiff_t>(keep));
    }
    waiting_.push_back(command);
}

// Commands wait for the socket, in the panel's queue or in libdbus's.
bool DBusTransport::Backlog() const {
    return !waiting_.empty() || dbus_connection_has_messages_to_send(bus_);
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
        last_taken_ = std::chrono::steady_clock::now();
    }
    if (Backlog()) return false;
    if (dropped_ > 0) {
        std::cerr << "vorlane: the session bus takes commands again; " << dropped_
                  << " older commands were dropped\n";
        dropped_ = 0;
    }
    return true;
}

// libdbus writes each message with a write of its own, and every write wakes the bus daemon; so
// the handler's signals are put together here, from libdbus's own bytes for one such signal, and
// written to the bus socket at once. A signal's serial only names it for a reply, and signals
// get none: these count from 2^31, apart from the serials libdbus gives its own messages from 1.
bool DBusTransport::WriteTogether(const std::vector<Command>& commands) {
    int socket = -1;
    if (!dbus_connection_get_socket(bus_, &socket)) return false;
    const std::size_t size = signal_bytes_.size();
    if (size == 0 || commands.size() * size > kMostBytesTogether) return false;
    std::string wire;
    wire.reserve(commands.size() * size);
    for (const Command& command : commands) {
        const std::size_t at = wire.size();
        wire += signal_bytes_;
        if (next_serial_ == 0) next_serial_ = 0x80000000u;
        PutWord(wire, at + kSerialAt, next_serial_++);
        PutWord(wire, at + size - 8, static_cast<std::uint32_t>(command.code));
        PutWord(wire, at + size - 4, static_cast<std::uint32_t>(command.value));
    }
    const ssize_t written = send(socket, wire.data(), wire.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (written <= 0) return false;  // the socket is full or gone: nothing was written
    const auto done = static_cast<std::size_t>(written);
    if (done == wire.size() || WriteRest(socket, wire.data() + done, wire.size() - done)) {
        return true;
    }
    // A message cut in two: the bus cannot read anything after it.
    dbus_connection_close(bus_);
    Gone();
    return true;
}

// A post through libdbus, which writes it when the socket takes it and queues it otherwise.
void DBusTransport::Send(Command command) {
    DBusMessage* signal = NewCommandSignal(command.code, command.value);
    if (signal == nullptr) return;  // out of memory: the command is lost, as a failed post is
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
    const auto deadline = std::chrono::steady_clock::now() + kBusAnswerBound;
    while (!gone_ && !HandOver()) {
        const int left = MillisecondsUntil(deadline);
        if (left == 0) {
            std::cerr << "vorlane: the session bus took not all commands within "
                      << kBusAnswerBound.count() << " ms of closing; the rest are lost\n";
            return;
        }
        if (!dbus_connection_read_write(bus_, left)) Gone();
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
    held_.clear();
    waiting_.clear();
    dropped_ = 0;
    write_later_.stop();
}

}  // namespace vorlane
