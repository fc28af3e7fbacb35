// SPDX-License-Identifier: GPL-3.0-or-later
// The arrows worked from the keyboard with real X input (XTest, on an Xvfb of the test's own):
// Space pressed again and again on an arrow, past the band edge where it hides.
#include <gtest/gtest.h>

#include <QTest>
#include <cstdint>
#include <vector>

#include "linux/tests/support/qt_x_input.h"
#include "linux/window/panel_window.h"
#include "tests/support/support.h"

namespace vorlane {
namespace {

using enum ControlId;

// The panel's window over a fresh settings folder, opened and shown, its start-up forgotten.
class ShownPanel {
  public:
    ShownPanel() : form_(panel, transport, settings_file_) {
        panel.Attach(form_);
        form_.Open();
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
        transport.Take();
    }

    test::TempDir dir_;
    test::RecordingTransport transport;
    PanelWindow panel;

  private:
    FileProfile settings_file_{dir_.File(kSettingsFileName).string()};
    VorlaneForm form_;
};

// From a fresh start on 20 m: when the arrow hides at the band edge the focus goes to the other
// arrow, and the Spaces that follow walk the window back across the band; only the arrows'
// commands leave, and the band stays. (Passed on in tab order, the focus would land on "10M",
// and the next Space would retune to 10 m.)
TEST(ArrowKeys, SpaceAgainAndAgainOnAnArrowStaysWithTheArrowsAndTheBand) {
    test::XInput input;
    ASSERT_TRUE(input.Usable()) << "no X display with XTest";
    struct Case {
        ControlId arrow;
        std::vector<std::int32_t> centres;  // after each Space
    };
    const Case cases[] = {
        {Up, {14275000, 14225000, 14175000, 14125000, 14075000, 14125000, 14175000}},
        {Down, {14175000, 14125000, 14075000, 14125000, 14175000, 14225000, 14275000, 14225000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Spec(c.arrow).name);
        ShownPanel shown;
        shown.panel.Control(c.arrow)->setFocus();
        for (std::size_t i = 0; i < c.centres.size(); ++i) {
            input.Type(test::XInput::Key::Space);
            EXPECT_EQ(shown.transport.Take(), test::TuneSet(c.centres[i], 150000, 3)) << i;
        }
        QWidget* focus = shown.panel.focusWidget();
        EXPECT_TRUE(focus == shown.panel.Control(Up) || focus == shown.panel.Control(Down));
    }
}

}  // namespace
}  // namespace vorlane
