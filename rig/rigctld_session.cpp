// SPDX-License-Identifier: GPL-3.0-or-later
// The rigctld dialogue, as a user can rely on it:
// - A click's lines wait until the click is whole, so that its frequency goes first: the panel
//   posts a tuning set as centre, span, mode, frequency, and a band click posts its gain just
//   before the set. So a set begun waits for its frequency, a gain waits kGainSettle for a set
//   that may follow, and after that the lines go out once no command came for kSettle, which
//   makes a burst of clicks send only its last values. Within a burst (clicks less than
//   kBurstGap apart) the wait after a click is kSettle longer than the gap before it, so that a
//   pause of the sender's between two clicks (a paint) does not end the burst early. Nothing
//   holds the rig back longer than kMaxHold. (Window messages broadcast under Wine arrive some
//   milliseconds apart; the bus delivers a click's commands within microseconds.)
// - The frequency and the mode always go out, and so does a gain clicked on its own (another
//   client may have changed it). A band click's gain or a spectrum setting whose lines are
//   exactly those the server last answered "RPRT 0" to on this connection is not sent again; a
//   gain clicked while its equal is on its way goes out again after it. A new connection sends
//   the latest value of every setting.
// - Each connection first asks the server whether it wants a VFO before each command's
//   arguments (rigctld started with --vfo does), and then sends its lines in that form. Its
//   answer counts for nothing towards the pause starting afresh: the last command of all that
//   waited, answered in full, does.
// - After the frequency's answer the rig is left to its other clients for kOthersTurn, so that a
//   logger or a panadapter polling it reads the new frequency before the click's mode, which
//   takes a rig some 20 ms, holds it again.
// - A line that another setting's newer value makes stale is not sent: between two lines of a
//   setting, a newer value of it, or a setting that goes before it, goes first.
// - What the rig cannot do (the server refuses the command) is not sent again on the connection.
//   The radio not answering the server (a timeout or an I/O error of its port, or a command
//   unanswered for kReplyTimeout by a server that did answer the VFO question) is not an outage
//   of the server: the latest value of every setting is sent again, frequency first, after the
//   same growing pause, until the radio takes it. A command the radio leaves unanswered each
//   time while it answers the others is one it cannot do.
#include "rig/rigctld_session.h"

#include <algorithm>
#include <utility>

#include "core/commands.h"

namespace vorlane::rigctl {
namespace {

constexpr int kSilentRepeats = 3;

// A reply as the log quotes it: "RPRT -11" (not available on this rig).
std::string Quoted(const std::string& text, const Reply& reply) {
    const std::string_view meaning = reply.kind == Reply::Kind::Garbage ? "" : Meaning(reply.code);
    return "\"" + text + "\"" + (meaning.empty() ? "" : " (" + std::string(meaning) + ")");
}

std::size_t Index(Setting setting) { return static_cast<std::size_t>(setting); }

// The settings the rig's own knobs may change under us are sent every time.
bool AlwaysSent(Setting setting) {
    return setting == Setting::Frequency || setting == Setting::Mode;
}

}  // namespace

RigctldSession::RigctldSession(Connection& connection, const Log& log)
    : connection_(connection), log_(log) {
    connection_.Attach(*this);
}

void RigctldSession::Post(std::int32_t code, std::int32_t value, Clock::time_point now) {
    if (const std::string problem = pending_.Post(code, value); !problem.empty()) {
        log_.Notice("skipped " + problem);
        return;
    }
    // A band click posts its gain just before its tuning set; a gain with no set after it is a
    // click of its own.
    if (code == command::kRfGain)
        gain_clicked_ = true;
    else if (last_code_ == command::kRfGain)
        gain_clicked_ = false;
    last_code_ = code;
    Hold(code, now);
}

void RigctldSession::Retune(std::optional<std::string> rig_mode, std::int32_t hz,
                            Clock::time_point now) {
    if (rig_mode) pending_.PostRigMode(*rig_mode);
    pending_.Post(command::kFrequency, hz);
    Hold(command::kFrequency, now);
}

void RigctldSession::Hold(std::int32_t code, Clock::time_point now) {
    if (asked_) asked_->stale = true;
    if (!holding_since_) holding_since_ = now;
    switch (code) {
        case command::kFrequency: hold_until_ = now + SettleAfterClick(now); break;
        case command::kRfGain: hold_until_ = now + kGainSettle; break;
        default: hold_until_ = Clock::time_point::max(); break;  // a tuning set begun
    }
    if (pending_.Waiting()) connection_.Wanted(now);
}

void RigctldSession::Run(Clock::time_point now) {
    if (awaiting_ != Awaiting::Nothing && now >= deadline_) {
        TimedOut(now);
    } else if (awaiting_ == Awaiting::Nothing && !vfo_mode_) {
        Send(std::string(kAskVfoMode), now);
    } else if (awaiting_ == Awaiting::Nothing && Settled(now) && now >= others_turn_until_ &&
               now >= resend_at_) {
        SendNext(now);
    }
}

Clock::time_point RigctldSession::Wake(Clock::time_point now) const {
    if (awaiting_ != Awaiting::Nothing) return deadline_;
    const bool held = HeldBack(now);
    const auto not_before = std::max(others_turn_until_, resend_at_);
    const auto ask_at = watch_ != nullptr ? std::max(watch_->AskAt(now, held), others_turn_until_)
                                          : Clock::time_point::max();
    if ((!pending_.Waiting() && !batch_) || held) return ask_at;
    if (!holding_since_) return std::max(now, not_before);
    return std::max(std::min(hold_until_, *holding_since_ + kMaxHold), not_before);
}

// Tuning that waits for the rig to stop transmitting holds back what comes after it too.
// Tuning waits while the rig transmits; a radio that does not answer cannot say, and what waits
// goes to its server, to reach the radio when it answers again.
bool RigctldSession::HeldBack(Clock::time_point now) const {
    const auto first = pending_.FirstWaiting();
    return !batch_ && watch_ != nullptr && !connection_.Silent() &&
           (first == Setting::Frequency || first == Setting::Mode) && watch_->HoldTuning(now);
}

void RigctldSession::Ask(Clock::time_point now, bool tuning_held) {
    if (watch_ == nullptr) return;
    auto question = watch_->Ask(now, tuning_held);
    if (!question) return;
    asked_ = Asked{std::move(*question), {}, false};
    const LinkWatch::Question& asked = asked_->question;
    Send(*vfo_mode_ && !asked.names_vfo ? WithVfo(asked.line) : asked.line, now, false);
}

// The quiet that tells a click's burst is over: kSettle after a click on its own, and within a
// burst kSettle more than the gap since the click before, which the next click is likely to take
// again.
Clock::duration RigctldSession::SettleAfterClick(Clock::time_point now) {
    const auto before = std::exchange(last_frequency_at_, now);
    if (!before || now - *before >= kBurstGap) return kSettle;
    return now - *before + kSettle;
}

bool RigctldSession::Settled(Clock::time_point now) const {
    return !holding_since_ || now >= std::min(hold_until_, *holding_since_ + kMaxHold);
}

void RigctldSession::Opened() {
    reported_unasked_ = false;
    awaiting_ = Awaiting::Nothing;
    vfo_mode_.reset();
    reader_.Clear();
    // It may be another server, or the same one restarted: it has not seen the latest values,
    // and it may take what the last one refused.
    refusals_.Clear();
    pending_.ResendAll();
    accepted_ = {};
    batch_.reset();
    asked_.reset();
    if (watch_ != nullptr) watch_->Reset();
}

bool RigctldSession::Dropped() {
    awaiting_ = Awaiting::Nothing;
    if (batch_) pending_.Requeue(batch_->setting);  // its lines may not all have arrived
    batch_.reset();
    asked_.reset();
    if (watch_ != nullptr) watch_->Reset();
    return pending_.Waiting() || (watch_ != nullptr && watch_->KeepConnected());
}

std::string RigctldSession::LineInFlight() const {
    if (awaiting_ == Awaiting::VfoMode) return std::string(kAskVfoMode);
    return asked_ ? asked_->question.line : batch_->lines[next_line_];
}

// A line unanswered for kReplyTimeout. A server that answered the VFO question itself and holds
// a command waits on its radio; rigctld holds even a new connection's question while its radio
// keeps it waiting. Otherwise the server is as good as gone.
void RigctldSession::TimedOut(Clock::time_point now) {
    if (vfo_mode_) {
        const std::string why =
            "the server answers, but not \"" + LineInFlight() + "\" " + WithinReplyTimeout();
        connection_.Drop(now);  // a late answer would be taken for the next line's
        return ResendAll(why, now);
    }
    if (!connection_.Silent()) return connection_.Lost("no answer " + WithinReplyTimeout(), now);
    connection_.Drop(now);
}

// Whatever went out since the radio last answered may not have reached it: the latest value of
// every setting goes again, the frequency first.
void RigctldSession::ResendAll(const std::string& why, Clock::time_point now) {
    pending_.ResendAll();
    accepted_ = {};
    batch_.reset();
    connection_.SilenceBegan(why, now);
}

// A command the radio leaves unanswered again each time it has answered the others since is a
// command it cannot do, not a radio that is switched off: without this, such a command would
// send every setting again and again for ever.
bool RigctldSession::SilentEachTime(const std::string& line) {
    if (connection_.Silent()) return false;  // the same silence going on
    const std::string key = Refusals::Key(line);
    silent_repeats_ = key == silent_line_ ? silent_repeats_ + 1 : 1;
    silent_line_ = key;
    return silent_repeats_ >= kSilentRepeats;
}

void RigctldSession::SendNext(Clock::time_point now) {
    while (true) {
        if (batch_) {
            // The rest of a batch goes stale when a newer value of its setting, or a setting that
            // goes before it, waits: that goes first, and the batch later with its latest value.
            if (const auto first = pending_.FirstWaiting(); first && *first <= batch_->setting) {
                // Lines of it went out: the server no longer has what it last accepted.
                if (next_line_ > 0) accepted_[Index(batch_->setting)].reset();
                pending_.Requeue(batch_->setting);
                gain_clicked_ = gain_clicked_ || batch_clicked_;
                batch_.reset();
            }
        }
        FinishIfDone();
        if (!batch_) {
            if (HeldBack(now)) {
                holding_since_.reset();
                return Ask(now, true);
            }
            batch_ = pending_.Next();
            next_line_ = 0;
            batch_accepted_ = true;
            if (!batch_) {
                holding_since_.reset();
                return Ask(now, false);
            }
            // A gain clicked again while its equal is on its way: this one is a click too.
            batch_clicked_ =
                batch_->setting == Setting::Gain && std::exchange(gain_clicked_, false);
            if (!AlwaysSent(batch_->setting) && !batch_clicked_ &&
                accepted_[Index(batch_->setting)] == batch_->lines) {
                batch_.reset();
                continue;
            }
        }
        if (refusals_.Refused(batch_->lines[next_line_])) {
            ++next_line_;
            continue;
        }
        const std::string& line = batch_->lines[next_line_];
        holding_since_.reset();
        return Send(*vfo_mode_ ? WithVfo(line) : line, now);
    }
}

void RigctldSession::Send(const std::string& line, Clock::time_point now, bool traffic) {
    if (!connection_.Send(line + "\n", now)) return;
    if (traffic) log_.Traffic("sent " + line + (connection_.Named() ? " to " + Name() : ""));
    awaiting_ = vfo_mode_ ? Awaiting::Reply : Awaiting::VfoMode;
    deadline_ = now + kReplyTimeout;
}

bool RigctldSession::BatchDone() const {
    for (std::size_t i = next_line_; i < batch_->lines.size(); ++i)
        if (!refusals_.Refused(batch_->lines[i])) return false;
    return true;
}

void RigctldSession::FinishIfDone() {
    if (!batch_ || !BatchDone()) return;
    auto& accepted = accepted_[Index(batch_->setting)];
    if (batch_accepted_)
        accepted = batch_->lines;
    else
        accepted.reset();
    batch_.reset();
}

void RigctldSession::Received(std::string_view bytes, Clock::time_point now) {
    for (const auto& line : reader_.Feed(bytes)) {
        if (line.cut) {
            const std::string text = Printable(line.text) + "...";
            if (awaiting_ != Awaiting::Nothing)
                log_.Notice(Name() + " answered \"" + text + "\" to \"" + LineInFlight() + "\"");
            return connection_.Lost(
                "a reply longer than " + std::to_string(kMaxReplyLength) + " characters", now);
        }
        Answered(line, now);
    }
}

void RigctldSession::Answered(const LineReader::Line& reply_line, Clock::time_point now) {
    const std::string text = Printable(reply_line.text);
    if (awaiting_ == Awaiting::Nothing) {
        // Once a connection: a server that chatters must not flood the log.
        if (!reported_unasked_)
            log_.Notice(Name() + " sent unasked \"" + text + "\"; ignoring such lines");
        reported_unasked_ = true;
        return;
    }
    if (asked_) return QuestionAnswered(reply_line, now);
    log_.Traffic("got " + text + (connection_.Named() ? " from " + Name() : ""));
    const bool vfo_answer = awaiting_ == Awaiting::VfoMode;
    awaiting_ = Awaiting::Nothing;
    if (!vfo_answer) return CommandAnswered(ParseReply(reply_line.text), text, now);
    vfo_mode_ = WantsVfo(reply_line.text);
    connection_.Greeted();
    if (*vfo_mode_) log_.Notice(Name() + " wants a VFO with each command: sending currVFO");
}

void RigctldSession::QuestionAnswered(const LineReader::Line& reply_line, Clock::time_point now) {
    asked_->reply.push_back(reply_line.text);
    if (asked_->reply.size() < asked_->question.reply_lines && !reply_line.text.starts_with("RPRT"))
        return;  // more lines to come
    awaiting_ = Awaiting::Nothing;
    // A question answered, like a command, shows the server and its radio there.
    connection_.Answered();
    const Asked asked = std::move(*asked_);
    asked_.reset();
    watch_->Answered(asked.question, asked.reply, asked.stale, now);
}

void RigctldSession::CommandAnswered(const Reply& reply, const std::string& text,
                                     Clock::time_point now) {
    connection_.Answered();
    const std::string line = batch_->lines[next_line_++];
    // The rig's other clients (a logger, a panadapter following it) read the new frequency
    // before the rest of the click takes the rig again.
    if (batch_->setting == Setting::Frequency) others_turn_until_ = now + kOthersTurn;
    const std::string answer = Name() + " answered " + Quoted(text, reply) + " to \"" + line + "\"";
    switch (reply.kind) {
        case Reply::Kind::Ok:
            connection_.SilenceEnded();
            if (watch_ != nullptr) watch_->Accepted(line, now);
            break;
        case Reply::Kind::Refused:
            if (refusals_.Record(line)) log_.Notice(answer + ": not sent again");
            break;
        case Reply::Kind::Silent:
            if (!SilentEachTime(line)) {
                resend_at_ = now + connection_.NextPause();
                return ResendAll(
                    "the server answered " + Quoted(text, reply) + " to \"" + line + "\"", now);
            }
            // The radio answers the rest: this command is what it cannot do.
            if (refusals_.Record(line)) log_.Notice(answer + " each time: not sent again");
            break;
        case Reply::Kind::Failed:
        case Reply::Kind::Garbage:
            batch_accepted_ = false;
            // Once for the run: the same click again gets the same answer.
            if (told_answers_.insert(answer).second) log_.Notice(answer);
            break;
    }
    FinishIfDone();
    // The pause starts afresh only once a connection has taken all that waited: a server that
    // closes after every answer, so that each new connection sends the same frequency again,
    // is not connected to again and again without a pause.
    if (!batch_ && !pending_.Waiting()) connection_.ResetPause();
}

}  // namespace vorlane::rigctl
