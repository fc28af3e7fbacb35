// SPDX-License-Identifier: GPL-3.0-or-later
// The first server is the rig, the others its followers (a panadapter such as Gqrx, another
// rigctld). With following on, the rig is asked for its frequency and mode ("\get_vfo_info",
// or "f" and "m" where the server does not know it) once a poll interval, and only while something
// follows: a follower that answers, or a panel. A change the bridge did not make goes to every
// follower as one tuning set, with the follower's offset added, and to the panel. Both ways, the
// followers are asked too, and a follower's own change goes to the rig, the other followers and the
// panel, after the rig's next reading: when the rig changed as well, the rig wins.
//
// No change comes back to where it started: the bridge knows what each server last took from
// it, and the first reading after a set that lies within kRoundingHz of it is that set as the
// server stores it (a rig that keeps 7074997 for 7075000), no change of its own. A reading that
// was in flight when a setting was posted may predate that setting, and is dropped.
//
// Where the server tells its PTT ("t"), tuning waits while it transmits, said once, and goes out
// with its latest value once it is back on receive; tuning is sent only after a reading of the
// PTT no older than kPttFresh. A server that cannot tell (Gqrx) is tuned at once.
#include "rig/follow.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vorlane::rigctl {
namespace {

// A frequency as servers write it: "7074000", or "7074000.000000".
std::optional<std::int32_t> ParseHz(std::string_view text) {
    double hz = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hz);
    if (error != std::errc() || end != text.data() + text.size() || !(hz >= 1) ||
        hz > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(std::lround(hz));
}

// The word after a setting's command letter: "F 7074000" gives "7074000", "M USB 0" "USB".
std::optional<std::string_view> Argument(std::string_view line, char command) {
    if (line.size() < 3 || line[0] != command || line[1] != ' ') return std::nullopt;
    line.remove_prefix(2);
    return line.substr(0, line.find(' '));
}

bool IsRefusal(const std::vector<std::string>& reply) {
    return reply.empty() || reply[0].starts_with("RPRT");
}

// The frequency and the mode in one question (rigctld answers frequency, mode, passband, split
// and satellite mode, a line each), so that a poll asks the rig once. It names its VFO itself:
// without one rigctld would take the next line for it.
constexpr char kAskVfoInfo[] = "\\get_vfo_info currVFO";
constexpr std::size_t kVfoInfoLines = 5;

}  // namespace

// One server as the follower sees it: what it last read of it and set on it, and its PTT.
class Follow::Peer final : public LinkWatch {
  public:
    Peer(Follow& follow, std::size_t index, RigctldSession& link, std::int32_t offset_hz)
        : follow_(follow), index_(index), link_(link), offset_hz_(offset_hz) {}

    std::size_t Index() const { return index_; }
    RigctldSession& Link() { return link_; }
    const RigctldSession& Link() const { return link_; }
    std::int32_t Offset() const { return offset_hz_; }
    const std::optional<std::int32_t>& KnownHz() const { return known_hz_; }
    const std::optional<std::string>& KnownMode() const { return known_mode_; }

    // A reading of the frequency: whether it is a change the bridge did not make.
    bool LearnHz(std::int32_t hz) {
        const std::optional<std::int32_t> set = set_hz_;
        set_hz_.reset();
        if (set && std::abs(std::int64_t{hz} - *set) <= kRoundingHz) {
            known_hz_ = hz;  // the set, as the server stores it
            return false;
        }
        const bool changed = known_hz_ != hz;
        known_hz_ = hz;
        return changed;
    }

    bool LearnMode(const std::optional<std::string>& mode) {
        if (!mode || known_mode_ == mode) return false;
        known_mode_ = mode;
        return true;
    }

    // LinkWatch
    std::optional<Question> Ask(Clock::time_point now, bool tuning_held) override {
        if (tuning_held && now >= PttDue(now)) {
            ptt_asked_at_ = now;
            return Question{"t", 1};
        }
        if (reading_hz_) return Question{"m", 2};
        if (!Polled() || now < poll_at_) return std::nullopt;
        poll_at_ = now + follow_.options_.poll;
        reading_stale_ = false;
        if (asks_vfo_info_) return Question{kAskVfoInfo, kVfoInfoLines, true};
        return Question{"f", 1};
    }

    Clock::time_point AskAt(Clock::time_point now, bool tuning_held) const override {
        auto at = Clock::time_point::max();
        if (tuning_held) at = PttDue(now);
        if (reading_hz_) return now;
        if (Polled()) at = std::min(at, poll_at_);
        return at;
    }

    void Answered(const Question& question, const std::vector<std::string>& reply, bool stale,
                  Clock::time_point now) override {
        switch (question.line[0]) {
            case 't': return Ptt(reply, now);
            case '\\': return VfoInfo(reply, stale, now);
            case 'f':
                reading_hz_ = IsRefusal(reply) ? std::nullopt : ParseHz(reply[0]);
                reading_stale_ = stale;
                return;
            default: break;
        }
        const std::optional<std::int32_t> hz = reading_hz_;
        reading_hz_.reset();
        if (!hz || stale || reading_stale_) return;
        std::optional<std::string> mode;
        if (!IsRefusal(reply) && !reply[0].empty()) mode = reply[0];
        follow_.Reading(*this, *hz, mode, now);
    }

    void Accepted(std::string_view line, Clock::time_point) override {
        if (const auto hz = Argument(line, 'F')) {
            set_hz_ = ParseHz(*hz);
            known_hz_ = set_hz_;
        } else if (const auto mode = Argument(line, 'M')) {
            known_mode_ = std::string(*mode);
        }
    }

    bool HoldTuning(Clock::time_point now) const override {
        if (!follow_.options_.hold_while_transmitting) return false;
        switch (ptt_) {
            case PttState::CannotTell: return false;
            case PttState::Receive: return now - ptt_read_at_ > kPttFresh;
            default: return true;
        }
    }

    bool KeepConnected() const override { return follow_.options_.follow; }

    void Reset() override {
        ptt_ = PttState::Unknown;
        ptt_asked_at_ = {};
        known_hz_.reset();
        known_mode_.reset();
        set_hz_.reset();
        reading_hz_.reset();
        poll_at_ = {};
    }

  private:
    enum class PttState { Unknown, Receive, Transmit, CannotTell };

    bool Polled() const {
        if (!follow_.options_.follow) return false;
        return index_ == 0 ? follow_.SomethingFollows() : follow_.options_.both_ways;
    }

    // One poll's answer to the frequency and mode at once. A server that does not know the
    // question (Gqrx answers "RPRT 1") is asked "f" and "m" from now on, the first at once.
    void VfoInfo(const std::vector<std::string>& reply, bool stale, Clock::time_point now) {
        const std::optional<std::int32_t> hz =
            IsRefusal(reply) || reply.size() < 2 ? std::nullopt : ParseHz(reply[0]);
        if (!hz) {
            asks_vfo_info_ = false;
            poll_at_ = now;
            return;
        }
        if (stale) return;
        std::optional<std::string> mode;
        if (!reply[1].empty()) mode = reply[1];
        follow_.Reading(*this, *hz, mode, now);
    }

    // While the rig transmits it is asked again once a poll interval; otherwise at once.
    Clock::time_point PttDue(Clock::time_point now) const {
        if (ptt_ == PttState::Transmit) return ptt_asked_at_ + follow_.options_.poll;
        return now;
    }

    void Ptt(const std::vector<std::string>& reply, Clock::time_point now) {
        int state = 0;
        const std::string& text = reply.empty() ? std::string() : reply[0];
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), state);
        if (IsRefusal(reply) || error != std::errc() || end != text.data() + text.size()) {
            ptt_ = PttState::CannotTell;  // on this connection
            return;
        }
        ptt_read_at_ = now;
        ptt_ = state == 0 ? PttState::Receive : PttState::Transmit;
        if (ptt_ == PttState::Receive) {
            told_transmitting_ = false;
        } else if (!told_transmitting_) {
            follow_.log_.Notice(link_.Name() + ": the rig is transmitting; tuning waits");
            told_transmitting_ = true;
        }
    }

    Follow& follow_;
    std::size_t index_;
    RigctldSession& link_;
    std::int32_t offset_hz_;

    PttState ptt_ = PttState::Unknown;
    Clock::time_point ptt_read_at_{};
    Clock::time_point ptt_asked_at_{};
    bool told_transmitting_ = false;
    bool asks_vfo_info_ = true;  // until the server says it does not know the question

    std::optional<std::int32_t> known_hz_;  // as last read, or as last taken from the bridge
    std::optional<std::string> known_mode_;
    std::optional<std::int32_t> set_hz_;  // taken from the bridge and not yet read back
    Clock::time_point poll_at_{};
    std::optional<std::int32_t> reading_hz_;  // the frequency of the reading under way
    bool reading_stale_ = false;
};

Follow::Follow(const FollowOptions& options, const std::vector<RigctldSession*>& links,
               const std::vector<std::int32_t>& offsets_hz, PanelFollower& panel, const Log& log)
    : options_(options), panel_(panel), log_(log) {
    for (std::size_t i = 0; i < links.size(); ++i) {
        const std::int32_t offset = i < offsets_hz.size() ? offsets_hz[i] : 0;
        peers_.push_back(std::make_unique<Peer>(*this, i, *links[i], offset));
        links[i]->SetOffset(offset);
        links[i]->Watch(peers_.back().get());
    }
}

Follow::~Follow() {
    for (auto& peer : peers_) peer->Link().Watch(nullptr);
}

bool Follow::SomethingFollows() const {
    if (panel_.Present()) return true;
    for (std::size_t i = 1; i < peers_.size(); ++i)
        if (peers_[i]->Link().Answering()) return true;
    return false;
}

void Follow::Reading(Peer& peer, std::int32_t hz, const std::optional<std::string>& mode,
                     Clock::time_point now) {
    const bool first = !peer.KnownHz();
    const bool changed = peer.LearnHz(hz) | peer.LearnMode(mode);
    const std::optional<std::string> new_mode = changed ? mode : std::nullopt;
    const auto rig_hz = static_cast<std::int32_t>(std::int64_t{hz} - peer.Offset());
    if (peer.Index() != 0 && first) {
        // A follower just connected (or restarted) is brought to the rig, not the rig to it.
        const Peer& rig = *peers_[0];
        if (!rig.KnownHz()) return;
        const auto at_rig = static_cast<std::int32_t>(std::int64_t{*rig.KnownHz()} - rig.Offset());
        const bool retune_mode = rig.KnownMode() && rig.KnownMode() != peer.KnownMode();
        if (std::int64_t{at_rig} + peer.Offset() != hz || retune_mode)
            peer.Link().Retune(retune_mode ? rig.KnownMode() : std::nullopt, at_rig, now);
        return;
    }
    if (peer.Index() != 0) {
        // Its own change waits for the rig's next reading, which wins where the rig changed too.
        if (changed) proposal_ = Proposal{peer.Index(), rig_hz, new_mode};
        return;
    }
    if (changed) {
        proposal_.reset();
        Spread(0, rig_hz, new_mode, now);
        return;
    }
    if (!proposal_) return;
    const Proposal proposal = *proposal_;
    proposal_.reset();
    Spread(proposal.from, proposal.hz, proposal.mode, now);
}

// To every server but the one it came from, where it is not there already, and to the panel.
void Follow::Spread(std::size_t from, std::int32_t rig_hz, const std::optional<std::string>& mode,
                    Clock::time_point now) {
    for (auto& peer : peers_) {
        if (peer->Index() == from) continue;
        const bool retune_mode = mode && peer->KnownMode() != mode;
        if (peer->KnownHz() == std::int64_t{rig_hz} + peer->Offset() && !retune_mode) continue;
        peer->Link().Retune(retune_mode ? mode : std::nullopt, rig_hz, now);
    }
    if (panel_.Present()) panel_.Follow(rig_hz);
}

}  // namespace vorlane::rigctl
