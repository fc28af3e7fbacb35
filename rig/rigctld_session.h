// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "rig/connection.h"
#include "rig/log.h"
#include "rig/pending_settings.h"
#include "rig/refusals.h"
#include "rig/replies.h"

namespace vorlane::rigctl {

// How long a click's lines wait to be whole (rig/rigctld_session.cpp tells the rules).
inline constexpr auto kSettle = std::chrono::microseconds(500);
inline constexpr auto kGainSettle = std::chrono::milliseconds(10);
inline constexpr auto kBurstGap = std::chrono::milliseconds(10);
inline constexpr auto kMaxHold = std::chrono::milliseconds(50);
inline constexpr auto kOthersTurn = std::chrono::milliseconds(1);
inline constexpr std::size_t kMaxReplyLength = 256;

// What following the rig adds to a session (rig/follow.h): questions asked while nothing of the
// panel's waits or is in flight, the settings the server took, and tuning held while the rig
// transmits. The questions and their replies are not logged, not even when verbose.
class LinkWatch {
  public:
    struct Question {
        std::string line;         // "f", "m", "t"; in VFO mode the session adds the VFO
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

// The rigctld dialogue over one server's connection: the panel's commands as whole clicks, the
// question of each connection (a VFO before each command's arguments?), one line in flight at a
// time, what the server refused, and what it holds, so that a setting it holds is not sent again.
class RigctldSession final : public Session {
  public:
    RigctldSession(Connection& connection, const Log& log);

    // One panel command.
    void Post(std::int32_t code, std::int32_t value, Clock::time_point now);

    // Following the rig: a tuning set from another server, its mode (if it changed) in the rig's
    // own words and its frequency in the rig's terms (this server's offset is added).
    void Retune(std::optional<std::string> rig_mode, std::int32_t hz, Clock::time_point now);
    void Watch(LinkWatch* watch) { watch_ = watch; }
    void SetOffset(std::int32_t offset_hz) { pending_.SetOffset(offset_hz); }

    // Connected, and the server has answered on this connection (its VFO question at least).
    bool Answering() const { return connection_.Connected() && vfo_mode_.has_value(); }
    const std::string& Name() const { return connection_.Name(); }

    void Opened() override;
    void Run(Clock::time_point now) override;
    Clock::time_point Wake(Clock::time_point now) const override;
    void Received(std::string_view bytes, Clock::time_point now) override;
    bool Dropped() override;

  private:
    // What the line in flight waits for: the answer to the VFO question, or to a line after it.
    enum class Awaiting { Nothing, VfoMode, Reply };

    // A question of the watch's, in flight.
    struct Asked {
        LinkWatch::Question question;
        std::vector<std::string> reply;
        bool stale = false;  // a setting was posted since it went
    };

    void Send(const std::string& line, Clock::time_point now, bool traffic = true);
    void TimedOut(Clock::time_point now);
    void Hold(std::int32_t code, Clock::time_point now);
    bool HeldBack(Clock::time_point now) const;
    void Ask(Clock::time_point now, bool tuning_held);
    void ResendAll(const std::string& why, Clock::time_point now);
    bool SilentEachTime(const std::string& line);
    bool Settled(Clock::time_point now) const;
    Clock::duration SettleAfterClick(Clock::time_point now);
    void SendNext(Clock::time_point now);
    bool BatchDone() const;
    void FinishIfDone();
    std::string LineInFlight() const;
    void Answered(const LineReader::Line& reply_line, Clock::time_point now);
    void QuestionAnswered(const LineReader::Line& reply_line, Clock::time_point now);
    void CommandAnswered(const Reply& reply, const std::string& text, Clock::time_point now);

    Connection& connection_;
    const Log& log_;

    Awaiting awaiting_ = Awaiting::Nothing;
    Clock::time_point deadline_{};  // of the line in flight
    std::optional<bool> vfo_mode_;  // the server wants a VFO before each command's arguments
    bool reported_unasked_ = false;
    LineReader reader_{kMaxReplyLength};

    std::optional<Clock::time_point> holding_since_;  // the first post not yet followed by a line
    Clock::time_point hold_until_{};  // when the commands posted so far make a whole click
    std::optional<Clock::time_point> last_frequency_at_;  // the end of the click before
    Clock::time_point others_turn_until_{};  // the rig left to its other clients after a frequency
    Clock::time_point resend_at_{};  // the radio did not answer: the next line not before this
    std::int32_t last_code_ = 0;
    bool gain_clicked_ = false;   // the waiting gain is a click of its own: sent even if unchanged
    bool batch_clicked_ = false;  // the gain on its way is such a click

    LinkWatch* watch_ = nullptr;
    std::optional<Asked> asked_;

    PendingSettings pending_;
    std::optional<Batch> batch_;
    std::size_t next_line_ = 0;
    bool batch_accepted_ = true;  // every line of the batch so far answered "RPRT 0" or refused
    // The lines of each setting this connection's server last accepted.
    std::array<std::optional<std::vector<std::string>>, kSettingCount> accepted_;
    Refusals refusals_;
    std::string silent_line_;  // the command the last silence began with, without its value
    int silent_repeats_ = 0;   // silences in a row that began with it, the radio answering between
    std::set<std::string, std::less<>> told_answers_;  // failures told, once for the run
};

}  // namespace vorlane::rigctl
