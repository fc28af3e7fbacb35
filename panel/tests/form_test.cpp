// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's life through its form: start-up, clicks, shutdown, and the run-time error.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panel/startup.h"
#include "tests/support/support.h"

namespace vorlane::test {
namespace {

using enum ControlId;

TEST(StartUp, WithoutASettingsFile) {
    Panel panel;
    panel.form.Open();

    EXPECT_EQ(panel.transport.Take(), TuneSet(14225000, 150000, 3) + Gain(1));
    EXPECT_EQ(panel.form.State(), (TuningState{20, 150000, 50000, 14225000, 14350000, 14000000}));
    EXPECT_EQ(panel.toolkit.text[Label1], "QZ9X");
    EXPECT_EQ(panel.toolkit.left, 1065.0f);
    EXPECT_EQ(panel.toolkit.top, 2430.0f);
    EXPECT_EQ(panel.toolkit.ChosenIn(ModeFrame), ModeSSB);
    EXPECT_EQ(panel.toolkit.ChosenIn(RFGain), RFGainPlus0);
    EXPECT_FALSE(panel.Ini().has_value()) << "start-up writes nothing";
}

TEST(StartUp, TakesEachSetting) {
    Panel panel(
        "[User]\r\nCallSign=DL1ABCDEFGHI\r\nFreqSpan=500\r\nFreqScroll=10\r\n"
        "[LastData]\r\nFormLeft=-300\r\nFormTop=900.75\r\n");
    panel.form.Open();

    EXPECT_EQ(panel.transport.Take(), TuneSet(14225000, 500000, 3) + Gain(1));
    EXPECT_EQ(panel.toolkit.text[Label1], "DL1ABCDEF");
    EXPECT_EQ(panel.form.State().SpanHz, 500000);
    EXPECT_EQ(panel.form.State().ScrollHz, 10000);
    EXPECT_EQ(panel.toolkit.left, -300.0f);
    EXPECT_EQ(panel.toolkit.top, 900.0f);
    // The window reaches past both band edges, yet start-up leaves both arrows showing.
    EXPECT_TRUE(panel.toolkit.visible[Up]);
    EXPECT_TRUE(panel.toolkit.visible[Down]);
}

TEST(StartUp, ReadsTheFiveSettingsFromOneReadingOfTheFile) {
    TempDir dir;
    dir.Write(kSettingsFileName, "[User]\nCallSign=FIRST\nFreqSpan=500\n");
    FileProfile profile(dir.File(kSettingsFileName).string());
    Settings settings(profile);
    // The file changes as soon as the call sign is shown, before the span is read.
    struct Window final : StartupWindow {
        std::function<void()> on_call_sign;
        void ShowCallSign(std::string_view) override { on_call_sign(); }
        void SetLeftTwips(float) override {}
        void SetTopTwips(float) override {}
    } window;
    window.on_call_sign = [&] { dir.Write(kSettingsFileName, "[User]\nFreqSpan=900\n"); };
    TuningState state;
    RecordingTransport transport;
    StartUp(settings, state, transport, window);
    EXPECT_EQ(state.SpanHz, 500000);
}

TEST(StartUp, EmptyCallSignIsShownEmpty) {
    Panel panel("[User]\nCallSign=\n");
    panel.form.Open();
    EXPECT_EQ(panel.toolkit.text[Label1], "");
}

TEST(StartUp, OverflowEndsTheProgramBeforeAnythingIsPosted) {
    for (const char* key : {"FreqSpan", "FreqScroll"}) {
        for (const char* value : {"2147484", "-2147484", "99999999999"}) {
            SCOPED_TRACE(std::string(key) + "=" + value);
            const std::string ini = std::string("[User]\n") + key + "=" + value + "\n";
            Panel panel(ini);
            panel.form.Open();

            ASSERT_TRUE(panel.toolkit.report.has_value());
            EXPECT_NE(panel.toolkit.report->find("Run-time error '6'"), std::string::npos);
            EXPECT_NE(panel.toolkit.report->find("Overflow"), std::string::npos);
            EXPECT_NE(panel.toolkit.report->find(key), std::string::npos);
            EXPECT_NE(panel.toolkit.report->find("Vorlane.ini"), std::string::npos);
            EXPECT_NE(panel.toolkit.report->find("2147483"), std::string::npos);
            EXPECT_TRUE(panel.form.Ended());
            EXPECT_TRUE(panel.transport.posted.empty());

            panel.form.Click(Meter40);
            panel.form.Close();  // shutdown must not run after the error
            EXPECT_TRUE(panel.transport.posted.empty());
            EXPECT_EQ(panel.Ini(), ini);
        }
    }
}

// Each handler's end reaches the transport after the handler's posts, so that they go out
// together; on a run-time error it comes before the report, so that nothing posted is lost.
TEST(Handlers, EndAfterTheirPostsAndBeforeTheRunTimeErrorReport) {
    Panel panel;
    panel.Opened();
    panel.form.Click(Meter40);
    panel.form.Click(Up);
    Events expected;
    for (const Command& c : Gain(1) + TuneSet(7200000, 150000, 4))
        expected.push_back(DescribeCommand(c.code, c.value));
    expected.emplace_back(kHandlerEnded);
    for (const Command& c : TuneSet(7225000, 150000, 3))
        expected.push_back(DescribeCommand(c.code, c.value));
    expected.emplace_back(kHandlerEnded);
    EXPECT_EQ(panel.transport.events, expected);

    Panel failing("[User]\nFreqSpan=2147484\n");
    failing.form.Open();
    ASSERT_TRUE(failing.toolkit.report.has_value());
    EXPECT_EQ(failing.transport.events, (Events{kHandlerEnded, kRunTimeErrorShown}));
    failing.form.Click(Meter40);
    failing.form.Close();
    EXPECT_EQ(failing.transport.events, (Events{kHandlerEnded, kRunTimeErrorShown}))
        << "no handler runs after the error";
}

TEST(StartUp, LargestSpanThatFits) {
    Panel panel("[User]\nFreqSpan=2147483\nFreqScroll=-2147483\n");
    panel.form.Open();
    EXPECT_FALSE(panel.form.Ended());
    EXPECT_EQ(panel.form.State().SpanHz, 2147483000);
    EXPECT_EQ(panel.form.State().ScrollHz, -2147483000);
}

TEST(ShutDown, CreatesTheFileWithThePositionOnly) {
    Panel panel;
    panel.Opened();
    panel.toolkit.left = 1500;
    panel.toolkit.top = 900;
    panel.form.Close();
    EXPECT_EQ(panel.Ini(), "[LastData]\nFormLeft=1500\nFormTop=900\n");
}

TEST(ShutDown, LeavesTheSavedPositionWhereTheWindowSystemKeepsThePlace) {
    // One key of the two, so that no write of both could leave the file as it was.
    const std::string text = "[LastData]\nFormLeft=3000\n; kept\n";
    Panel panel(text);
    panel.Opened();
    panel.toolkit.knows_position = false;
    panel.toolkit.left = -45;
    panel.toolkit.top = -450;
    panel.form.Close();
    EXPECT_EQ(panel.Ini(), text);
}

TEST(ShutDown, NextStartOpensWhereTheWindowClosed) {
    Panel panel("[User]\r\nCallSign=G4XYZ\r\n\r\n[LastData]\r\nFormLeft=1065\r\nFormTop=2430\r\n");
    panel.Opened();
    panel.toolkit.UserChooses(ModeCW);
    panel.form.Click(Meter40);
    panel.toolkit.left = 1500;
    panel.toolkit.top = 900;
    panel.form.Close();
    // Only the position is kept; the band and mode are not.
    EXPECT_EQ(panel.Ini(),
              "[User]\r\nCallSign=G4XYZ\r\n\r\n[LastData]\r\nFormLeft=1500\r\nFormTop=900\r\n");

    FakeToolkit toolkit;
    RecordingTransport transport;
    FileProfile file(panel.dir.File("Vorlane.ini").string());
    VorlaneForm next(toolkit, transport, file);
    next.Open();
    EXPECT_EQ(toolkit.left, 1500.0f);
    EXPECT_EQ(toolkit.top, 900.0f);
    EXPECT_EQ(next.State().BandMeters, 20);
    EXPECT_EQ(transport.Take(), TuneSet(14225000, 150000, 3) + Gain(1));
}

TEST(GainButtons, EachPostsItsOneCodeAndChangesNothingElse) {
    const std::pair<ControlId, std::int32_t> kGains[] = {
        {RFGainPlus10, 0}, {RFGainPlus0, 1}, {RFGainMin10, 2}, {RFGainMin20, 3}};
    for (const auto& [button, code] : kGains) {
        SCOPED_TRACE(Spec(button).name);
        Panel panel;
        panel.Opened();
        panel.form.Click(Up);
        panel.transport.Take();
        const TuningState before = panel.form.State();
        const auto visible = panel.toolkit.visible;

        panel.form.Click(button);

        EXPECT_EQ(panel.transport.Take(), Gain(code));
        EXPECT_EQ(panel.form.State(), before);
        EXPECT_EQ(panel.toolkit.visible, visible);
        EXPECT_EQ(panel.toolkit.ChosenIn(ModeFrame), ModeSSB);
    }
}

TEST(Clicks, LabelsAndFramesDoNothing) {
    Panel panel;
    panel.Opened();
    for (ControlId id : {Label1, Version, ModeFrame, RFGain}) panel.form.Click(id);
    EXPECT_TRUE(panel.transport.posted.empty());
    EXPECT_EQ(panel.form.State(), (TuningState{20, 150000, 50000, 14225000, 14350000, 14000000}));
}

// Every button and option runs a handler that posts; labels and frames have none.
TEST(Clicks, EveryButtonAndOptionHasAHandler) {
    for (const ControlSpec& control : kControls) {
        if (control.kind == ControlKind::Label || control.kind == ControlKind::Frame) continue;
        SCOPED_TRACE(control.name);
        Panel panel;
        panel.Opened();
        panel.form.Click(control.id);
        EXPECT_FALSE(panel.transport.posted.empty());
    }
}

// The road of one click: "40M" with SSB chosen, then ">".
TEST(Clicks, FortyMetresWithSsbThenUp) {
    Panel panel;
    panel.Opened();
    panel.form.Click(Meter40);
    EXPECT_EQ(panel.transport.Take(), Gain(1) + TuneSet(7200000, 150000, 4));
    EXPECT_EQ(panel.form.State(), (TuningState{40, 150000, 50000, 7200000, 7300000, 7000000}));
    EXPECT_TRUE(panel.toolkit.visible[Up]);
    EXPECT_TRUE(panel.toolkit.visible[Down]);

    panel.form.Click(Up);
    EXPECT_EQ(panel.transport.Take(), TuneSet(7225000, 150000, 3));
    EXPECT_FALSE(panel.toolkit.visible[Up]);
}

// A focused arrow that hides at its band edge hands the focus on: to the other arrow, or, with
// both arrows hidden, to the current band's button. The window system's own choice, the next
// control in tab order, would be another band's button. A focus elsewhere stays where it is.
TEST(Focus, AnArrowThatHidesHandsItToTheOtherArrowOrTheBand) {
    struct Case {
        const char* name;
        std::optional<std::string> ini;
        ControlId focus;
        std::vector<ControlId> clicks;
        ControlId focus_after;
    };
    const Case cases[] = {
        {"> to the upper edge", std::nullopt, Up, {Up}, Down},
        {"< to the lower edge", std::nullopt, Down, {Down, Down, Down}, Up},
        {"a band narrower than the window hides both",
         "[User]\r\nFreqSpan=500\r\n",
         Up,
         {Meter40},
         Meter40},
        {"the focus on an option", std::nullopt, ModeSSB, {Up}, ModeSSB},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Panel panel(test.ini);
        panel.Opened();
        panel.toolkit.focus = test.focus;
        for (ControlId click : test.clicks) panel.form.Click(click);
        EXPECT_EQ(panel.toolkit.focus, test.focus_after);
    }
}

}  // namespace
}  // namespace vorlane::test
