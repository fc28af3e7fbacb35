// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace vorlane::rigctl {

// A server's troubles as its log tells them: the first of a kind at once; the same trouble back
// within a minute is counted instead, and the count told once the minute is over ("server closed
// the connection again 37 times in the last minute"). A server that fails and recovers over and
// over then costs a line a minute, not a line or two a command.
class Recurrences {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kWindow = std::chrono::minutes(1);

    // True when the trouble is to be told now; false when it is counted.
    bool Arrived(const std::string& trouble, Clock::time_point now);
    // The counts whose minute is over by now, as lines to tell; a trouble counted goes on being
    // counted for another minute.
    std::vector<std::string> Due(Clock::time_point now);
    // When Due has a line next; Clock::time_point::max() while nothing is counted.
    Clock::time_point NextDue() const;

  private:
    struct Counted {
        Clock::time_point until;
        int count = 0;
    };
    std::map<std::string, Counted, std::less<>> troubles_;
};

}  // namespace vorlane::rigctl
