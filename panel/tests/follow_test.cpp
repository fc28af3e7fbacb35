// SPDX-License-Identifier: GPL-3.0-or-later
// The panel following a receiver tuned from elsewhere: the centre, the band and the arrows, and
// nothing sent.
#include <gtest/gtest.h>

#include "tests/support/support.h"

namespace vorlane::test {
namespace {

using enum ControlId;

// Checks that following an outside tuning updates the panel's state and arrows without sending a
// command. Each test builds its own Panel, opens it, calls Follow() and compares the state, the
// arrows' visibility and the transport's recorded events. The later tests add clicks, to show
// which band and centre the handlers then work from, and a panel that has already ended.
struct FollowCase {
    const char* what;
    std::int32_t centre_hz;
    TuningState after;  // from 20 m, the default span and step
    bool up;
    bool down;
};

// clang-format off
constexpr FollowCase kFollowCases[] = {
    {"inside the band",               14100000, {20, 150000, 50000,  14100000, 14350000, 14000000}, true,  true},
    {"the window at the band's top",  14300000, {20, 150000, 50000,  14300000, 14350000, 14000000}, false, true},
    {"another band",                   7074000, {40, 150000, 50000,   7074000,  7300000,  7000000}, true,  false},
    {"the lower edge of 80 m",         3500000, {80, 150000, 50000,   3500000,  4000000,  3500000}, true,  false},
    {"30 m, whose button forces CW",  10120000, {30, 150000, 50000,  10120000, 10150000, 10100000}, false, false},
    {"outside every band",           145000000, {20, 150000, 50000, 145000000, 14350000, 14000000}, false, false},
    {"between two bands",             16000000, {20, 150000, 50000,  16000000, 14350000, 14000000}, false, false},
};
// clang-format on

TEST(Follow, StoresTheCentreAndTheBandAndSendsNothing) {
    for (const FollowCase& c : kFollowCases) {
        SCOPED_TRACE(c.what);
        // A fresh panel for each row, so every case starts from 20 m and Followed() counts from
        // zero.
        Panel panel;
        panel.Opened();
        panel.form.Follow(c.centre_hz);
        EXPECT_EQ(panel.form.State(), c.after);
        // The expected arrows fit a window reaching 75000 Hz either side of the centre: 14300000 +
        // 75000 passes 14350000, so Up is hidden, and 7074000 - 75000 falls below 7000000, so Down
        // is.
        EXPECT_EQ(panel.toolkit.visible[Up], c.up);
        EXPECT_EQ(panel.toolkit.visible[Down], c.down);
        EXPECT_EQ(panel.transport.events, Events{kHandlerEnded});
        EXPECT_EQ(panel.toolkit.ChosenIn(ModeFrame), ModeSSB) << "no option changes";
        EXPECT_EQ(panel.form.Followed(), 1u);
    }
}

TEST(Follow, TheNextArrowStepsFromTheFollowedCentre) {
    Panel panel;
    panel.Opened();
    panel.form.Click(Meter20);
    panel.form.Follow(7074000);
    // Drops what the band button sent, so that the next Take() holds the arrow's commands alone.
    panel.transport.Take();
    panel.form.Click(Up);
    // One step of 50000 Hz above the followed 7074000.
    EXPECT_EQ(panel.transport.Take(), TuneSet(7124000, 150000, 3));
    EXPECT_EQ(panel.form.State().BandMeters, 40);
    panel.form.Click(Down);
    // A full step down would give 7074000, whose window starts at 6999000; the centre is held at
    // 7000000 + 75000 instead.
    EXPECT_EQ(panel.transport.Take(), TuneSet(7075000, 150000, 3))
        << "held at 40 m's lower edge, not 20 m's";
    EXPECT_FALSE(panel.toolkit.visible[Down]);
}

TEST(Follow, OutsideEveryBandTheArrowsWaitForABandButton) {
    Panel panel;
    panel.Opened();
    panel.form.Follow(145000000);
    panel.toolkit.UserChooses(ModeCW);
    panel.form.Click(ModeCW);  // a mode button leaves the arrows alone
    EXPECT_FALSE(panel.toolkit.visible[Up]);
    EXPECT_FALSE(panel.toolkit.visible[Down]);
    panel.transport.Take();
    panel.form.Click(Meter40);
    EXPECT_EQ(panel.transport.Take(), Gain(1) + TuneSet(7075000, 150000, 5));
    EXPECT_TRUE(panel.toolkit.visible[Up]);
    // The preset's window starts exactly at 7000000, so there is no room to slide down.
    EXPECT_FALSE(panel.toolkit.visible[Down]);
    // Back inside a band by following, the arrows come back by their rule.
    panel.form.Follow(145000000);
    // The follow before this one leaves the bands again, so the arrows shown below come from this
    // call and not from the 40 m button.
    panel.form.Follow(21200000);
    EXPECT_TRUE(panel.toolkit.visible[Up]);
    EXPECT_TRUE(panel.toolkit.visible[Down]);
    EXPECT_EQ(panel.form.Followed(), 3u);
}

TEST(Follow, AnEndedPanelFollowsNoMore) {
    // Taken in thousands, this span is 2147484000, just above the 32-bit limit of 2147483647.
    Panel panel("[User]\nFreqSpan=2147484\n");
    panel.form.Open();  // Overflow
    // An assertion that stops the test, because the comparisons below mean nothing on a panel
    // still running.
    ASSERT_TRUE(panel.form.Ended());
    const TuningState before = panel.form.State();
    panel.form.Follow(7074000);
    EXPECT_EQ(panel.form.State(), before);
    // The ended panel must turn the call away before it counts it, not only before it stores the
    // centre.
    EXPECT_EQ(panel.form.Followed(), 0u);
}

}  // namespace
}  // namespace vorlane::test
