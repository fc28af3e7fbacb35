// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/backoff.h"

#include <algorithm>

namespace vorlane::rigctl {

// Hands out the stored pause, then doubles it, up to the cap, for next time.
std::chrono::milliseconds Backoff::Next() {
    const auto pause = next_;
    next_ = std::min(next_ * 2, cap_);
    return pause;
}

}  // namespace vorlane::rigctl
