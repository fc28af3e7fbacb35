// SPDX-License-Identifier: GPL-3.0-or-later
// A server's connection, as a user can rely on it:
// - Every address the server's name has is tried, in the order the lookup gives them, before
//   the server is called absent. The lookup runs off the bridge's loop, so a slow name holds
//   back no other server; a lookup still going after kReplyTimeout is told once.
// - While something waits, a lost connection is tried again after a pause growing from
//   kFirstPause to kLongestPause, which starts again from kFirstPause only once a connection has
//   taken all that waited (the session says when). When nothing waits, the bridge stays away
//   until the next command: a server that serves one client at a time is not taken from another
//   client for nothing.
// - Each outage is told once, and the server's return once it answers a command; the radio's
//   silence likewise. A server that closes a connection it has answered on, with nothing
//   waiting, is not an outage: that is told as a close, and what comes after it is told afresh.
//   The same trouble back within a minute is counted and told once a minute (Recurrences).
#include "rig/connection.h"

#include <algorithm>
#include <utility>

namespace vorlane::rigctl {
namespace {

constexpr char kRetrying[] = "retrying";
constexpr char kAtNextCommand[] = "connecting again at the next command";
constexpr char kRadioSilent[] = "the radio does not answer";

// "5 s": how long a lookup, a connection or an answer may take.
std::string ReplyTimeout() {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kReplyTimeout).count()) +
           " s";
}

}  // namespace

std::string WithinReplyTimeout() { return "within " + ReplyTimeout(); }

Connection::Connection(Endpoint server, Socket& socket, const Log& log, bool named)
    : server_(std::move(server)),
      name_(server_.Name()),
      socket_(socket),
      log_(log),
      named_(named) {}

void Connection::Wanted(Clock::time_point now) {
    if (state_ != State::Idle) return;
    state_ = State::Retrying;
    retry_at_ = now;
}

Clock::time_point Connection::Run(Clock::time_point now) {
    if (state_ == State::Retrying && now >= retry_at_) Connect(now);
    if (state_ == State::Resolving && !told_slow_lookup_ && now >= lookup_since_ + kReplyTimeout) {
        told_slow_lookup_ = true;
        log_.Outage(name_ + ": the server's name is still being looked up, after " +
                    ReplyTimeout());
    }
    if (state_ == State::Connecting && now >= deadline_) {
        AddressFailed("no connection " + WithinReplyTimeout());
        TryAddresses(now);
    }
    if (state_ == State::Open) session_->Run(now);
    const std::vector<std::string> counts = troubles_.Due(now);
    for (const std::string& line : counts) log_.Outage(name_ + ": " + line);
    if (!counts.empty()) {
        // A trouble still going on once its count is told: its end is told too.
        outage_.told = outage_.on;
        silence_.told = silence_.on;
    }
    return std::min(Wake(now), troubles_.NextDue());
}

Clock::time_point Connection::Wake(Clock::time_point now) const {
    switch (state_) {
        case State::Idle: return Clock::time_point::max();
        case State::Resolving:
            return told_slow_lookup_ ? Clock::time_point::max() : lookup_since_ + kReplyTimeout;
        case State::Retrying: return retry_at_;
        case State::Connecting: return deadline_;
        case State::Open: break;
    }
    return session_->Wake(now);
}

// The lookup is not bounded here: the resolver gives up by itself, and meanwhile the server's
// commands wait as they would for a connection.
void Connection::Connect(Clock::time_point now) {
    std::string why;
    state_ = State::Resolving;
    lookup_since_ = now;
    switch (socket_.Resolve(server_, why)) {
        case Socket::Progress::Done: return Resolved({}, now);
        case Socket::Progress::Pending: return;
        case Socket::Progress::Failed: return Resolved(why, now);
    }
}

void Connection::Resolved(const std::string& why, Clock::time_point now) {
    if (state_ != State::Resolving) return;
    if (socket_.Addresses() == 0) return Lost("no address (" + why + ")", now);
    told_slow_lookup_ = false;
    address_ = 0;
    address_why_.clear();
    TryAddresses(now);
}

void Connection::TryAddresses(Clock::time_point now) {
    for (; address_ < socket_.Addresses(); socket_.Close()) {
        std::string why;
        switch (socket_.Open(address_, why)) {
            case Socket::Progress::Done: return Opened();
            case Socket::Progress::Pending:
                state_ = State::Connecting;
                deadline_ = now + kReplyTimeout;
                return;
            case Socket::Progress::Failed: AddressFailed(why); break;
        }
    }
    Lost("no server (" + address_why_ + ")", now);
}

// Each address's reason, named by the address when the name has several.
void Connection::AddressFailed(const std::string& why) {
    if (!address_why_.empty()) address_why_ += "; ";
    if (socket_.Addresses() > 1) address_why_ += socket_.Address(address_) + ": ";
    address_why_ += why;
    ++address_;
}

void Connection::Opened() {
    state_ = State::Open;
    reached_ = socket_.Address(address_);
    answered_ = false;
    session_->Opened();
}

void Connection::Failed(const std::string& why, Clock::time_point now) {
    if (state_ != State::Connecting) return Lost(why, now);
    AddressFailed(why);
    socket_.Close();
    TryAddresses(now);
}

void Connection::Closed(Clock::time_point now) { Lost("server closed the connection", now); }

void Connection::Received(std::string_view bytes, Clock::time_point now) {
    if (state_ == State::Open) session_->Received(bytes, now);
}

bool Connection::Send(std::string_view bytes, Clock::time_point now) {
    std::string why;
    if (socket_.Send(bytes, why)) return true;
    Lost(why, now);
    return false;
}

bool Connection::Drop(Clock::time_point now) {
    socket_.Close();
    answered_ = false;
    const bool waiting = session_->Dropped();
    if (waiting) {
        state_ = State::Retrying;
        retry_at_ = now + backoff_.Next();
    } else {
        state_ = State::Idle;
    }
    return waiting;
}

// A server that accepts and hangs up at once, or answers only the question each connection opens
// with, is as good as none: only an answered command ends the outage, so the pause keeps growing
// and the outage is told once. A server that answered and then closed with nothing waiting has
// not failed: the close is told, and whatever comes next, a refused connection or a server that
// no longer answers, is a new outage and told too.
void Connection::Lost(const std::string& why, Clock::time_point now) {
    const bool answered = answered_;
    const bool waiting = Drop(now);
    const std::string line = name_ + ": " + why + "; " + (waiting ? kRetrying : kAtNextCommand);
    if (answered && !waiting) {
        told_close_ = troubles_.Arrived(why, now);
        if (told_close_) log_.Notice(line);
        outage_ = {};
    } else if (!outage_.on) {
        told_close_ = false;
        outage_ = {true, troubles_.Arrived(why, now)};
        if (outage_.told) log_.Outage(line);
    }
}

// The server's return waits for a command answered: this answer alone proves little.
void Connection::Greeted() {
    if (!outage_.on && (told_close_ || !ever_connected_)) log_.Notice("connected to " + Reached());
    told_close_ = false;
    ever_connected_ = true;
}

void Connection::Answered() {
    answered_ = true;
    if (outage_.on && outage_.told) log_.Outage("connected to " + Reached());  // back
    outage_ = {};
}

void Connection::SilenceBegan(const std::string& why, Clock::time_point now) {
    if (silence_.on) return;
    silence_ = {true, troubles_.Arrived(kRadioSilent, now)};
    if (silence_.told)
        log_.Outage(name_ + ": " + kRadioSilent + ": " + why + "; sending the latest values again");
}

void Connection::SilenceEnded() {
    if (silence_.on && silence_.told) log_.Outage(name_ + ": the radio answers again");
    silence_ = {};
}

// "localhost:4532 (::1)": the address reached, where the name is not that address.
std::string Connection::Reached() const {
    return reached_.empty() || reached_ == server_.host ? name_ : name_ + " (" + reached_ + ")";
}

}  // namespace vorlane::rigctl
