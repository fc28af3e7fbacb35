// SPDX-License-Identifier: GPL-3.0-or-later
#include "rig/rig_link.h"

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
    std::vector<Lines> batches;
    while (auto batch = pending.Next()) batches.push_back(batch->lines);
    return batches;
}

std::vector<Lines> SentFor(const Posts& posts) {
    PendingSettings pending;
    for (const auto& [code, value] : posts) EXPECT_EQ(pending.Post(code, value), "");
    return Drain(pending);
}

struct MappingCase {
    const char* name;
    Posts posts;
    std::vector<Lines> sent;
};

TEST(RigLink, EveryCommandBecomesItsCompleteLines) {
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

TEST(RigLink, ValuesTheMappingDoesNotKnowAreReportedAndSkipped) {
    const Posts unknown = {{command::kMode, 7},
                           {command::kMode, 0},
                           {command::kRfGain, 4},
                           {command::kRfGain, -1},
                           {0x40, 1}};
    for (const auto& [code, value] : unknown) {
        PendingSettings pending;
        pending.Post(command::kMode, 3);
        pending.Next();
        const std::string problem = pending.Post(code, value);
        EXPECT_NE(problem.find(DescribeCommand(code, value)), std::string::npos) << problem;
        EXPECT_FALSE(pending.Waiting()) << problem;
        pending.ResendAll();
        EXPECT_EQ(Drain(pending), std::vector<Lines>{{"M USB 0"}}) << "the last good value stays";
    }
}

TEST(RigLink, ClicksWhileTheRigIsBusyLeaveOnlyTheLatestValueOfEachSetting) {
    PendingSettings pending;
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

TEST(RigLink, TheFrequencyGoesFirstThenTheModeTheGainAndTheSpectrumWindow) {
    EXPECT_EQ(SentFor({{command::kFrequency, 1}, {command::kMode, 3}, {command::kFrequency, 2}}),
              (std::vector<Lines>{{"F 2"}, {"M USB 0"}}));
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

TEST(RigLink, APostAfterItsSettingWentOutWaitsAgain) {
    PendingSettings pending;
    pending.Post(command::kFrequency, 1);
    pending.Post(command::kMode, 3);
    ASSERT_EQ(pending.Next()->lines, Lines{"F 1"});
    pending.Post(command::kFrequency, 2);  // while "F 1" is on its way
    EXPECT_EQ(pending.FirstWaiting(), Setting::kFrequency);
    EXPECT_EQ(Drain(pending), (std::vector<Lines>{{"F 2"}, {"M USB 0"}}));
}

TEST(RigLink, ASettingRequeuedGoesOutAgainWithItsLatestValue) {
    PendingSettings pending;
    pending.Requeue(Setting::kGain);
    EXPECT_FALSE(pending.Waiting()) << "a setting never posted has nothing to send";
    pending.Post(command::kRfGain, 0);
    pending.Post(command::kMode, 4);
    ASSERT_EQ(pending.Next()->lines, Lines{"M LSB 0"});
    ASSERT_EQ(pending.Next()->lines, (Lines{"L PREAMP 10", "L ATT 0"}));
    pending.Post(command::kRfGain, 3);
    pending.Requeue(Setting::kGain);  // the connection was lost with the old gain in flight
    pending.Requeue(Setting::kMode);
    EXPECT_EQ(Drain(pending), (std::vector<Lines>{{"M LSB 0"}, {"L PREAMP 0", "L ATT 20"}}));
}

TEST(RigLink, ANewConnectionGetsEveryLatestValueAgain) {
    PendingSettings pending;
    pending.ResendAll();
    EXPECT_FALSE(pending.Waiting()) << "nothing known, nothing to send";
    pending.Post(command::kRfGain, 2);
    pending.Post(command::kFrequency, 14225000);
    pending.Post(command::kMode, 3);
    Drain(pending);
    pending.ResendAll();
    EXPECT_EQ(Drain(pending),
              (std::vector<Lines>{{"F 14225000"}, {"M USB 0"}, {"L PREAMP 0", "L ATT 10"}}));
}

TEST(RigLink, RepliesAreReadStrictly) {
    const std::vector<std::pair<std::string, Reply>> cases = {
        {"RPRT 0", {Reply::Kind::kOk, 0}},
        {"RPRT -11", {Reply::Kind::kRefused, -11}},
        {"RPRT 1", {Reply::Kind::kRefused, 1}},
        {"RPRT -1", {Reply::Kind::kFailed, -1}},
        {"RPRT -9", {Reply::Kind::kFailed, -9}},
        {"RPRT", {Reply::Kind::kGarbage}},
        {"RPRT ", {Reply::Kind::kGarbage}},
        {"RPRT 0x", {Reply::Kind::kGarbage}},
        {"RPRT 99999999999999999999", {Reply::Kind::kGarbage}},
        {"rprt 0", {Reply::Kind::kGarbage}},
        {"", {Reply::Kind::kGarbage}},
        {"7200000", {Reply::Kind::kGarbage}},
        {std::string("RPRT \0", 6), {Reply::Kind::kGarbage}},
    };
    for (const auto& [line, expected] : cases) {
        const Reply reply = ParseReply(line);
        EXPECT_EQ(reply.kind, expected.kind) << line;
        EXPECT_EQ(reply.code, expected.code) << line;
    }
}

TEST(RigLink, LinesAreCutFromAnyChunksWithinTheBound) {
    LineReader reader(8);
    EXPECT_TRUE(reader.Feed("RP").empty());
    auto lines = reader.Feed("RT 0\r\nRPRT -11\nhalf");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "RPRT 0");
    EXPECT_EQ(lines[1].text, "RPRT -11");
    EXPECT_FALSE(lines[0].cut || lines[1].cut);

    // Past the bound without a newline: handed out at once, cut, and the rest of the bytes
    // dropped, however much more comes.
    lines = reader.Feed(std::string(1 << 20, 'x') + "\nRPRT 0\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "halfxxxx");
    EXPECT_TRUE(lines[0].cut);
    reader.Clear();
    lines = reader.Feed("12345678\n123456789");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "12345678");
    EXPECT_FALSE(lines[0].cut) << "a line of exactly the bound is whole";
    EXPECT_TRUE(lines[1].cut);

    reader.Feed("RPRT");
    reader.Clear();
    lines = reader.Feed(" 0\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, " 0") << "a new connection drops the old half line";
}

TEST(RigLink, AServersLineIsLoggedInPrintableAsciiOnly) {
    EXPECT_EQ(Printable("RPRT -11"), "RPRT -11");
    EXPECT_EQ(Printable(std::string("\xff\0 a\x1b[2J\\", 9)), "\\xff\\x00 a\\x1b[2J\\x5c");
}

TEST(RigLink, ARefusedCommandIsRememberedWithoutItsValue) {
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
    refusals.Clear();
    EXPECT_FALSE(refusals.Refused("L ATT 0")) << "a new connection tries it again";
    EXPECT_FALSE(refusals.Record("L ATT 0")) << "and a refusal again is not reported again";
    EXPECT_TRUE(refusals.Refused("L ATT 0"));
    EXPECT_TRUE(refusals.Record("L PREAMP 0"));
}

TEST(RigLink, TheRetryPauseGrowsToItsCapAndStartsOverAfterAConnection) {
    using std::chrono::milliseconds;
    Backoff backoff(milliseconds(100), milliseconds(1000));
    std::vector<long> pauses;
    for (int i = 0; i < 7; ++i) pauses.push_back(static_cast<long>(backoff.Next().count()));
    EXPECT_EQ(pauses, (std::vector<long>{100, 200, 400, 800, 1000, 1000, 1000}));
    backoff.Reset();
    EXPECT_EQ(backoff.Next(), milliseconds(100));
}

}  // namespace
}  // namespace vorlane::rigctl
