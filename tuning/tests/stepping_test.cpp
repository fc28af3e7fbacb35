// SPDX-License-Identifier: GPL-3.0-or-later
// The "<" and ">" buttons and the arrow rule, on the tuner itself with any state.
#include <gtest/gtest.h>

#include <limits>

#include "tests/support/support.h"
#include "tuning/tuner.h"

namespace vorlane::test {
namespace {

// Checks how an arrow click moves the centre, pulls the window back to the band's edge, shows or
// hides the arrows and sends the result. Most tests build a Bench, whose tuner works on the
// bench's own state, arrows and transport, so a test sets these before a click and reads them
// after it. The transport gathers commands until Take, so one comparison can cover several clicks.
// The remaining tests click through the panel with a step taken from settings text.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
// Has no positive counterpart in 32 bits: its size, 2147483648, is one more than kMax. A step that
// is negated or made absolute needs a wider type for it.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// The arrows and a fixed mode choice; what a window shows.
struct Arrows final : TuningControls {
    void ShowUp(bool visible) override { up = visible; }
    void ShowDown(bool visible) override { down = visible; }
    // Answers SSB and ignores changes, so the choice stays the same through a whole run of clicks.
    bool IsModeChosen(Mode mode) override { return mode == Mode::Ssb; }
    void SetModeChosen(Mode, bool) override {}
    bool up = true;
    bool down = true;
};

// One tuner with all it works on. The tuner is declared last because members are initialised in
// the order of declaration, and it is built from the three above it.
struct Bench {
    // Takes the lower edge before the upper one, while TuningState is filled with the upper edge
    // first. The band number stays 20 even when a test passes another band's edges.
    Bench(std::int32_t centre, std::int32_t span, std::int32_t scroll, std::int32_t low = 14000000,
          std::int32_t high = 14350000)
        : state{20, span, scroll, centre, high, low} {}
    TuningState state;
    Arrows arrows;
    RecordingTransport transport;
    Tuner tuner{state, arrows, transport};
};

enum class Click { Up, Down };

// The start, the click and what must hold afterwards. The clamp values follow from the edge and
// half the span: with 150000, Up stops at 14350000 - 75000 = 14275000 and Down at 14000000 + 75000
// = 14075000.
struct StepCase {
    const char* what;
    std::int32_t centre, span, scroll;
    Click click;
    std::int32_t centre_after;
    bool up, down;
};

// 20 m: 14000000 to 14350000.
// clang-format off
const StepCase kStepCases[] = {
    {"up lands exactly on the edge", 14225000, 150000, 50000, Click::Up, 14275000, false, true},
    {"down steps inside the band", 14275000, 150000, 50000, Click::Down, 14225000, true, true},
    {"up overshoots and is pulled back", 14225000, 150000, 100000, Click::Up, 14275000, false, true},
    {"down overshoots and is pulled back", 14125000, 150000, 100000, Click::Down, 14075000, true, false},
    {"up at the edge takes no step", 14275000, 150000, 50000, Click::Up, 14275000, false, true},
    {"up beyond the edge clamps back", 14300000, 150000, 50000, Click::Up, 14275000, false, true},
    {"down at the edge takes no step", 14075000, 150000, 50000, Click::Down, 14075000, true, false},
    {"zero step, up inside", 14225000, 150000, 0, Click::Up, 14225000, true, true},
    {"zero step, down inside", 14225000, 150000, 0, Click::Down, 14225000, true, true},
    {"odd span: up clamp 14274999.5 ties to even", 14225000, 150001, 50000, Click::Up, 14275000, false, true},
    {"odd span: down clamp 14075000.5 ties to even", 14225000, 150001, 200000, Click::Down, 14075000, true, false},
    {"odd span: clamp 14274998.5 ties to even", 14225000, 150003, 50000, Click::Up, 14274998, false, true},
    {"a step beyond 32 bits saturates, then clamps", 14225000, 150000, 2147483000, Click::Up, 14275000, false, true},
    {"a step below 32 bits clamps", 14225000, 150000, 2147483000, Click::Down, 14075000, true, false},
    // A negative step moves each arrow its own way, by the step's size, and is clamped alike.
    {"negative step, up", 14225000, 150000, -50000, Click::Up, 14275000, false, true},
    {"negative step, down", 14225000, 150000, -50000, Click::Down, 14175000, true, true},
    {"negative step, down to the edge", 14125000, 150000, -50000, Click::Down, 14075000, true, false},
    {"negative step, up overshoots", 14225000, 150000, -100000, Click::Up, 14275000, false, true},
    {"negative step, up at the edge", 14275000, 150000, -50000, Click::Up, 14275000, false, true},
    {"huge negative step, up", 14225000, 150000, -2147483000, Click::Up, 14275000, false, true},
    {"huge negative step, down", 14225000, 150000, -2147483000, Click::Down, 14075000, true, false},
    {"most negative step, up", 14225000, 150000, kMin, Click::Up, 14275000, false, true},
    {"most negative step, down", 14225000, 150000, kMin, Click::Down, 14075000, true, false},
    {"largest step, down", 14225000, 150000, kMax, Click::Down, 14075000, true, false},
};
// clang-format on

TEST(Arrows, StepClampShowHideAndSend) {
    for (const StepCase& c : kStepCases) {
        SCOPED_TRACE(c.what);
        Bench bench(c.centre, c.span, c.scroll);
        // Equality binds tighter than assignment, so both flags get the same value: true before an
        // Up click, false before a Down click. A case that expects the opposite value shows that
        // the step itself set the flag.
        bench.arrows.up = bench.arrows.down = c.click == Click::Up;  // the other arrow comes back
        c.click == Click::Up ? bench.tuner.StepUp() : bench.tuner.StepDown();
        EXPECT_EQ(bench.state.CenterHz, c.centre_after);
        EXPECT_EQ(bench.arrows.up, c.up);
        EXPECT_EQ(bench.arrows.down, c.down);
        // Exactly one command set per click, even when the centre did not move. The span goes out
        // unchanged, as clamping alters the centre only.
        EXPECT_EQ(bench.transport.Take(), TuneSet(c.centre_after, c.span, 3));
    }
}

TEST(Arrows, WorkedExampleUpThenDown) {
    // Up reaches 14275000, where the upper edge touches 14350000. Down returns to 14225000, whose
    // window runs from 14150000 to 14300000, so both arrows show again.
    Bench bench(14225000, 150000, 50000);
    bench.tuner.StepUp();
    bench.tuner.StepDown();
    EXPECT_EQ(bench.transport.Take(), TuneSet(14275000, 150000, 3) + TuneSet(14225000, 150000, 3));
    EXPECT_TRUE(bench.arrows.up);
    EXPECT_TRUE(bench.arrows.down);
}

// A window wider than the band: the arrows take turns and the centre alternates between the two
// clamp values.
TEST(Arrows, WindowWiderThanTheBandAlternates) {
    // Half the span is 150000, more than the whole band of 100000, so no centre can fit the
    // window. Up clamps to 5420000 - 150000 = 5270000, Down to 5320000 + 150000 = 5470000.
    Bench bench(5370000, 300000, 50000, 5320000, 5420000);
    bench.tuner.StepUp();
    EXPECT_EQ(bench.state.CenterHz, 5270000);
    EXPECT_FALSE(bench.arrows.up);
    // Down shows although the window's lower edge, 5120000, lies below the band. The step brings
    // back the opposite arrow without testing its edge; otherwise both would be hidden and the
    // user stuck.
    EXPECT_TRUE(bench.arrows.down);
    bench.tuner.StepDown();
    EXPECT_EQ(bench.state.CenterHz, 5470000);
    EXPECT_TRUE(bench.arrows.up);
    EXPECT_FALSE(bench.arrows.down);
    bench.tuner.StepUp();
    EXPECT_EQ(bench.state.CenterHz, 5270000);
    EXPECT_EQ(bench.transport.Take(), TuneSet(5270000, 300000, 3) + TuneSet(5470000, 300000, 3) +
                                          TuneSet(5270000, 300000, 3));
}

TEST(Arrows, RefreshHidesAnArrowWhoseEdgeTouchesOrPassesTheBand) {
    struct RefreshCase {
        std::int32_t centre, span;
        bool up, down;
    };
    const RefreshCase kCases[] = {
        {14225000, 150000, true, true},
        {14275000, 150000, false, true},   // upper edge touches 14350000
        {14075000, 150000, true, false},   // lower edge touches 14000000
        {14175000, 350000, false, false},  // the window is the band
        {14225000, 500000, false, false},  // wider than the band
        {14274999, 150001, true, true},    // edges at 14349999.5 and 14199998.5
        {14275000, 150001, false, true},   // 14350000.5
    };
    for (const RefreshCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.centre) + " / " + std::to_string(c.span));
        Bench bench(c.centre, c.span, 50000);
        // Both start hidden, so an arrow expected to show must have been shown by the call.
        bench.arrows.up = bench.arrows.down = false;
        bench.tuner.RefreshArrows();
        EXPECT_EQ(bench.arrows.up, c.up);
        EXPECT_EQ(bench.arrows.down, c.down);
        // A refresh only looks: it must neither clamp the centre nor send, even where the window
        // reaches beyond the band.
        EXPECT_EQ(bench.state.CenterHz, c.centre);
        EXPECT_TRUE(bench.transport.posted.empty());
    }
}

// Through the panel: the arrows always send upper sideband, whatever the mode and the band.
TEST(Arrows, AlwaysSendUpperSideband) {
    Panel panel;
    panel.Opened();
    panel.toolkit.UserChooses(ControlId::ModeCW);
    panel.form.Click(ControlId::Meter40);
    panel.transport.Take();
    // CW on 40 m stored 7075000, so Up goes to 7125000. It is sent with code 3, neither the 5 of
    // the CW preset nor the 4 that 40 m uses for SSB.
    panel.form.Click(ControlId::Up);
    EXPECT_EQ(panel.transport.Take(), TuneSet(7125000, 150000, 3));
}

TEST(Arrows, AHugeStepNeverEndsTheProgram) {
    // The setting is in kHz, so the step is 2147483000 Hz. Added to 14225000 it gives 2161708000,
    // more than 32 bits can hold.
    Panel panel("[User]\nFreqScroll=2147483\n");
    panel.Opened();
    panel.form.Click(ControlId::Up);
    // The first click has already hidden Up. A second one still runs, stays at the clamp value and
    // sends the same set again.
    panel.form.Click(ControlId::Up);
    EXPECT_FALSE(panel.form.Ended());
    EXPECT_FALSE(panel.toolkit.report.has_value());
    EXPECT_EQ(panel.transport.Take(), TuneSet(14275000, 150000, 3) + TuneSet(14275000, 150000, 3));
    EXPECT_FALSE(panel.toolkit.visible[ControlId::Up]);
}

// Whatever the step, clicks on either arrow keep the window inside the band and show each arrow
// exactly while the window's edge on its side lies inside the band.
TEST(Arrows, AnyStepKeepsTheWindowInsideTheBand) {
    // Both signs, no step at all, one as wide as the band, and the ends of the 32-bit range.
    const std::int32_t kSteps[] = {kMin, -2147483000, -350000, -50000,     -1,  0,
                                   1,    50000,       350000,  2147483000, kMax};
    for (const std::int32_t step : kSteps) {
        SCOPED_TRACE(step);
        Bench bench(14225000, 150000, step);
        // Enough clicks to reach each edge and press on against it. With 50000, the third Down
        // arrives at 14075000 and the fourth stays there; the fourth Up arrives at 14275000 and
        // the fifth stays. The last Down leaves the edge again.
        for (const Click click : {Click::Down, Click::Down, Click::Down, Click::Down, Click::Up,
                                  Click::Up, Click::Up, Click::Up, Click::Up, Click::Down}) {
            click == Click::Up ? bench.tuner.StepUp() : bench.tuner.StepDown();
            // 75000 is half the bench's span. The window is narrower than the band, which is what
            // makes both bounds below possible at once.
            const double low = bench.state.CenterHz - 75000.0;
            const double high = bench.state.CenterHz + 75000.0;
            EXPECT_GE(low, 14000000);
            EXPECT_LE(high, 14350000);
            // The comparison is strict: an edge that just touches the band's hides its arrow.
            EXPECT_EQ(bench.arrows.up, high < 14350000);
            EXPECT_EQ(bench.arrows.down, low > 14000000);
        }
    }
}

// Through the panel, with the step the user wrote: "<" goes down, ">" goes up, and neither
// leaves the band nor sends a centre beyond it.
TEST(Arrows, ANegativeStepFromTheSettingsStaysInTheBand) {
    Panel panel("[User]\nFreqScroll=-50\n");
    panel.Opened();
    // The step's sign is dropped, so Down goes from 14225000 to 14175000, 14125000 and 14075000,
    // where the lower edge touches 14000000 and the arrow hides.
    for (int i = 0; i < 3; ++i) panel.form.Click(ControlId::Down);
    EXPECT_EQ(panel.transport.Take(), TuneSet(14175000, 150000, 3) + TuneSet(14125000, 150000, 3) +
                                          TuneSet(14075000, 150000, 3));
    EXPECT_FALSE(panel.toolkit.visible[ControlId::Down]);

    Panel huge("[User]\nFreqScroll=-2147483\n");
    huge.Opened();
    huge.form.Click(ControlId::Up);
    // Starts from the 14275000 that Up left. The raw result is far below zero and must come back
    // as the lower clamp value.
    huge.form.Click(ControlId::Down);
    EXPECT_EQ(huge.transport.Take(), TuneSet(14275000, 150000, 3) + TuneSet(14075000, 150000, 3));
    EXPECT_EQ(huge.form.State().CenterHz, 14075000);
}

}  // namespace
}  // namespace vorlane::test
