// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "rig/backoff.h"
#include "rig/endpoint.h"
#include "rig/log.h"
#include "rig/recurrences.h"

namespace vorlane::rigctl {

using Clock = std::chrono::steady_clock;

// A real rig behind a serial line takes a while per command; a server silent for this long (a
// half line, a hung program) is dropped and connected again. A lookup or a connection attempt
// still going after it is told.
inline constexpr auto kReplyTimeout = std::chrono::seconds(5);
// The pause before a connection is tried again, or before lines go again to a radio that did not
// answer: kFirstPause, doubling up to kLongestPause.
inline constexpr auto kFirstPause = std::chrono::milliseconds(100);
inline constexpr auto kLongestPause = std::chrono::seconds(2);

// "within 5 s": how long a lookup, a connection or an answer may take.
std::string WithinReplyTimeout();

// A non-blocking connection of the platform's own.
class Socket {
  public:
    enum class Progress { Done, Pending, Failed };
    virtual ~Socket() = default;
    // Starts looking the server's name up without holding the bridge's loop (rig/name_lookup.h);
    // on Pending the platform calls Connection::Resolved once the addresses are known.
    virtual Progress Resolve(const Endpoint& server, std::string& why) = 0;
    // The addresses the last lookup found, in the order to try them, and one as text.
    virtual std::size_t Addresses() const = 0;
    virtual std::string Address(std::size_t index) const = 0;
    // Starts connecting to one of them; on Pending the platform calls Connection::Opened or
    // Failed later.
    virtual Progress Open(std::size_t address, std::string& why) = 0;
    // Sends all of `bytes` or fails, with the reason in `why`.
    virtual bool Send(std::string_view bytes, std::string& why) = 0;
    virtual void Close() = 0;
};

// What a server's protocol says over its connection (rig/rigctld_session.h speaks rigctld's).
class Session {
  public:
    virtual ~Session() = default;
    // A new connection: nothing said on an earlier one holds.
    virtual void Opened() = 0;
    // While open: sends what is due, or gives up on a reply that does not come.
    virtual void Run(Clock::time_point now) = 0;
    // When Run is next due while open (Clock::time_point::max(): only an event changes anything).
    virtual Clock::time_point Wake(Clock::time_point now) const = 0;
    virtual void Received(std::string_view bytes, Clock::time_point now) = 0;
    // The connection ended: what was on its way waits again. Returns whether anything waits, and
    // so whether the connection is tried again after the pause.
    virtual bool Dropped() = 0;
};

// One server's connection, whatever its protocol: the name looked up, each address tried, the
// pause before the next try, and the outages of the server and of its radio told once each.
class Connection {
  public:
    // `named`: several servers are driven, so the lines logged name the server.
    Connection(Endpoint server, Socket& socket, const Log& log, bool named);
    void Attach(Session& session) { session_ = &session; }

    // Connects, gives up on a silent server, or lets the session send, as is due; returns when it
    // wants to run again (Clock::time_point::max() when only an event can change anything).
    Clock::time_point Run(Clock::time_point now);

    // What the platform's socket saw.
    void Resolved(const std::string& why, Clock::time_point now);  // why: when none was found
    void Opened();                                                 // a pending connection is made
    void Failed(const std::string& why, Clock::time_point now);    // not made, or broken
    void Closed(Clock::time_point now);  // the server closed the connection
    void Received(std::string_view bytes, Clock::time_point now);

    bool Resolving() const { return state_ == State::Resolving; }
    bool Connecting() const { return state_ == State::Connecting; }
    bool Connected() const { return state_ == State::Open; }
    const std::string& Name() const { return name_; }
    bool Named() const { return named_; }

    // What the session tells of the dialogue. Wanted: it has something to send.
    void Wanted(Clock::time_point now);
    bool Send(std::string_view bytes, Clock::time_point now);  // false: lost (and told)
    bool Drop(Clock::time_point now);  // ends it untold; returns Session::Dropped's answer
    void Lost(const std::string& why, Clock::time_point now);
    void Greeted();   // the server answered the question each connection opens with
    void Answered();  // it answered a command (or a question of its own kind)
    // The radio behind the server: not answering it, and answering again.
    void SilenceBegan(const std::string& why, Clock::time_point now);
    void SilenceEnded();
    bool Silent() const { return silence_.on; }
    std::chrono::milliseconds NextPause() { return backoff_.Next(); }
    void ResetPause() { backoff_.Reset(); }  // all that waited was taken

  private:
    enum class State { Idle, Retrying, Resolving, Connecting, Open };

    // A trouble going on: its start told, or counted by Recurrences.
    struct Trouble {
        bool on = false;
        bool told = false;
    };

    Clock::time_point Wake(Clock::time_point now) const;
    void Connect(Clock::time_point now);
    void TryAddresses(Clock::time_point now);
    void AddressFailed(const std::string& why);
    std::string Reached() const;

    Endpoint server_;
    std::string name_;
    Socket& socket_;
    const Log& log_;
    bool named_;
    Session* session_ = nullptr;

    State state_ = State::Retrying;  // the first attempt at once, to say whether it is there
    Clock::time_point retry_at_{};
    Clock::time_point deadline_{};  // of the connection attempt
    Clock::time_point lookup_since_{};
    bool told_slow_lookup_ = false;  // since the last lookup that found the server
    std::size_t address_ = 0;        // the address being tried
    std::string address_why_;        // why the addresses tried so far failed
    std::string reached_;            // the address of this connection

    bool answered_ = false;  // a command answered on this connection
    bool ever_connected_ = false;
    bool told_close_ = false;  // the server's close has been told, so tell the next connection
    Trouble outage_;           // the server absent, or not answering
    Trouble silence_;          // the server there, the radio behind it not answering
    Recurrences troubles_;
    Backoff backoff_{kFirstPause, kLongestPause};
};

}  // namespace vorlane::rigctl
