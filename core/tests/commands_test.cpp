// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "core/commands.h"
#include "tests/support/support.h"

namespace vorlane::test {
namespace {

TEST(Commands, TuneSetGoesOutCentreSpanModeFrequency) {
    RecordingTransport transport;
    // The first argument goes out twice, under 0x50 and again under 0x70, and the mode, though
    // passed last, precedes that second copy.
    SendTune(transport, 14225000, 150000, 3);
    EXPECT_EQ(transport.Take(),
              (Commands{{0x50, 14225000}, {0x60, 150000}, {0x80, 3}, {0x70, 14225000}}));
}

TEST(Commands, GainCommandTravelsAlone) {
    RecordingTransport transport;
    SendRfGain(transport, 2);
    EXPECT_EQ(transport.Take(), (Commands{{0x90, 2}}));
}

TEST(Commands, ValuesGoOutUnchangedAndSetsNeverInterleave) {
    RecordingTransport transport;
    SendTune(transport, -1, 0, 5);
    // The lowest 32-bit value is written as a subtraction because the literal 2147483648 does not
    // fit a 32-bit int.
    SendTune(transport, 2147483647, -2147483647 - 1, 4);
    EXPECT_EQ(transport.Take(), TuneSet(-1, 0, 5) + TuneSet(2147483647, -2147483647 - 1, 4));
}

TEST(Commands, NamesForTheMonitors) {
    EXPECT_EQ(CommandName(0x50), "centre");
    EXPECT_EQ(CommandName(0x60), "span");
    EXPECT_EQ(CommandName(0x70), "frequency");
    EXPECT_EQ(CommandName(0x80), "mode");
    EXPECT_EQ(CommandName(0x90), "rfgain");
    // One above the centre code, so a lookup by range or high digit would fail here.
    EXPECT_EQ(CommandName(0x51), "unknown");
    EXPECT_EQ(DescribeCommand(0x50, 14225000), "centre 0x50 14225000");
    EXPECT_EQ(DescribeCommand(0x90, -1), "rfgain 0x90 -1");
    // The code keeps two hex digits, 0x0a rather than 0xa, while the value prints in decimal.
    EXPECT_EQ(DescribeCommand(0x0a, 7), "unknown 0x0a 7");
}

}  // namespace
}  // namespace vorlane::test
