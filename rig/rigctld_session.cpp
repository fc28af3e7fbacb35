// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/rigctld_session.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/commands.h"

namespace vorlane::rigctl {
namespace {

constexpr char kRetrying[] = "retrying";
constexpr char kAtNextCommand[] = "connecting again at the next command";
constexpr char kRadioSilent[] = "the radio does not answer";
constexpr int kSilentRepeats = 3;

// "5 s": how long a lookup, a connection or an answer may take.
std::string ReplyTimeout() {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kReplyTimeout).count()) +
           " s";
}

std::string WithinReplyTimeout() { return "within " + ReplyTimeout(); }

// A reply as the log quotes it: "RPRT -11" (not available on this rig).
std::string Quoted(const std::string& text, const Reply& reply) {
    const std::string_view meaning = reply.kind == Reply::Kind::kGarbage ? "" : Meaning(reply.code);
    return "\"" + text + "\"" + (meaning.empty() ? "" : " (" + std::string(meaning) + ")");
}

std::size_t Index(Setting setting) { return static_cast<std::size_t>(setting); }

// The settings the rig's own knobs may change under us are sent every time.
bool AlwaysSent(Setting setting) {
    return setting == Setting::kFrequency || setting == Setting::kMode;
}

}  // namespace

std::string Endpoint::Name() const {
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

void Log::Traffic(const std::string& line) const {
    if (Shows(Verbosity::kVerbose)) Out(line);
}

void Log::Info(const std::string& line) const {
    if (Shows(Verbosity::kNormal)) Out(line);
}

void Log::Notice(const std::string& line) const {
    if (Shows(Verbosity::kNormal)) Problem(line);
}

void Log::Outage(const std::string& line) const { Problem(line); }

void Log::Out(const std::string& line) const {
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void Log::Problem(const std::string& line) const {
    std::fprintf(stderr, "vorlane-rigctl: %s\n", line.c_str());
    std::fflush(stderr);
}

ServerLink::ServerLink(Endpoint server, Socket& socket, const Log& log, bool named)
    : server_(std::move(server)),
      name_(server_.Name()),
      socket_(socket),
      log_(log),
      named_(named) {}

void ServerLink::Post(std::int32_t code, std::int32_t value, Clock::time_point now) {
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

void ServerLink::Retune(std::optional<std::string> rig_mode, std::int32_t hz,
                        Clock::time_point now) {
    if (rig_mode) pending_.PostRigMode(*rig_mode);
    pending_.Post(command::kFrequency, hz);
    Hold(command::kFrequency, now);
}

void ServerLink::Hold(std::int32_t code, Clock::time_point now) {
    if (question_) question_stale_ = true;
    if (!holding_since_) holding_since_ = now;
    switch (code) {
        case command::kFrequency: hold_until_ = now + SettleAfterClick(now); break;
        case command::kRfGain: hold_until_ = now + kGainSettle; break;
        default: hold_until_ = Clock::time_point::max(); break;  // a tuning set begun
    }
    if (state_ == State::kIdle && pending_.Waiting()) {
        state_ = State::kRetrying;
        retry_at_ = now;
    }
}

Clock::time_point ServerLink::Run(Clock::time_point now) {
    if (state_ == State::kRetrying && now >= retry_at_) Connect(now);
    if (state_ == State::kResolving && !told_slow_lookup_ && now >= lookup_since_ + kReplyTimeout) {
        told_slow_lookup_ = true;
        log_.Outage(name_ + ": the server's name is still being looked up, after " +
                    ReplyTimeout());
    }
    if (state_ == State::kConnecting && now >= deadline_) {
        AddressFailed("no connection " + WithinReplyTimeout());
        TryAddresses(now);
    }
    if (state_ == State::kOpen) {
        if (in_flight_ && now >= deadline_) {
            TimedOut(now);
        } else if (!in_flight_ && !vfo_mode_) {
            Send(std::string(kAskVfoMode), now);
        } else if (!in_flight_ && Settled(now) && now >= others_turn_until_ && now >= resend_at_) {
            SendNext(now);
        }
    }
    const std::vector<std::string> counts = troubles_.Due(now);
    for (const std::string& line : counts) log_.Outage(name_ + ": " + line);
    if (!counts.empty()) {
        // A trouble still going on once its count is told: its end is told too.
        outage_.told = outage_.on;
        silence_.told = silence_.on;
    }
    return std::min(Wake(now), troubles_.NextDue());
}

Clock::time_point ServerLink::Wake(Clock::time_point now) const {
    switch (state_) {
        case State::kIdle: return Clock::time_point::max();
        case State::kResolving:
            return told_slow_lookup_ ? Clock::time_point::max() : lookup_since_ + kReplyTimeout;
        case State::kRetrying: return retry_at_;
        case State::kConnecting: return deadline_;
        case State::kOpen: break;
    }
    if (in_flight_) return deadline_;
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
bool ServerLink::HeldBack(Clock::time_point now) const {
    const auto first = pending_.FirstWaiting();
    return !batch_ && watch_ != nullptr && !silence_.on &&
           (first == Setting::kFrequency || first == Setting::kMode) && watch_->HoldTuning(now);
}

void ServerLink::Ask(Clock::time_point now, bool tuning_held) {
    if (watch_ == nullptr) return;
    auto question = watch_->Ask(now, tuning_held);
    if (!question) return;
    question_ = std::move(question);
    question_reply_.clear();
    question_stale_ = false;
    Send(*vfo_mode_ && !question_->names_vfo ? WithVfo(question_->line) : question_->line, now,
         false);
}

// The quiet that tells a click's burst is over: kSettle after a click on its own, and within a
// burst kSettle more than the gap since the click before, which the next click is likely to take
// again.
Clock::duration ServerLink::SettleAfterClick(Clock::time_point now) {
    const auto before = std::exchange(last_frequency_at_, now);
    if (!before || now - *before >= kBurstGap) return kSettle;
    return now - *before + kSettle;
}

bool ServerLink::Settled(Clock::time_point now) const {
    return !holding_since_ || now >= std::min(hold_until_, *holding_since_ + kMaxHold);
}

// The lookup is not bounded here: the resolver gives up by itself, and meanwhile the server's
// commands wait as they would for a connection.
void ServerLink::Connect(Clock::time_point now) {
    std::string why;
    state_ = State::kResolving;
    lookup_since_ = now;
    switch (socket_.Resolve(server_, why)) {
        case Socket::Progress::kDone: return Resolved({}, now);
        case Socket::Progress::kPending: return;
        case Socket::Progress::kFailed: return Resolved(why, now);
    }
}

void ServerLink::Resolved(const std::string& why, Clock::time_point now) {
    if (state_ != State::kResolving) return;
    if (socket_.Addresses() == 0) return Lost("no address (" + why + ")", now);
    told_slow_lookup_ = false;
    address_ = 0;
    address_why_.clear();
    TryAddresses(now);
}

void ServerLink::TryAddresses(Clock::time_point now) {
    for (; address_ < socket_.Addresses(); socket_.Close()) {
        std::string why;
        switch (socket_.Open(address_, why)) {
            case Socket::Progress::kDone: return Opened();
            case Socket::Progress::kPending:
                state_ = State::kConnecting;
                deadline_ = now + kReplyTimeout;
                return;
            case Socket::Progress::kFailed: AddressFailed(why); break;
        }
    }
    Lost("no server (" + address_why_ + ")", now);
}

// Each address's reason, named by the address when the name has several.
void ServerLink::AddressFailed(const std::string& why) {
    if (!address_why_.empty()) address_why_ += "; ";
    if (socket_.Addresses() > 1) address_why_ += socket_.Address(address_) + ": ";
    address_why_ += why;
    ++address_;
}

void ServerLink::Opened() {
    state_ = State::kOpen;
    reached_ = socket_.Address(address_);
    answered_ = false;
    reported_unasked_ = false;
    in_flight_ = false;
    vfo_mode_.reset();
    reader_.Clear();
    // It may be another server, or the same one restarted: it has not seen the latest values,
    // and it may take what the last one refused.
    refusals_.Clear();
    pending_.ResendAll();
    accepted_ = {};
    batch_.reset();
    question_.reset();
    if (watch_ != nullptr) watch_->Reset();
}

void ServerLink::Failed(const std::string& why, Clock::time_point now) {
    if (state_ != State::kConnecting) return Lost(why, now);
    AddressFailed(why);
    socket_.Close();
    TryAddresses(now);
}

void ServerLink::Closed(Clock::time_point now) { Lost("server closed the connection", now); }

// A line unanswered for kReplyTimeout. A server that answered the VFO question itself and holds
// a command waits on its radio; rigctld holds even a new connection's question while its radio
// keeps it waiting. Otherwise the server is as good as gone.
void ServerLink::TimedOut(Clock::time_point now) {
    if (vfo_mode_) {
        const std::string& line = question_ ? question_->line : batch_->lines[next_line_];
        const std::string why = "the server answers, but not \"" + line + "\" " +
                                WithinReplyTimeout();
        Drop(now);  // a late answer would be taken for the next line's
        return RadioSilent(why, now);
    }
    if (!silence_.on) return Lost("no answer " + WithinReplyTimeout(), now);
    Drop(now);
}

// Ends the connection; what was on its way waits again. Returns whether anything waits, and so
// whether the link connects again after the pause.
bool ServerLink::Drop(Clock::time_point now) {
    socket_.Close();
    in_flight_ = false;
    asking_vfo_ = false;
    answered_ = false;
    if (batch_) pending_.Requeue(batch_->setting);  // its lines may not all have arrived
    batch_.reset();
    question_.reset();
    if (watch_ != nullptr) watch_->Reset();
    const bool waiting = pending_.Waiting() || (watch_ != nullptr && watch_->KeepConnected());
    if (waiting) {
        state_ = State::kRetrying;
        retry_at_ = now + backoff_.Next();
    } else {
        state_ = State::kIdle;
    }
    return waiting;
}

// A server that accepts and hangs up at once, or answers only the VFO question, is as good as
// none: only an answered command ends the outage, so the pause keeps growing and the outage is
// told once. A server that answered and then closed with nothing waiting has not failed: the
// close is told, and whatever comes next, a refused connection or a server that no longer
// answers, is a new outage and told too.
void ServerLink::Lost(const std::string& why, Clock::time_point now) {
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

// Whatever went out since the radio last answered may not have reached it: the latest value of
// every setting goes again, the frequency first.
void ServerLink::RadioSilent(const std::string& why, Clock::time_point now) {
    pending_.ResendAll();
    accepted_ = {};
    batch_.reset();
    if (silence_.on) return;
    silence_ = {true, troubles_.Arrived(kRadioSilent, now)};
    if (silence_.told)
        log_.Outage(name_ + ": " + kRadioSilent + ": " + why + "; sending the latest values again");
}

// A command the radio leaves unanswered again each time it has answered the others since is a
// command it cannot do, not a radio that is switched off: without this, such a command would
// send every setting again and again for ever.
bool ServerLink::SilentEachTime(const std::string& line) {
    if (silence_.on) return false;  // the same silence going on
    const std::string key = Refusals::Key(line);
    silent_repeats_ = key == silent_line_ ? silent_repeats_ + 1 : 1;
    silent_line_ = key;
    return silent_repeats_ >= kSilentRepeats;
}

// "localhost:4532 (::1)": the address reached, where the name is not that address.
std::string ServerLink::Reached() const {
    return reached_.empty() || reached_ == server_.host ? name_ : name_ + " (" + reached_ + ")";
}

void ServerLink::SendNext(Clock::time_point now) {
    while (true) {
        if (batch_) {
            // The rest of a batch goes stale when a newer value of its setting, or a setting that
            // goes before it, waits: that goes first, and the batch later with its latest value.
            if (const auto first = pending_.FirstWaiting(); first && *first <= batch_->setting) {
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
                batch_->setting == Setting::kGain && std::exchange(gain_clicked_, false);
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

void ServerLink::Send(const std::string& line, Clock::time_point now, bool traffic) {
    std::string why;
    if (!socket_.Send(line + "\n", why)) return Lost(why, now);
    if (traffic) log_.Traffic("sent " + line + (named_ ? " to " + name_ : ""));
    in_flight_ = true;
    asking_vfo_ = !vfo_mode_;
    deadline_ = now + kReplyTimeout;
}

bool ServerLink::BatchDone() const {
    for (std::size_t i = next_line_; i < batch_->lines.size(); ++i)
        if (!refusals_.Refused(batch_->lines[i])) return false;
    return true;
}

void ServerLink::FinishIfDone() {
    if (!batch_ || !BatchDone()) return;
    auto& accepted = accepted_[Index(batch_->setting)];
    if (batch_accepted_)
        accepted = batch_->lines;
    else
        accepted.reset();
    batch_.reset();
}

void ServerLink::Received(std::string_view bytes, Clock::time_point now) {
    if (state_ != State::kOpen) return;
    for (const auto& line : reader_.Feed(bytes)) {
        if (line.cut) {
            const std::string text = Printable(line.text) + "...";
            if (in_flight_)
                log_.Notice(name_ + " answered \"" + text + "\" to \"" +
                            (asking_vfo_ ? std::string(kAskVfoMode)
                             : question_ ? question_->line
                                         : batch_->lines[next_line_]) +
                            "\"");
            return Lost("a reply longer than " + std::to_string(kMaxReplyLength) + " characters",
                        now);
        }
        Answered(line, now);
    }
}

void ServerLink::Answered(const LineReader::Line& reply_line, Clock::time_point now) {
    const std::string text = Printable(reply_line.text);
    if (!in_flight_) {
        // Once a connection: a server that chatters must not flood the log.
        if (!reported_unasked_)
            log_.Notice(name_ + " sent unasked \"" + text + "\"; ignoring such lines");
        reported_unasked_ = true;
        return;
    }
    if (!question_) log_.Traffic("got " + text + (named_ ? " from " + name_ : ""));
    if (question_) {
        question_reply_.push_back(reply_line.text);
        if (question_reply_.size() < question_->reply_lines && !reply_line.text.starts_with("RPRT"))
            return;  // more lines to come
        in_flight_ = false;
        // A question answered, like a command, shows the server and its radio there.
        answered_ = true;
        if (outage_.on && outage_.told) log_.Outage("connected to " + Reached());  // back
        outage_ = {};
        const LinkWatch::Question question = std::move(*question_);
        question_.reset();
        return watch_->Answered(question, question_reply_, question_stale_, now);
    }
    in_flight_ = false;
    if (asking_vfo_) {
        asking_vfo_ = false;
        vfo_mode_ = WantsVfo(reply_line.text);
        // The server's return waits for a command answered: the question alone proves little.
        if (!outage_.on && (told_close_ || !ever_connected_))
            log_.Notice("connected to " + Reached());
        told_close_ = false;
        ever_connected_ = true;
        if (*vfo_mode_) log_.Notice(name_ + " wants a VFO with each command: sending currVFO");
        return;
    }
    const Reply reply = ParseReply(reply_line.text);
    answered_ = true;
    if (outage_.on && outage_.told) log_.Outage("connected to " + Reached());  // back
    outage_ = {};

    const std::string line = batch_->lines[next_line_++];
    // The rig's other clients (a logger, a panadapter following it) read the new frequency
    // before the rest of the click takes the rig again.
    if (batch_->setting == Setting::kFrequency) others_turn_until_ = now + kOthersTurn;
    const std::string answer = name_ + " answered " + Quoted(text, reply) + " to \"" + line + "\"";
    switch (reply.kind) {
        case Reply::Kind::kOk:
            if (silence_.on && silence_.told) log_.Outage(name_ + ": the radio answers again");
            silence_ = {};
            if (watch_ != nullptr) watch_->Accepted(line, now);
            break;
        case Reply::Kind::kRefused:
            if (refusals_.Record(line)) log_.Notice(answer + ": not sent again");
            break;
        case Reply::Kind::kSilent:
            if (!SilentEachTime(line)) {
                resend_at_ = now + backoff_.Next();
                return RadioSilent(
                    "the server answered " + Quoted(text, reply) + " to \"" + line + "\"", now);
            }
            // The radio answers the rest: this command is what it cannot do.
            silence_ = {};
            if (refusals_.Record(line)) log_.Notice(answer + " each time: not sent again");
            break;
        case Reply::Kind::kFailed:
        case Reply::Kind::kGarbage:
            batch_accepted_ = false;
            // Once for the run: the same click again gets the same answer.
            if (told_answers_.insert(answer).second) log_.Notice(answer);
            break;
    }
    FinishIfDone();
    // The pause starts afresh only once a connection has taken all that waited: a server that
    // closes after every answer, so that each new connection sends the same frequency again,
    // is not connected to again and again without a pause.
    if (!batch_ && !pending_.Waiting()) backoff_.Reset();
}

}  // namespace vorlane::rigctl
