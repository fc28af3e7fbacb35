// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/pending_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/commands.h"

namespace vorlane::rigctl {
namespace {

using Lines = std::vector<std::string>;
using Posts = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Every line that goes out, batch by batch, once the posts are in.
std::vector<Lines> Drain(PendingSettings& pending) {
    // Next takes one setting off the waiting ones per call and comes back empty when none is left,
    // which ends the loop. The values themselves stay known, so ResendAll can queue them again
    // after a drain.
    std::vector<Lines> batches;
    while (auto batch = pending.Next()) batches.push_back(batch->lines);
    return batches;
}

// Meant for values the mapping knows: an empty string from Post means no problem, and anything
// else fails the test here, before the lines are compared.
std::vector<Lines> SentFor(const Posts& posts) {
    PendingSettings pending;
    for (const auto& [code, value] : posts) EXPECT_EQ(pending.Post(code, value), "");
    return Drain(pending);
}

// The posts are in order of arrival. The outer list of sent has one entry per setting, and the
// inner list holds the lines that setting needs.
struct MappingCase {
    const char* name;
    Posts posts;
    std::vector<Lines> sent;
};

// A gain sends both its preamp and its attenuator line, so that going from +10 dB to -20 dB also
// switches the preamp off. The window needs centre and span, and its edges lie half a span to
// either side: 7200000 and 150000 give 7125000 and 7275000. With the largest 32-bit centre and a
// span of 2000000 the upper edge is 2148483647, so the sum must be made in a wider type.
TEST(PendingSettings, EveryCommandBecomesItsCompleteLines) {
    const std::vector<MappingCase> cases = {
        {"frequency", {{command::kFrequency, 7200000}}, {{"F 7200000"}}},
        {"upper sideband", {{command::kMode, 3}}, {{"M USB 0"}}},
        {"lower sideband", {{command::kMode, 4}}, {{"M LSB 0"}}},
        {"cw", {{command::kMode, 5}}, {{"M CW 0"}}},
        {"+10 dB", {{command::kRfGain, 0}}, {{"L PREAMP 10", "L ATT 0"}}},
        {"+0 dB", {{command::kRfGain, 1}}, {{"L PREAMP 0", "L ATT 0"}}},
        {"-10 dB", {{command::kRfGain, 2}}, {{"L PREAMP 0", "L ATT 10"}}},
        {"-20 dB", {{command::kRfGain, 3}}, {{"L PREAMP 0", "L ATT 20"}}},
        {"centre alone has no window", {{command::kCentre, 7200000}}, {}},
        {"span alone has no window", {{command::kSpan, 150000}}, {}},
        {"a tuning set, the frequency first",
         {{command::kCentre, 7200000},
          {command::kSpan, 150000},
          {command::kMode, 4},
          {command::kFrequency, 7200000}},
         {{"F 7200000"},
          {"M LSB 0"},
          {"L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW 7125000", "L SPECTRUM_EDGE_HIGH 7275000"}}},
        {"edges beyond 32 bits",
         {{command::kCentre, 2147483647}, {command::kSpan, 2000000}},
         {{"L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW 2146483647",
           "L SPECTRUM_EDGE_HIGH 2148483647"}}},
        {"zero and negative values pass", {{command::kFrequency, -5}}, {{"F -5"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(SentFor(c.posts), c.sent) << c.name;
}

TEST(PendingSettings, ValuesTheMappingDoesNotKnowAreReportedAndSkipped) {
    const Posts unknown = {{command::kMode, 7},
                           {command::kMode, 0},
                           {command::kRfGain, 4},
                           {command::kRfGain, -1},
                           {0x40, 1}};
    for (const auto& [code, value] : unknown) {
        PendingSettings pending;
        // A known mode is posted and taken out first, so that anything waiting later could come
        // only from the bad post.
        pending.Post(command::kMode, 3);
        pending.Next();
        const std::string problem = pending.Post(code, value);
        EXPECT_NE(problem.find(DescribeCommand(code, value)), std::string::npos) << problem;
        EXPECT_FALSE(pending.Waiting()) << problem;
        // Resending reveals the stored values: a rejected post must neither overwrite the mode nor
        // add a setting of its own.
        pending.ResendAll();
        EXPECT_EQ(Drain(pending), std::vector<Lines>{{"M USB 0"}}) << "the last good value stays";
    }
}

TEST(PendingSettings, ClicksWhileTheRigIsBusyLeaveOnlyTheLatestValueOfEachSetting) {
    PendingSettings pending;
    // The last click is number 99: 99 % 4 is 3, the -20 dB gain; 3 + 99 % 3 is 3, USB; and the
    // frequency is 7000000 + 99000, with the window 75000 to either side.
    for (std::int32_t click = 0; click < 100; ++click) {
        pending.Post(command::kRfGain, click % 4);
        pending.Post(command::kCentre, 7000000 + click * 1000);
        pending.Post(command::kSpan, 150000);
        pending.Post(command::kMode, 3 + click % 3);
        pending.Post(command::kFrequency, 7000000 + click * 1000);
    }
    const std::vector<Lines> last = {
        {"F 7099000"},
        {"M USB 0"},
        {"L PREAMP 0", "L ATT 20"},
        {"L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW 7024000", "L SPECTRUM_EDGE_HIGH 7174000"}};
    EXPECT_EQ(Drain(pending), last);
    EXPECT_FALSE(pending.Waiting());
}

TEST(PendingSettings, TheFrequencyGoesFirstThenTheModeTheGainAndTheSpectrumWindow) {
    // The second frequency replaces the first in place, so a single F line goes out, still ahead
    // of the mode posted between them.
    EXPECT_EQ(SentFor({{command::kFrequency, 1}, {command::kMode, 3}, {command::kFrequency, 2}}),
              (std::vector<Lines>{{"F 2"}, {"M USB 0"}}));
    // The later centre, 200, is paired with the span posted before it: half of 20 to either side
    // gives 190 and 210.
    EXPECT_EQ(SentFor({{command::kCentre, 100},
                       {command::kSpan, 20},
                       {command::kRfGain, 1},
                       {command::kMode, 5},
                       {command::kCentre, 200}}),
              (std::vector<Lines>{
                  {"M CW 0"},
                  {"L PREAMP 0", "L ATT 0"},
                  {"L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW 190", "L SPECTRUM_EDGE_HIGH 210"}}));
}

TEST(PendingSettings, APostAfterItsSettingWentOutWaitsAgain) {
    PendingSettings pending;
    pending.Post(command::kFrequency, 1);
    pending.Post(command::kMode, 3);
    // Taking the batch ends the wait of the frequency, so the next post has to queue it afresh,
    // and it again goes ahead of the mode that was waiting all along.
    ASSERT_EQ(pending.Next()->lines, Lines{"F 1"});
    pending.Post(command::kFrequency, 2);  // while "F 1" is on its way
    EXPECT_EQ(pending.FirstWaiting(), Setting::Frequency);
    EXPECT_EQ(Drain(pending), (std::vector<Lines>{{"F 2"}, {"M USB 0"}}));
}

TEST(PendingSettings, ASettingRequeuedGoesOutAgainWithItsLatestValue) {
    PendingSettings pending;
    pending.Requeue(Setting::Gain);
    EXPECT_FALSE(pending.Waiting()) << "a setting never posted has nothing to send";
    pending.Post(command::kRfGain, 0);
    pending.Post(command::kMode, 4);
    ASSERT_EQ(pending.Next()->lines, Lines{"M LSB 0"});
    ASSERT_EQ(pending.Next()->lines, (Lines{"L PREAMP 10", "L ATT 0"}));
    // The newer gain is already waiting when the old one is requeued. The two must merge into one
    // batch with the newer value, while the mode, requeued without a new post, goes out with the
    // value it had.
    pending.Post(command::kRfGain, 3);
    pending.Requeue(Setting::Gain);  // the connection was lost with the old gain in flight
    pending.Requeue(Setting::Mode);
    EXPECT_EQ(Drain(pending), (std::vector<Lines>{{"M LSB 0"}, {"L PREAMP 0", "L ATT 20"}}));
}

TEST(PendingSettings, ANewConnectionGetsEveryLatestValueAgain) {
    PendingSettings pending;
    pending.ResendAll();
    EXPECT_FALSE(pending.Waiting()) << "nothing known, nothing to send";
    pending.Post(command::kRfGain, 2);
    pending.Post(command::kFrequency, 14225000);
    pending.Post(command::kMode, 3);
    // The lines are of no interest here; draining leaves nothing waiting, so what follows comes
    // from ResendAll alone. No centre or span was posted, hence three batches and no window.
    Drain(pending);
    pending.ResendAll();
    EXPECT_EQ(Drain(pending),
              (std::vector<Lines>{{"F 14225000"}, {"M USB 0"}, {"L PREAMP 0", "L ATT 10"}}));
}

// A follower of the rig: its offset moves every frequency it is sent, and a mode the rig
// reported in its own words goes out as it stands, until the panel's next mode command.
TEST(PendingSettings, AnOffsetMovesEveryFrequencyAndARigModeGoesOutAsReported) {
    PendingSettings pending;
    // The offset applies to the window as well as the frequency: 7200000 - 12000 is 7188000, and
    // the edges are 75000 to either side of that. The span is a width and stays as it is.
    pending.SetOffset(-12000);
    for (const auto& [code, value] : Posts{{command::kCentre, 7200000},
                                           {command::kSpan, 150000},
                                           {command::kMode, 4},
                                           {command::kFrequency, 7200000}})
        EXPECT_EQ(pending.Post(code, value), "");
    EXPECT_EQ(Drain(pending),
              (std::vector<Lines>{{"F 7188000"},
                                  {"M LSB 0"},
                                  {"L SPECTRUM_MODE 2", "L SPECTRUM_EDGE_LOW 7113000",
                                   "L SPECTRUM_EDGE_HIGH 7263000"}}));
    pending.PostRigMode("PKTUSB");
    EXPECT_EQ(Drain(pending), (std::vector<Lines>{{"M PKTUSB 0"}}));
    pending.ResendAll();
    // The frequency is batch 0 after a resend, so the mode is found at index 1.
    EXPECT_EQ(Drain(pending)[1], (Lines{"M PKTUSB 0"})) << "the latest mode, on a new connection";
    EXPECT_EQ(pending.Post(command::kMode, 5), "");
    EXPECT_EQ(Drain(pending), (std::vector<Lines>{{"M CW 0"}}));
    // A new offset queues nothing by itself: the window known from before does not go out again
    // here, only the frequency posted next. Twice 2147483647 is 4294967294, more than 32 signed
    // bits hold.
    pending.SetOffset(2147483647);
    EXPECT_EQ(pending.Post(command::kFrequency, 2147483647), "");
    EXPECT_EQ(Drain(pending), (std::vector<Lines>{{"F 4294967294"}})) << "no 32-bit wrap";
}

}  // namespace
}  // namespace vorlane::rigctl
