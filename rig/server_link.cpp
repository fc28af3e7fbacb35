// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/server_link.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "core/commands.h"

namespace vorlane::rigctl {
namespace {

constexpr char kRetrying[] = "retrying";
constexpr char kAtNextCommand[] = "connecting again at the next command";

// "within 5 s": how long a connection or an answer may take.
std::string WithinReplyTimeout() {
    return "within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kReplyTimeout).count()) +
           " s";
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
    if (state_ == State::kConnecting && now >= deadline_) {
        AddressFailed("no connection " + WithinReplyTimeout());
        TryAddresses(now);
    }
    if (state_ == State::kOpen) {
        if (in_flight_ && now >= deadline_)
            Lost("no answer " + WithinReplyTimeout(), now);
        else if (!in_flight_ && !vfo_mode_)
            Send(std::string(kAskVfoMode), now);
        else if (!in_flight_ && Settled(now) && now >= others_turn_until_)
            SendNext(now);
    }

    switch (state_) {
        case State::kIdle:
        case State::kResolving: return Clock::time_point::max();
        case State::kRetrying: return retry_at_;
        case State::kConnecting: return deadline_;
        case State::kOpen: break;
    }
    if (in_flight_) return deadline_;
    if (!pending_.Waiting() && !batch_) return Clock::time_point::max();
    if (!holding_since_) return std::max(now, others_turn_until_);
    return std::max(std::min(hold_until_, *holding_since_ + kMaxHold), others_turn_until_);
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
    switch (socket_.Resolve(server_, why)) {
        case Socket::Progress::kDone: return Resolved({}, now);
        case Socket::Progress::kPending: return;
        case Socket::Progress::kFailed: return Resolved(why, now);
    }
}

void ServerLink::Resolved(const std::string& why, Clock::time_point now) {
    if (state_ != State::kResolving) return;
    if (socket_.Addresses() == 0) return Lost("no address (" + why + ")", now);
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
}

void ServerLink::Failed(const std::string& why, Clock::time_point now) {
    if (state_ != State::kConnecting) return Lost(why, now);
    AddressFailed(why);
    socket_.Close();
    TryAddresses(now);
}

void ServerLink::Closed(Clock::time_point now) { Lost("server closed the connection", now); }

// A server that accepts and hangs up at once is as good as none: only its first answer ends the
// outage, so the pause keeps growing and the outage is told once. A server that answered and
// then closed with nothing waiting has not failed: the close is told, and whatever comes next,
// a refused connection or a server that no longer answers, is a new outage and told too.
void ServerLink::Lost(const std::string& why, Clock::time_point now) {
    socket_.Close();
    in_flight_ = false;
    asking_vfo_ = false;
    if (batch_) pending_.Requeue(batch_->setting);  // its lines may not all have arrived
    batch_.reset();
    const bool waiting = pending_.Waiting();
    if (waiting) {
        state_ = State::kRetrying;
        retry_at_ = now + backoff_.Next();
    } else {
        state_ = State::kIdle;
    }
    const std::string line = name_ + ": " + why + "; " + (waiting ? kRetrying : kAtNextCommand);
    if (answered_ && !waiting) {
        log_.Notice(line);
        told_outage_ = false;
        told_close_ = true;
    } else if (!told_outage_) {
        log_.Outage(line);
        told_outage_ = true;
    }
    answered_ = false;
}

void ServerLink::SendNext(Clock::time_point now) {
    while (true) {
        if (batch_) {
            // The rest of a batch goes stale when a newer value of its setting, or a setting that
            // goes before it, waits: that goes first, and the batch later with its latest value.
            if (const auto first = pending_.FirstWaiting(); first && *first <= batch_->setting) {
                pending_.Requeue(batch_->setting);
                batch_.reset();
            }
        }
        FinishIfDone();
        if (!batch_) {
            batch_ = pending_.Next();
            next_line_ = 0;
            batch_accepted_ = true;
            if (!batch_) {
                holding_since_.reset();
                return;
            }
            const bool clicked = batch_->setting == Setting::kGain && gain_clicked_;
            if (!AlwaysSent(batch_->setting) && !clicked &&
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

void ServerLink::Send(const std::string& line, Clock::time_point now) {
    std::string why;
    if (!socket_.Send(line + "\n", why)) return Lost(why, now);
    log_.Traffic("sent " + line + (named_ ? " to " + name_ : ""));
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
    if (batch_->setting == Setting::kGain) gain_clicked_ = false;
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
                            (asking_vfo_ ? std::string(kAskVfoMode) : batch_->lines[next_line_]) +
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
    log_.Traffic("got " + text + (named_ ? " from " + name_ : ""));
    if (!answered_) {
        answered_ = true;
        backoff_.Reset();
        const std::string line = "connected to " + name_;
        if (told_outage_)
            log_.Outage(line);  // back
        else if (told_close_ || !ever_answered_)
            log_.Notice(line);
        told_outage_ = told_close_ = false;
        ever_answered_ = true;
    }
    in_flight_ = false;
    if (asking_vfo_) {
        asking_vfo_ = false;
        vfo_mode_ = WantsVfo(reply_line.text);
        if (*vfo_mode_) log_.Notice(name_ + " wants a VFO with each command: sending currVFO");
        return;
    }
    const std::string& line = batch_->lines[next_line_++];
    // The rig's other clients (a logger, a panadapter following it) read the new frequency
    // before the rest of the click takes the rig again.
    if (batch_->setting == Setting::kFrequency) others_turn_until_ = now + kOthersTurn;
    const Reply reply = ParseReply(reply_line.text);
    switch (reply.kind) {
        case Reply::Kind::kOk: break;
        case Reply::Kind::kRefused:
            if (refusals_.Record(line))
                log_.Notice(name_ + " answered \"" + text + "\" to \"" + line +
                            "\": not sent again");
            break;
        case Reply::Kind::kFailed:
        case Reply::Kind::kGarbage:
            batch_accepted_ = false;
            log_.Notice(name_ + " answered \"" + text + "\" to \"" + line + "\"");
            break;
    }
    FinishIfDone();
}

}  // namespace vorlane::rigctl
