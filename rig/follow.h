// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the rig, the programs that follow it and the panel in step, on either platform; and
// never retuning a rig while it transmits.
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
