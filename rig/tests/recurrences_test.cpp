// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/recurrences.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorlane::rigctl {
namespace {

using std::chrono::seconds;
using Lines = std::vector<std::string>;

// The first "closed" is told at 0 s and the one at 10 s only counted, so the count falls due at 60
// s. That starts another minute, in which 70, 80 and 119 s make three. The minute up to 180 s has
// none, so the trouble is forgotten and told afresh at 181 s.
TEST(Recurrences, ATroubleBackWithinAMinuteIsCountedAndToldOnceTheMinuteIsOver) {
    const auto start = Recurrences::Clock::time_point() + std::chrono::hours(1);
    struct Step {
        int at_s;
        const char* trouble;  // arrives; nothing: only the counts due are asked for
        bool told;
        Lines due;
    };
    const std::vector<Step> steps = {
        {0, "closed", true, {}},
        {10, "closed", false, {}},
        {20, "refused", true, {}},  // another trouble is its own
        {59, nullptr, false, {}},
        {60, nullptr, false, {"closed again once in the last minute"}},
        {70, "closed", false, {}},
        {80, "closed", false, {}},
        {119, "closed", false, {}},
        {120, nullptr, false, {"closed again 3 times in the last minute"}},
        {180, nullptr, false, {}},  // a minute without it
        {181, "closed", true, {}},
    };
    Recurrences troubles;
    for (const auto& [at_s, trouble, told, due] : steps) {
        const auto now = start + seconds(at_s);
        if (trouble != nullptr) {
            EXPECT_EQ(troubles.Arrived(trouble, now), told) << at_s;
        }
        EXPECT_EQ(troubles.Due(now), due) << at_s;
    }
    // A trouble told but not yet repeated asks for no wake-up. The repeat at 182 s sets one for
    // 241 s, a minute after the telling at 181 s and not after the repeat.
    EXPECT_EQ(troubles.NextDue(), Recurrences::Clock::time_point::max()) << "nothing counted";
    troubles.Arrived("closed", start + seconds(182));
    EXPECT_EQ(troubles.NextDue(), start + seconds(241));
}

}  // namespace
}  // namespace vorlane::rigctl
