// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the rig, the programs that follow it and the panel in step, on either platform; and
// never retuning a rig while it transmits.
//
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
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rig/rigctld_session.h"

namespace vorlane::rigctl {

inline constexpr auto kDefaultPoll = std::chrono::milliseconds(500);
// Rig control on USB shares the bus with the rig's own audio: a faster poll starves it.
inline constexpr auto kFastestPoll = std::chrono::milliseconds(100);
inline constexpr auto kPttFresh = std::chrono::milliseconds(100);
// No rig rounds a frequency by more than half its coarsest tuning step.
inline constexpr std::int32_t kRoundingHz = 100;

struct FollowOptions {
    bool follow = false;     // the first server is the rig, the others follow it
    bool both_ways = false;  // a follower's own change goes to the rig as well
    std::chrono::milliseconds poll = kDefaultPoll;
    bool hold_while_transmitting = true;
};

// The panel, as the platform reaches it: on the session bus, or by a window message.
class PanelFollower {
  public:
    virtual ~PanelFollower() = default;
    virtual bool Present() const = 0;
    // The receiver is now tuned to centre_hz by someone else.
    virtual void Follow(std::int32_t centre_hz) = 0;
};

class Follow {
  public:
    // Watches each link (links[0] the rig); offsets_hz: each server's, 0 for the rig.
    Follow(const FollowOptions& options, const std::vector<RigctldSession*>& links,
           const std::vector<std::int32_t>& offsets_hz, PanelFollower& panel, const Log& log);
    ~Follow();
    Follow(const Follow&) = delete;
    Follow& operator=(const Follow&) = delete;

  private:
    class Peer;
    struct Proposal {  // a follower's own change, in the rig's terms
        std::size_t from;
        std::int32_t hz;
        std::optional<std::string> mode;
    };

    bool SomethingFollows() const;
    void Reading(Peer& peer, std::int32_t hz, const std::optional<std::string>& mode,
                 Clock::time_point now);
    void Spread(std::size_t from, std::int32_t rig_hz, const std::optional<std::string>& mode,
                Clock::time_point now);

    FollowOptions options_;
    PanelFollower& panel_;
    const Log& log_;
    std::vector<std::unique_ptr<Peer>> peers_;
    std::optional<Proposal> proposal_;
};

}  // namespace vorlane::rigctl
