// SPDX-License-Identifier: GPL-3.0-or-later
// One rigctld-protocol server as vorlane-rigctl drives it, on either platform: its connection's
// life (connect, reconnect with a growing pause, drop a server that stops answering or talks
// nonsense), one line in flight at a time, and what is logged. The platform supplies the socket
// (Socket below) and calls back with what the socket saw; everything else is decided here.
//
// Rules a user can rely on:
// - A click's lines wait until the click is whole, so that its frequency goes first: the panel
//   posts a tuning set as centre, span, mode, frequency, and a band click posts its gain just
//   before the set. So a set begun waits for its frequency, a gain waits kGainSettle for a set
//   that may follow, and after that the lines go out once no command came for kSettle, which
//   makes a burst of clicks send only its last values. Within a burst (clicks less than
//   kBurstGap apart) the wait after a click is kSettle longer than the gap before it, so that a
//   pause of the sender's between two clicks (a paint) does not end the burst early. Nothing
//   holds the rig back longer than kMaxHold. (Window messages broadcast under Wine arrive some milliseconds apart; the bus
//   delivers a click's commands within microseconds.)
// - The frequency and the mode always go out, and so does a gain clicked on its own (another
//   client may have changed it). A band click's gain or a spectrum setting whose lines are
//   exactly those the server last answered "RPRT 0" to on this connection is not sent again; a
//   gain clicked while its equal is on its way goes out again after it. A new connection sends
//   the latest value of every setting.
// - Each connection first asks the server whether it wants a VFO before each command's
//   arguments (rigctld started with --vfo does), and then sends its lines in that form.
// - Every address the server's name has is tried, in the order the lookup gives them, before
//   the server is called absent. The lookup runs off the bridge's loop, so a slow name holds
//   back no other server; a lookup still going after kReplyTimeout is told once.
// - After the frequency's answer the rig is left to its other clients for kOthersTurn, so that a
//   logger or a panadapter polling it reads the new frequency before the click's mode, which
//   takes a rig some 20 ms, holds it again.
// - A line that another setting's newer value makes stale is not sent: between two lines of a
//   setting, a newer value of it, or a setting that goes before it, goes first.
// - While something waits, a lost connection is tried again after a pause growing from 0.1 s to
//   2 s, which starts again from 0.1 s only once a connection has taken all that waited, its last
//   command answered in full (the answer to the VFO question counts for nothing). When nothing
//   waits, the bridge stays away until the next command: a server that serves one client at a time
//   is not taken from another client for nothing.
// - What the rig cannot do (the server refuses the command) is not sent again on the connection.
//   The radio not answering the server (a timeout or an I/O error of its port, or a command
//   unanswered for kReplyTimeout by a server that did answer the VFO question) is not an outage
//   of the server: the latest value of every setting is sent again, frequency first, after the
//   same growing pause, until the radio takes it. A command the radio leaves unanswered each
//   time while it answers the others is one it cannot do.
// - Each outage is told once, and the server's return once it answers a command; the radio's
//   silence likewise. A server that closes a connection it has answered on, with nothing
//   waiting, is not an outage: that is told as a close, and what comes after it is told afresh.
//   The same trouble back within a minute is counted and told once a minute (Recurrences).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rig/backoff.h"
#include "rig/pending_settings.h"
#include "rig/recurrences.h"
#include "rig/refusals.h"
#include "rig/replies.h"

namespace vorlane::rigctl {

using Clock = std::chrono::steady_clock;

inline constexpr auto kSettle = std::chrono::microseconds(500);
inline constexpr auto kGainSettle = std::chrono::milliseconds(10);
inline constexpr auto kBurstGap = std::chrono::milliseconds(10);
inline constexpr auto kMaxHold = std::chrono::milliseconds(50);
inline constexpr auto kOthersTurn = std::chrono::milliseconds(1);
// A real rig behind a serial line takes a while per command; a server silent for this long (a
// half line, a hung program) is dropped and connected again.
inline constexpr auto kReplyTimeout = std::chrono::seconds(5);
inline constexpr std::size_t kMaxReplyLength = 256;

// Where a server listens. An IPv6 address is written in brackets when named with its port.
struct Endpoint {
    std::string host;
    std::string port;
    std::string Name() const;
    bool operator==(const Endpoint&) const = default;
};

// How much the bridge logs. Quiet keeps only what stops the rig being driven: a failure to start,
// and each outage with the server's return. Normal adds connections, refusals and commands with
// no rig setting. Verbose adds each line sent and each reply.
enum class Verbosity { kQuiet, kNormal, kVerbose };

// The bridge's log: news on stdout, problems on stderr prefixed with the program's name, each
// line shown from its level of verbosity on.
class Log {
  public:
    virtual ~Log() = default;
    Verbosity verbosity = Verbosity::kNormal;

    void Traffic(const std::string& line) const;  // a line sent or a reply: verbose, stdout
    void Info(const std::string& line) const;     // what the bridge listens to: stdout
    void Notice(const std::string& line) const;   // a connection, a refusal, a skipped command
    void Outage(const std::string& line) const;   // a server lost or back: even when quiet

    // Where the lines go; a test records them instead.
    virtual void Out(const std::string& line) const;
    virtual void Problem(const std::string& line) const;

  private:
    bool Shows(Verbosity from) const { return verbosity >= from; }
};

// A non-blocking connection of the platform's own.
class Socket {
  public:
    enum class Progress { kDone, kPending, kFailed };
    virtual ~Socket() = default;
    // Starts looking the server's name up without holding the bridge's loop; on kPending the
    // platform calls ServerLink::Resolved once the addresses are known.
    virtual Progress Resolve(const Endpoint& server, std::string& why) = 0;
    // The addresses the last lookup found, in the order to try them, and one as text.
    virtual std::size_t Addresses() const = 0;
    virtual std::string Address(std::size_t index) const = 0;
    // Starts connecting to one of them; on kPending the platform calls ServerLink::Opened or
    // Failed later.
    virtual Progress Open(std::size_t address, std::string& why) = 0;
    // Sends all of `bytes` or fails, with the reason in `why`.
    virtual bool Send(std::string_view bytes, std::string& why) = 0;
    virtual void Close() = 0;
};

// What following the rig adds to a connection (rig/follow.h): questions asked while nothing of
// the panel's waits or is in flight, the settings the server took, and tuning held while the rig
// transmits. The questions and their replies are not logged, not even when verbose: they come
// twice a second.
class LinkWatch {
  public:
    struct Question {
        std::string line;         // "f", "m", "t"; in VFO mode the link adds the VFO
        std::size_t reply_lines;  // a refusal ("RPRT -11") is one line whatever this says
        bool names_vfo = false;   // the line names its VFO itself, in either mode
    };
    virtual ~LinkWatch() = default;
    // The question to ask now, if any; `tuning_held`: tuning waits, as HoldTuning said.
    virtual std::optional<Question> Ask(Clock::time_point now, bool tuning_held) = 0;
    // When Ask may next have one (Clock::time_point::max(): not by itself).
    virtual Clock::time_point AskAt(Clock::time_point now, bool tuning_held) const = 0;
    // The reply's lines. `stale`: a setting was posted while it was in flight, so it may tell of
    // the server before that setting.
    virtual void Answered(const Question& question, const std::vector<std::string>& reply,
                          bool stale, Clock::time_point now) = 0;
    // A line of a setting that the server accepted ("F 7074000", "M USB 0"), without its VFO.
    virtual void Accepted(std::string_view line, Clock::time_point now) = 0;
    // Whether tuning (the frequency and the mode) must wait now.
    virtual bool HoldTuning(Clock::time_point now) const = 0;
    // Whether the connection is kept while nothing waits, and tried again after an outage.
    virtual bool KeepConnected() const = 0;
    // A new connection, or none: what was known of the server no longer holds.
    virtual void Reset() = 0;
};

class ServerLink {
  public:
    // `named`: several servers are driven, so the lines sent name the server.
    ServerLink(Endpoint server, Socket& socket, const Log& log, bool named);

    // One panel command.
    void Post(std::int32_t code, std::int32_t value, Clock::time_point now);

    // Following the rig: a tuning set from another server, its mode (if it changed) in the rig's
    // own words and its frequency in the rig's terms (this server's offset is added).
    void Retune(std::optional<std::string> rig_mode, std::int32_t hz, Clock::time_point now);
    void Watch(LinkWatch* watch) { watch_ = watch; }
    void SetOffset(std::int32_t offset_hz) { pending_.SetOffset(offset_hz); }

    // Connects, gives up on a silent server, or sends the next line, as is due; returns when it
    // wants to run again (Clock::time_point::max() when only an event can change anything).
    Clock::time_point Run(Clock::time_point now);

    // What the platform's socket saw.
    void Resolved(const std::string& why, Clock::time_point now);  // why: when none was found
    void Opened();                                                 // a pending connection is made
    void Failed(const std::string& why, Clock::time_point now);    // not made, or broken
    void Closed(Clock::time_point now);  // the server closed the connection
    void Received(std::string_view bytes, Clock::time_point now);

    bool Resolving() const { return state_ == State::kResolving; }
    bool Connecting() const { return state_ == State::kConnecting; }
    bool Connected() const { return state_ == State::kOpen; }
    // Connected, and the server has answered on this connection (its VFO question at least).
    bool Answering() const { return state_ == State::kOpen && vfo_mode_.has_value(); }
    const std::string& Name() const { return name_; }

  private:
    enum class State { kIdle, kRetrying, kResolving, kConnecting, kOpen };

    // A trouble going on: its start told, or counted by Recurrences.
    struct Trouble {
        bool on = false;
        bool told = false;
    };

    Clock::time_point Wake(Clock::time_point now) const;
    void Connect(Clock::time_point now);
    void TryAddresses(Clock::time_point now);
    void AddressFailed(const std::string& why);
    void Send(const std::string& line, Clock::time_point now, bool traffic = true);
    void TimedOut(Clock::time_point now);
    bool Drop(Clock::time_point now);
    void Hold(std::int32_t code, Clock::time_point now);
    bool HeldBack(Clock::time_point now) const;
    void Ask(Clock::time_point now, bool tuning_held);
    void Lost(const std::string& why, Clock::time_point now);
    void RadioSilent(const std::string& why, Clock::time_point now);
    bool SilentEachTime(const std::string& line);
    std::string Reached() const;
    bool Settled(Clock::time_point now) const;
    Clock::duration SettleAfterClick(Clock::time_point now);
    void SendNext(Clock::time_point now);
    bool BatchDone() const;
    void FinishIfDone();
    void Answered(const LineReader::Line& reply_line, Clock::time_point now);

    Endpoint server_;
    std::string name_;
    Socket& socket_;
    const Log& log_;
    bool named_;

    State state_ = State::kRetrying;  // the first attempt at once, to say whether it is there
    Clock::time_point retry_at_{};
    Clock::time_point deadline_{};  // of the connection attempt or of the line in flight
    std::optional<Clock::time_point> holding_since_;  // the first post not yet followed by a line
    Clock::time_point hold_until_{};         // when the commands posted so far make a whole click
    std::optional<Clock::time_point> last_frequency_at_;  // the end of the click before
    Clock::time_point others_turn_until_{};  // the rig left to its other clients after a frequency

    std::size_t address_ = 0;  // the address being tried
    std::string address_why_;  // why the addresses tried so far failed

    Clock::time_point resend_at_{};  // the radio did not answer: the next line not before this
    Clock::time_point lookup_since_{};
    bool told_slow_lookup_ = false;  // since the last lookup that found the server

    Trouble outage_;           // the server absent, or not answering
    Trouble silence_;          // the server there, the radio behind it not answering
    std::string silent_line_;  // the command the last silence began with, without its value
    int silent_repeats_ = 0;   // silences in a row that began with it, the radio answering between
    bool told_close_ = false;  // the server's close has been told, so tell the next connection
    bool reported_unasked_ = false;
    bool answered_ = false;  // a command answered on this connection
    bool ever_connected_ = false;
    std::string reached_;  // the address of this connection
    bool in_flight_ = false;
    bool asking_vfo_ = false;       // the question of each new connection is in flight
    std::optional<bool> vfo_mode_;  // the server wants a VFO before each command's arguments
    std::int32_t last_code_ = 0;
    bool gain_clicked_ = false;   // the waiting gain is a click of its own: sent even if unchanged
    bool batch_clicked_ = false;  // the gain on its way is such a click

    LinkWatch* watch_ = nullptr;
    std::optional<LinkWatch::Question> question_;  // in flight
    std::vector<std::string> question_reply_;
    bool question_stale_ = false;

    PendingSettings pending_;
    std::optional<Batch> batch_;
    std::size_t next_line_ = 0;
    bool batch_accepted_ = true;  // every line of the batch so far answered "RPRT 0" or refused
    // The lines of each setting this connection's server last accepted.
    std::array<std::optional<std::vector<std::string>>, kSettingCount> accepted_;
    LineReader reader_{kMaxReplyLength};
    Refusals refusals_;
    std::set<std::string, std::less<>> told_answers_;  // failures told, once for the run
    Recurrences troubles_;
    Backoff backoff_{std::chrono::milliseconds(100), std::chrono::seconds(2)};
};

}  // namespace vorlane::rigctl
