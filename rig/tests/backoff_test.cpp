// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/backoff.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace vorlane::rigctl {
namespace {

TEST(Backoff, TheRetryPauseGrowsToItsCapAndStartsOverAfterAConnection) {
    using std::chrono::milliseconds;
    Backoff backoff(milliseconds(100), milliseconds(1000));
    std::vector<long> pauses;
    // Seven calls reach past the cap: doubling 800 would give 1600, so the fifth pause is 1000,
    // and two more show that it stays there.
    for (int i = 0; i < 7; ++i) pauses.push_back(static_cast<long>(backoff.Next().count()));
    EXPECT_EQ(pauses, (std::vector<long>{100, 200, 400, 800, 1000, 1000, 1000}));
    // ServerLink does this at a connection's first answer, not when it opens, so the next loss
    // waits the first pause again.
    backoff.Reset();
    EXPECT_EQ(backoff.Next(), milliseconds(100));
}

}  // namespace
}  // namespace vorlane::rigctl
