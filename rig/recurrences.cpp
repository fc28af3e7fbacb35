// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/recurrences.h"

#include <algorithm>

namespace vorlane::rigctl {

// A repeat before the window's end only raises the count; at or after the end the trouble is told
// anew and a fresh minute starts.
bool Recurrences::Arrived(const std::string& trouble, Clock::time_point now) {
    const auto found = troubles_.find(trouble);
    if (found != troubles_.end() && now < found->second.until) {
        ++found->second.count;
        return false;
    }
    troubles_[trouble] = {now + kWindow, 0};
    return true;
}

std::vector<std::string> Recurrences::Due(Clock::time_point now) {
    std::vector<std::string> lines;
    for (auto& [trouble, counted] : troubles_) {
        // A trouble told at 0 s and back at 10 s and 30 s gives "again 2 times" at 60 s, then is
        // counted until 120 s.
        if (counted.count == 0 || now < counted.until) continue;
        lines.push_back(trouble + " again " +
                        (counted.count == 1 ? "once" : std::to_string(counted.count) + " times") +
                        " in the last minute");
        counted = {now + kWindow, 0};
    }
    return lines;
}

Recurrences::Clock::time_point Recurrences::NextDue() const {
    auto next = Clock::time_point::max();
    // Troubles without a repeat set no deadline, since Due has no line for them.
    for (const auto& [trouble, counted] : troubles_)
        if (counted.count > 0) next = std::min(next, counted.until);
    return next;
}

}  // namespace vorlane::rigctl
