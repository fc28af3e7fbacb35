// SPDX-License-Identifier: GPL-3.0-or-later
// The CW, SSB and RTTY buttons on every band.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/support.h"
#include "tuning/tuner.h"

namespace vorlane::test {
namespace {

// Checks what a CW, SSB or RTTY click sends and that it changes nothing else. The table test runs
// SendModePreset on a bare tuner for each band and mode, with a recording transport and with these
// controls, which fail the test as soon as they are touched. The other two tests click through the
// whole panel, to show how a mode click and the arrows follow one another.
struct NoControls final : TuningControls {
    void ShowUp(bool) override { ADD_FAILURE() << "a mode button touched the arrows"; }
    void ShowDown(bool) override { ADD_FAILURE() << "a mode button touched the arrows"; }
    bool IsModeChosen(Mode) override {
        ADD_FAILURE() << "a mode button read the choice";
        return false;
    }
    void SetModeChosen(Mode, bool) override { ADD_FAILURE() << "a mode button set the choice"; }
};

// Equal to no preset centre, so finding it in a command shows that the stored centre was sent.
constexpr std::int32_t kStored = 12345678;  // whatever CenterHz holds
constexpr std::int32_t kSpan = 150000;

struct Sent {
    std::int32_t centre, span, mode;
};
constexpr std::optional<Sent> kNothing;

struct ModeCase {
    std::int16_t band;
    std::optional<Sent> cw, rtty, ssb;
};

// clang-format off
const ModeCase kCases[] = {
    {10, Sent{28150000, kSpan, 5}, Sent{28095000, 50000, 5}, Sent{kStored, kSpan, 3}},
    {12, Sent{24940000, kSpan, 5}, Sent{24922500,  5000, 5}, Sent{kStored, kSpan, 3}},
    {15, Sent{21075000, kSpan, 5}, Sent{21090000, 20000, 5}, Sent{kStored, kSpan, 3}},
    {17, Sent{18110000, kSpan, 5}, Sent{18102500,  5000, 5}, Sent{kStored, kSpan, 3}},
    {20, Sent{14075000, kSpan, 5}, Sent{14090000, 20000, 5}, Sent{kStored, kSpan, 3}},
    {30, Sent{10100000, kSpan, 5}, Sent{10135000, 10000, 5}, kNothing},
    {40, Sent{ 7075000, kSpan, 5}, Sent{ 7090000, 20000, 5}, Sent{kStored, kSpan, 4}},
    {60, kNothing,                 kNothing,                 Sent{kStored, kSpan, 3}},
    {80, Sent{ 3550000, kSpan, 5}, Sent{ 3615000, 70000, 5}, Sent{kStored, kSpan, 4}},
    {16, kNothing,                 kNothing,                 kNothing},  // no band of the panel
};
// clang-format on

TEST(ModeButtons, EveryModeOnEveryBand) {
    for (const ModeCase& c : kCases) {
        for (const auto& [mode, expected] :
             {std::pair{Mode::Cw, c.cw}, std::pair{Mode::Rtty, c.rtty},
              std::pair{Mode::Ssb, c.ssb}}) {
            SCOPED_TRACE("band " + std::to_string(c.band) + " mode " +
                         std::to_string(static_cast<int>(mode)));
            // The last two values are the band's upper and lower edge. 1 and 0 fit no real band,
            // so a preset that was clamped to the edges would show up as a wrong centre.
            TuningState state{c.band, kSpan, 50000, kStored, 1, 0};
            const TuningState before = state;
            NoControls controls;
            RecordingTransport transport;
            Tuner(state, controls, transport).SendModePreset(mode);

            // Where no preset is expected the list must be empty: not even part of a command set
            // may go out.
            EXPECT_EQ(
                transport.Take(),
                expected ? TuneSet(expected->centre, expected->span, expected->mode) : Commands{});
            EXPECT_EQ(state, before);
        }
    }
}

// A mode click stores nothing: the next arrow step starts from the stored centre.
TEST(ModeButtons, StoreNothingForTheArrows) {
    Panel panel;
    panel.Opened();
    panel.toolkit.UserChooses(ControlId::ModeRTTY);
    panel.form.Click(ControlId::ModeRTTY);
    // Up starts from 14225000 and sends 14275000. Had the RTTY click stored its 14090000, the step
    // would have sent 14140000.
    panel.form.Click(ControlId::Up);
    EXPECT_EQ(panel.transport.Take(), TuneSet(14090000, 20000, 5) + TuneSet(14275000, 150000, 3));
}

// The same option clicked again runs its handler again; the arrows are left as they were.
TEST(ModeButtons, RunAgainOnTheChosenOptionAndLeaveTheArrows) {
    Panel panel;
    panel.Opened();
    panel.form.Click(ControlId::Up);  // hides Up
    // Empties the record, so that the comparison below sees the two mode clicks alone.
    panel.transport.Take();
    panel.form.Click(ControlId::ModeSSB);
    panel.form.Click(ControlId::ModeSSB);
    EXPECT_EQ(panel.transport.Take(), TuneSet(14275000, 150000, 3) + TuneSet(14275000, 150000, 3));
    EXPECT_FALSE(panel.toolkit.visible[ControlId::Up]);
}

}  // namespace
}  // namespace vorlane::test
