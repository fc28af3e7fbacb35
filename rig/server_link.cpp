// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/server_link.h"

#include <algorithm>
#include <cstdio>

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

void Log::Out(const std::string& line) const {
    if (quiet) return;
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

void Log::Problem(const std::string& line) const {
    if (quiet) return;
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
        log_.Problem("skipped " + problem);
        return;
    }
    if (!holding_since_) holding_since_ = now;
    switch (code) {
        case command::kFrequency: hold_until_ = now + kSettle; break;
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
    if (state_ == State::kConnecting && now >= deadline_)
        Lost("no connection " + WithinReplyTimeout(), now);
    if (state_ == State::kOpen) {
        if (in_flight_ && now >= deadline_)
            Lost("no answer " + WithinReplyTimeout(), now);
        else if (!in_flight_ && Settled(now))
            SendNext(now);
    }

    switch (state_) {
        case State::kIdle: return Clock::time_point::max();
        case State::kRetrying: return retry_at_;
        case State::kConnecting: return deadline_;
        case State::kOpen: break;
    }
    if (in_flight_) return deadline_;
    if (!pending_.Waiting() && !batch_) return Clock::time_point::max();
    if (!holding_since_) return now;
    return std::min(hold_until_, *holding_since_ + kMaxHold);
}

bool ServerLink::Settled(Clock::time_point now) const {
    return !holding_since_ || now >= std::min(hold_until_, *holding_since_ + kMaxHold);
}

void ServerLink::Connect(Clock::time_point now) {
    std::string why;
    switch (socket_.Open(server_, why)) {
        case Socket::Opening::kOpen: return Opened();
        case Socket::Opening::kPending:
            state_ = State::kConnecting;
            deadline_ = now + kReplyTimeout;
            return;
        case Socket::Opening::kFailed: return Lost("no server (" + why + ")", now);
    }
}

void ServerLink::Opened() {
    state_ = State::kOpen;
    answered_ = false;
    reported_unasked_ = false;
    in_flight_ = false;
    reader_.Clear();
    // It may be another server, or the same one restarted: it has not seen the latest values,
    // and it may take what the last one refused.
    refusals_.Clear();
    pending_.ResendAll();
    accepted_ = {};
    batch_.reset();
}

void ServerLink::Failed(const std::string& why, Clock::time_point now) {
    Lost(state_ == State::kConnecting ? "no server (" + why + ")" : why, now);
}

void ServerLink::Closed(Clock::time_point now) { Lost("server closed the connection", now); }

// A server that accepts and hangs up at once is as good as none: only its first answer ends the
// outage, so the pause keeps growing and the outage is told once.
void ServerLink::Lost(const std::string& why, Clock::time_point now) {
    socket_.Close();
    in_flight_ = false;
    if (batch_) pending_.Requeue(batch_->setting);  // its lines may not all have arrived
    batch_.reset();
    const bool waiting = pending_.Waiting();
    if (waiting) {
        state_ = State::kRetrying;
        retry_at_ = now + backoff_.Next();
    } else {
        state_ = State::kIdle;
    }
    if (!reported_down_)
        log_.Problem(name_ + ": " + why + "; " + (waiting ? kRetrying : kAtNextCommand));
    reported_down_ = true;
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
            if (!AlwaysSent(batch_->setting) &&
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
        std::string why;
        if (!socket_.Send(line + "\n", why)) return Lost(why, now);
        log_.Out("sent " + line + (named_ ? " to " + name_ : ""));
        in_flight_ = true;
        deadline_ = now + kReplyTimeout;
        holding_since_.reset();
        return;
    }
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
                log_.Problem(name_ + " answered \"" + text + "\" to \"" +
                             batch_->lines[next_line_] + "\"");
            return Lost("a reply longer than " + std::to_string(kMaxReplyLength) + " characters",
                        now);
        }
        Answered(line);
    }
}

void ServerLink::Answered(const LineReader::Line& reply_line) {
    const std::string text = Printable(reply_line.text);
    if (!in_flight_) {
        // Once a connection: a server that chatters must not flood the log.
        if (!reported_unasked_)
            log_.Problem(name_ + " sent unasked \"" + text + "\"; ignoring such lines");
        reported_unasked_ = true;
        return;
    }
    if (!answered_) {
        answered_ = true;
        backoff_.Reset();
        if (reported_down_ || !ever_answered_) log_.Problem("connected to " + name_);
        reported_down_ = false;
        ever_answered_ = true;
    }
    in_flight_ = false;
    const std::string& line = batch_->lines[next_line_++];
    const Reply reply = ParseReply(reply_line.text);
    switch (reply.kind) {
        case Reply::Kind::kOk: break;
        case Reply::Kind::kRefused:
            if (refusals_.Record(line))
                log_.Problem(name_ + " answered \"" + text + "\" to \"" + line +
                             "\": not sent again");
            break;
        case Reply::Kind::kFailed:
        case Reply::Kind::kGarbage:
            batch_accepted_ = false;
            log_.Problem(name_ + " answered \"" + text + "\" to \"" + line + "\"");
            break;
    }
    FinishIfDone();
}

}  // namespace vorlane::rigctl
