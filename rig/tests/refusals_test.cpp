// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/refusals.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vorlane::rigctl {
namespace {

// Checks that a refused command is remembered by its line without the last word, so that one
// refusal covers other values of the same level, while a mode, which is not the last word, keeps a
// key of its own. What is refused and what was already reported are remembered apart.
TEST(Refusals, ARefusedCommandIsRememberedWithoutItsValue) {
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"F 7200000", "F"},
        {"L ATT 10", "L ATT"},
        {"L PREAMP 0", "L PREAMP"},
        {"M USB 0", "M USB"},
        {"M CW 0", "M CW"},
        {"L SPECTRUM_EDGE_LOW -5", "L SPECTRUM_EDGE_LOW"},
        {"X", "X"},
    };
    for (const auto& [line, key] : keys) EXPECT_EQ(Refusals::Key(line), key) << line;

    Refusals refusals;
    EXPECT_TRUE(refusals.Record("L ATT 0"));
    EXPECT_FALSE(refusals.Record("L ATT 20")) << "reported once";
    EXPECT_TRUE(refusals.Refused("L ATT 10"));
    EXPECT_FALSE(refusals.Refused("L PREAMP 10"));
    EXPECT_FALSE(refusals.Refused("M USB 0"));
    refusals.Record("M CW 0");
    EXPECT_FALSE(refusals.Refused("M USB 0")) << "another mode may still be taken";
    // Clear forgets the refusals but not the reports, which is why L ATT is free again and yet its
    // next Record returns false.
    refusals.Clear();
    EXPECT_FALSE(refusals.Refused("L ATT 0")) << "a new connection tries it again";
    EXPECT_FALSE(refusals.Record("L ATT 0")) << "and a refusal again is not reported again";
    EXPECT_TRUE(refusals.Refused("L ATT 0"));
    EXPECT_TRUE(refusals.Record("L PREAMP 0"));
}

}  // namespace
}  // namespace vorlane::rigctl
