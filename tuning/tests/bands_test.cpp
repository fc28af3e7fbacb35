// SPDX-License-Identifier: GPL-3.0-or-later
// The nine band buttons with every mode choice, at the default span of 150 kHz.
#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace vorlane::test {
namespace {

using enum ControlId;

struct BandCase {
    ControlId button;
    ControlId chosen;        // the mode option chosen before the click
    Commands posted;         // everything the click posts
    std::int32_t stored_hz;  // CenterHz afterwards
    bool up_visible;
    bool down_visible;
    ControlId chosen_after;
};

// Written out by hand from the band plan, not derived from the program's tables.
// clang-format off
const BandCase kCases[] = {
    {Meter10, ModeCW,   Gain(0) + TuneSet(28150000, 150000, 5), 28150000, true,  true,  ModeCW},
    {Meter10, ModeRTTY, Gain(0) + TuneSet(28095000,  50000, 5), 28095000, true,  true,  ModeRTTY},
    {Meter10, ModeSSB,  Gain(0) + TuneSet(29000000, 150000, 3), 29000000, true,  true,  ModeSSB},
    {Meter12, ModeCW,   Gain(0) + TuneSet(24940000, 150000, 5), 24940000, false, false, ModeCW},
    {Meter12, ModeRTTY, Gain(0) + TuneSet(24922500,   5000, 5), 24922500, false, false, ModeRTTY},
    {Meter12, ModeSSB,  Gain(0) + TuneSet(24940000, 100000, 3), 24940000, false, false, ModeSSB},
    {Meter15, ModeCW,   Gain(0) + TuneSet(21075000, 150000, 5), 21075000, true,  false, ModeCW},
    {Meter15, ModeRTTY, Gain(0) + TuneSet(21090000,  20000, 5), 21090000, true,  true,  ModeRTTY},
    {Meter15, ModeSSB,  Gain(0) + TuneSet(21275000, 150000, 3), 21275000, true,  true,  ModeSSB},
    {Meter17, ModeCW,   Gain(0) + TuneSet(18110000, 150000, 5), 18110000, false, false, ModeCW},
    {Meter17, ModeRTTY, Gain(0) + TuneSet(18102500,   5000, 5), 18102500, false, false, ModeRTTY},
    {Meter17, ModeSSB,  Gain(0) + TuneSet(18118000, 100000, 3), 18118000, false, false, ModeSSB},
    {Meter20, ModeCW,   Gain(0) + TuneSet(14075000, 150000, 5), 14075000, true,  false, ModeCW},
    {Meter20, ModeRTTY, Gain(0) + TuneSet(14090000,  20000, 5), 14090000, true,  true,  ModeRTTY},
    {Meter20, ModeSSB,  Gain(0) + TuneSet(14225000, 150000, 3), 14225000, true,  true,  ModeSSB},
    {Meter30, ModeCW,   Gain(1) + TuneSet(10100000, 150000, 5), 10100000, false, false, ModeCW},
    {Meter30, ModeRTTY, Gain(1) + TuneSet(10100000, 150000, 5), 10100000, false, false, ModeCW},
    {Meter30, ModeSSB,  Gain(1) + TuneSet(10100000, 150000, 5), 10100000, false, false, ModeCW},
    {Meter40, ModeCW,   Gain(1) + TuneSet( 7075000, 150000, 5),  7075000, true,  false, ModeCW},
    {Meter40, ModeRTTY, Gain(1) + TuneSet( 7090000,  20000, 5),  7086000, true,  true,  ModeRTTY},
    {Meter40, ModeSSB,  Gain(1) + TuneSet( 7200000, 150000, 4),  7200000, true,  true,  ModeSSB},
    {Meter60, ModeCW,   Gain(1) + TuneSet( 5370000, 100000, 3),  5370000, false, false, ModeCW},
    {Meter60, ModeRTTY, Gain(1) + TuneSet( 5370000, 100000, 3),  5370000, false, false, ModeRTTY},
    {Meter60, ModeSSB,  Gain(1) + TuneSet( 5370000, 100000, 3),  5370000, false, false, ModeSSB},
    {Meter80, ModeCW,   Gain(1) + TuneSet( 3550000, 150000, 5),  3550000, true,  false, ModeCW},
    {Meter80, ModeRTTY, Gain(1) + TuneSet( 3615000,  70000, 5),  3615000, true,  true,  ModeRTTY},
    {Meter80, ModeSSB,  Gain(1) + TuneSet( 3800000, 150000, 4),  3800000, true,  true,  ModeSSB},
};
// clang-format on

TEST(BandButtons, EveryBandWithEveryModeChoice) {
    for (const BandCase& c : kCases) {
        SCOPED_TRACE(std::string(Spec(c.button).name) + " with " +
                     std::string(Spec(c.chosen).name));
        Panel panel;
        panel.Opened();
        panel.toolkit.UserChooses(c.chosen);

        panel.form.Click(c.button);

        EXPECT_EQ(panel.transport.Take(), c.posted);
        EXPECT_EQ(panel.form.State().CenterHz, c.stored_hz);
        EXPECT_EQ(panel.toolkit.visible[Up], c.up_visible);
        EXPECT_EQ(panel.toolkit.visible[Down], c.down_visible);
        EXPECT_EQ(panel.toolkit.ChosenIn(ModeFrame), c.chosen_after);
        EXPECT_EQ(panel.toolkit.ChosenIn(RFGain), RFGainPlus0);
    }
}

// The span a band click sends: the preset's own where it fixes one, else the operator's. At
// 40 kHz, which no preset fixes, the two cannot be mistaken; 150 kHz is also 10 m SSB's own.
TEST(BandButtons, SendThePresetsSpanOrTheOperators) {
    constexpr std::int32_t kYours = 40000;
    struct SpanCase {
        ControlId button;
        std::int32_t cw, ssb, rtty;  // the span sent with each mode chosen
    };
    // clang-format off
    const SpanCase kSpans[] = {
        {Meter10, kYours, 150000,  50000},
        {Meter12, kYours, 100000,   5000},
        {Meter15, kYours, kYours,  20000},
        {Meter17, kYours, 100000,   5000},
        {Meter20, kYours, kYours,  20000},
        {Meter30, kYours, kYours,  kYours},
        {Meter40, kYours, kYours,  20000},
        {Meter60, 100000, 100000, 100000},
        {Meter80, kYours, kYours,  70000},
    };
    // clang-format on
    for (const SpanCase& c : kSpans) {
        for (const auto& [chosen, span] :
             {std::pair{ModeCW, c.cw}, std::pair{ModeSSB, c.ssb}, std::pair{ModeRTTY, c.rtty}}) {
            SCOPED_TRACE(std::string(Spec(c.button).name) + " with " +
                         std::string(Spec(chosen).name));
            Panel panel("[User]\nFreqSpan=40\n");
            panel.Opened();
            panel.toolkit.UserChooses(chosen);
            panel.form.Click(c.button);
            const Commands posted = panel.transport.Take();
            ASSERT_EQ(posted.size(), 5u);
            EXPECT_EQ(posted[2], (Command{command::kSpan, span}));
        }
    }
}

TEST(BandButtons, SetBandNumberAndEdges) {
    struct Edges {
        ControlId button;
        std::int16_t meters;
        std::int32_t low, high;
    };
    const Edges kEdges[] = {
        {Meter10, 10, 28000000, 29700000}, {Meter12, 12, 24890000, 24990000},
        {Meter15, 15, 21000000, 21450000}, {Meter17, 17, 18068000, 18168000},
        {Meter20, 20, 14000000, 14350000}, {Meter30, 30, 10100000, 10150000},
        {Meter40, 40, 7000000, 7300000},   {Meter60, 60, 5320000, 5420000},
        {Meter80, 80, 3500000, 4000000},
    };
    Panel panel;
    panel.Opened();
    for (const Edges& e : kEdges) {
        SCOPED_TRACE(Spec(e.button).name);
        panel.form.Click(e.button);
        EXPECT_EQ(panel.form.State().BandMeters, e.meters);
        EXPECT_EQ(panel.form.State().BandLowHz, e.low);
        EXPECT_EQ(panel.form.State().BandHighHz, e.high);
        EXPECT_EQ(panel.form.State().SpanHz, 150000);
        EXPECT_EQ(panel.form.State().ScrollHz, 50000);
    }
}

// CW decides first; RTTY is looked at only when CW is not chosen; SSB is never looked at, and
// the 60 m button looks at nothing.
TEST(BandButtons, ReadTheModeChoiceOnlyAsFarAsNeeded) {
    struct Reads {
        ControlId chosen;
        ControlId button;
        std::vector<ControlId> reads;
    };
    const Reads kReads[] = {
        {ModeCW, Meter20, {ModeCW}},
        {ModeRTTY, Meter20, {ModeCW, ModeRTTY}},
        {ModeSSB, Meter20, {ModeCW, ModeRTTY}},
        {ModeRTTY, Meter60, {}},
    };
    for (const Reads& r : kReads) {
        SCOPED_TRACE(std::string(Spec(r.button).name) + " with " +
                     std::string(Spec(r.chosen).name));
        Panel panel;
        panel.Opened();
        panel.toolkit.UserChooses(r.chosen);
        panel.toolkit.reads.clear();
        panel.form.Click(r.button);
        EXPECT_EQ(panel.toolkit.reads, r.reads);
    }
}

TEST(BandButtons, ThirtyMetresLeavesCwChosenForLaterBands) {
    Panel panel;
    panel.Opened();
    panel.toolkit.UserChooses(ModeRTTY);
    panel.form.Click(Meter30);
    panel.transport.Take();

    panel.form.Click(Meter20);

    EXPECT_EQ(panel.transport.Take(), Gain(0) + TuneSet(14075000, 150000, 5));
}

TEST(BandButtons, ClickingTheSameBandAgainDropsArrowSteps) {
    Panel panel;
    panel.Opened();
    panel.form.Click(Meter80);
    panel.form.Click(Up);
    panel.form.Click(Up);
    ASSERT_EQ(panel.form.State().CenterHz, 3900000);
    panel.transport.Take();

    panel.form.Click(Meter80);

    EXPECT_EQ(panel.transport.Take(), Gain(1) + TuneSet(3800000, 150000, 4));
    EXPECT_EQ(panel.form.State().CenterHz, 3800000);
    EXPECT_TRUE(panel.toolkit.visible[Up]);
    EXPECT_TRUE(panel.toolkit.visible[Down]);
}

TEST(BandButtons, LeaveTheGainChoiceAlone) {
    Panel panel;
    panel.Opened();
    panel.toolkit.UserChooses(RFGainMin20);
    panel.form.Click(RFGainMin20);
    panel.form.Click(Meter40);
    EXPECT_EQ(panel.transport.Take(), Gain(3) + Gain(1) + TuneSet(7200000, 150000, 4));
    EXPECT_EQ(panel.toolkit.ChosenIn(RFGain), RFGainMin20);
}

// The arrow test uses the operator's span and the stored centre, not what the preset sent.
TEST(BandButtons, ArrowsFollowTheUserSpanAndTheStoredCentre) {
    struct ArrowCase {
        const char* ini;
        ControlId chosen;
        ControlId button;
        bool up;
        bool down;
    };
    const ArrowCase kArrowCases[] = {
        // The window fills 12 m exactly: each edge touches.
        {"[User]\nFreqSpan=100\n", ModeSSB, Meter12, false, false},
        // 100 kHz goes out on 12 m SSB, but the arrows test the user's 50 kHz.
        {"[User]\nFreqSpan=50\n", ModeSSB, Meter12, true, true},
        // On 30 m the centre is the lower edge: Down is hidden at any span, Up from 100 kHz.
        {"[User]\nFreqSpan=0\n", ModeSSB, Meter30, true, false},
        {"[User]\nFreqSpan=99\n", ModeSSB, Meter30, true, false},
        {"[User]\nFreqSpan=100\n", ModeSSB, Meter30, false, false},
        // 60 m with a span as wide as the band.
        {"[User]\nFreqSpan=100\n", ModeCW, Meter60, false, false},
        {"[User]\nFreqSpan=98\n", ModeCW, Meter60, true, true},
        // 40 m RTTY stores 7086000: with 172 kHz the lower edge 7000000 touches.
        {"[User]\nFreqSpan=172\n", ModeRTTY, Meter40, true, false},
        {"[User]\nFreqSpan=170\n", ModeRTTY, Meter40, true, true},
    };
    for (const ArrowCase& c : kArrowCases) {
        SCOPED_TRACE(std::string(c.ini) + std::string(Spec(c.button).name));
        Panel panel(c.ini);
        panel.Opened();
        panel.toolkit.UserChooses(c.chosen);
        panel.form.Click(c.button);
        EXPECT_EQ(panel.toolkit.visible[Up], c.up);
        EXPECT_EQ(panel.toolkit.visible[Down], c.down);
    }
}

}  // namespace
}  // namespace vorlane::test
