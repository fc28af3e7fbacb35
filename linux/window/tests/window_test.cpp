// SPDX-License-Identifier: GPL-3.0-or-later
// The real Qt window, on Qt's offscreen platform: built from the layout table, wired to the
// form, with a recording transport in place of the bus.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "linux/window/late_window.h"
#include "linux/window/one_line_label.h"
#include "linux/window/panel_window.h"
#include "tests/support/support.h"

namespace vorlane {
namespace {

using test::Commands;
using test::Gain;
using test::TuneSet;

// A panel window over a settings file in a fresh folder, opened and shown as main does it.
class Window {
  public:
    // The settings text goes to disk after settings_file_ was constructed with the path, but
    // before form_.Open runs, so start-up finds it. Without `ini` nothing is written and the panel
    // opens on its defaults. Pass open=false when a test must prepare something first, such as a
    // timer that dismisses a modal report; it then calls Open itself.
    explicit Window(std::optional<std::string> ini = std::nullopt, bool open = true)
        : form_(panel, transport, settings_file_) {
        if (ini) dir.Write(kSettingsFileName, *ini);
        // The panel needs its form before Open: from then on clicks and keys can arrive and are to
        // reach the form's handlers.
        panel.Attach(form_);
        if (open) Open();
    }

    // If start-up ends the form, as an overflow in the settings does, this returns early and the
    // window is not shown. Otherwise the position is corrected before show, so the window first
    // appears where it will stay.
    void Open() {
        form_.Open();
        if (form_.Ended()) return;
        panel.KeepTitleBarOnScreen();
        panel.show();
        // Focus depends on activation: QApplication::focusWidget() is null while no window of the
        // program is active, and the Key helper and several tests use it without a check. The wait
        // lets the activation take effect before the test goes on.
        QApplication::setActiveWindow(&panel);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
    }

    // Looks the control up in two ways, by id and by its name in the layout table, and expects the
    // same widget from both. That also pins the object names, which findChild lookups elsewhere
    // depend on. The name is passed with its length, so it need not end in a null character. A
    // control of another class than Widget gives null and a failed expectation, which does not
    // stop the test.
    template <typename Widget = QWidget>
    Widget* Find(ControlId id) {
        auto* widget = qobject_cast<Widget*>(panel.Control(id));
        EXPECT_NE(widget, nullptr) << Spec(id).name;
        EXPECT_EQ(panel.findChild<Widget*>(QString::fromLatin1(
                      Spec(id).name.data(), static_cast<qsizetype>(Spec(id).name.size()))),
                  widget);
        return widget;
    }

    // What a user does: a mouse click in the middle of the control.
    void Click(ControlId id) { QTest::mouseClick(panel.Control(id), Qt::LeftButton); }
    // Goes through Find, so asking whether an option is chosen also checks its class and its
    // object name.
    bool Chosen(ControlId id) { return Find<QAbstractButton>(id)->isChecked(); }
    std::optional<std::string> Ini() const { return dir.Read(kSettingsFileName); }
    const VorlaneForm& Form() const { return form_; }

    // The order of the members matters. The settings file takes its path from dir, and the form is
    // built on panel, transport and settings_file_, so dir comes first and form_ last. Destruction
    // runs the other way, and the form goes while what it was built on still exists.
    test::TempDir dir;
    test::RecordingTransport transport;
    PanelWindow panel;

  private:
    FileProfile settings_file_{dir.File(kSettingsFileName).string()};
    VorlaneForm form_;
};

// A twip is 1/1440 inch, so at 96 DPI 15 twips make one pixel: 600 twips become 40 pixels. Tests
// give positions in twips and convert them here with the window's own DPI rather than a fixed 15.
int Px(int twips, const Window& window) { return TwipsToPixels(twips, window.panel.Dpi()); }

TEST(WindowTest, IsBuiltFromTheLayoutTable) {
    Window window;
    EXPECT_EQ(window.panel.objectName(), "Vorlane");
    EXPECT_EQ(window.panel.windowTitle(), "Vorlanes");
    const QSize client(Px(kWindow.client_width_twips, window),
                       Px(kWindow.client_height_twips, window));
    // Size, minimum and maximum all equal the client size of the layout table, which is what keeps
    // a user from resizing the window.
    EXPECT_EQ(window.panel.size(), client);
    EXPECT_EQ(window.panel.minimumSize(), client);
    EXPECT_EQ(window.panel.maximumSize(), client);
    const QList<QSize> icon_sizes = window.panel.windowIcon().availableSizes();
    EXPECT_TRUE(icon_sizes.contains(QSize(32, 32)) && icon_sizes.contains(QSize(16, 16)));

    for (const ControlSpec& spec : kControls) {
        SCOPED_TRACE(std::string(spec.name));
        QWidget* control = window.panel.Control(spec.id);
        const char* expected_class = nullptr;
        QString caption;
        switch (spec.kind) {
            case ControlKind::CommandButton:
                expected_class = "QPushButton";
                caption = qobject_cast<QAbstractButton*>(control)->text();
                break;
            case ControlKind::OptionButton:
                expected_class = "QRadioButton";
                caption = qobject_cast<QAbstractButton*>(control)->text();
                break;
            case ControlKind::Frame:
                expected_class = "QGroupBox";
                caption = qobject_cast<QGroupBox*>(control)->title();
                break;
            case ControlKind::Label:
                expected_class = "QLabel";
                caption = qobject_cast<QLabel*>(control)->text();
                break;
        }
        // className() names the nearest class that has Q_OBJECT. The call sign's label is a
        // OneLineLabel and still has to report "QLabel" here, so adding Q_OBJECT to that class
        // would fail this check. It is also why other tests reach it with dynamic_cast and not
        // qobject_cast.
        EXPECT_STREQ(control->metaObject()->className(), expected_class);
        // Label1 is left out because start-up replaces its caption with the call sign.
        if (spec.id != ControlId::Label1) {
            EXPECT_EQ(caption.toStdString(), spec.caption);
        }
        // A control without a container sits directly in the window. For the others, the position
        // in the table is relative to the container, which matches QWidget::geometry() being
        // relative to the parent.
        QWidget* container = spec.container ? window.panel.Control(*spec.container) : &window.panel;
        EXPECT_EQ(control->parentWidget(), container);
        EXPECT_EQ(control->geometry(),
                  QRect(Px(spec.left_twips, window), Px(spec.top_twips, window),
                        Px(spec.width_twips, window), Px(spec.height_twips, window)));
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(control->isEnabled());
    }
    // An option's place is measured from its frame's outer corner.
    EXPECT_EQ(window.Find(ControlId::ModeCW)->mapTo(&window.panel, QPoint(0, 0)),
              QPoint(Px(600, window), Px(5280, window)));
    // At 96 DPI this is (32, 544) in pixels: the option's own offset plus that of its frame. The
    // loop above compares the two offsets separately, while this pins their sum as a plain number.
    EXPECT_EQ(window.Find(ControlId::RFGainMin20)->mapTo(&window.panel, QPoint(0, 0)),
              QPoint(Px(480, window), Px(8160, window)));

    EXPECT_EQ(window.Find(ControlId::Down)->accessibleName(), "Frequency window down");
    EXPECT_EQ(window.Find(ControlId::Up)->accessibleName(), "Frequency window up");
}

TEST(WindowTest, OpensWithSsbAndPlus0ChosenAndTheFocusOn20M) {
    Window window;
    for (const ControlSpec& spec : kControls) {
        if (spec.kind != ControlKind::OptionButton) continue;
        const bool initially = spec.id == ControlId::ModeSSB || spec.id == ControlId::RFGainPlus0;
        EXPECT_EQ(window.Chosen(spec.id), initially) << spec.name;
    }
    // The focus is asked of the application, not of the panel, so this also needs the window to be
    // active, which Window::Open has waited for.
    EXPECT_EQ(QApplication::focusWidget(), window.panel.Control(ControlId::Meter20));
    EXPECT_EQ(window.Find<QLabel>(ControlId::Label1)->text(), "QZ9X");
    // At start the tuning set goes out first and the gain after it. A band button sends them the
    // other way round, gain first, as the 40M test expects. The recorded commands are compared in
    // order, so swapping either would fail.
    EXPECT_EQ(window.transport.Take(), TuneSet(14225000, 150000, 3) + Gain(1));
}

// An arrow that hides at the band edge while another window is active (a script pressed it)
// hands the window's focus to the other arrow, which has it when the window is active again.
TEST(WindowTest, AnArrowHiddenWhileTheWindowIsInactiveHandsItsFocusOn) {
    Window window;
    window.panel.Control(ControlId::Up)->setFocus();
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    // Up moves the centre from 14225000 by 50000 to 14275000. With half of the 150000 span on top,
    // the window's upper edge comes to 14350000, the end of the 20 m band, so the arrow has
    // nowhere further to go and hides while it holds the focus.
    ASSERT_TRUE(window.panel.Press(ControlId::Up));
    EXPECT_TRUE(window.panel.Control(ControlId::Up)->isHidden());
    // The panel's own focusWidget() is the child that will get the focus when the window becomes
    // active. QApplication::focusWidget() would not do here, because the other window is the
    // active one.
    EXPECT_EQ(window.panel.focusWidget(), window.panel.Control(ControlId::Down));
    QApplication::setActiveWindow(&window.panel);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window.panel));
    EXPECT_EQ(QApplication::focusWidget(), window.panel.Control(ControlId::Down));
}

// Tab walks the controls by tab index, entering each group of options at its chosen one.
TEST(WindowTest, TabMovesTheFocusByTabIndex) {
    Window window;
    // Moves the gain choice off its default, so the walk has to stop at the option chosen now and
    // not at the one chosen at start.
    window.Click(ControlId::RFGainMin10);
    std::vector<ControlId> expected;
    for (ControlId id : TabOrder()) {
        const ControlKind kind = Spec(id).kind;
        // Frames and labels take no part in the walk, and of the options only the chosen one
        // counts, because Tab enters an exclusive group at its checked button.
        if (kind == ControlKind::CommandButton ||
            (kind == ControlKind::OptionButton && window.Chosen(id))) {
            expected.push_back(id);
        }
    }
    // The click above may have left the focus anywhere. Clearing it first makes the next line a
    // real change of focus, so the walk begins at a known control.
    QApplication::focusWidget()->clearFocus();
    window.Find(kInitialFocus)->setFocus(Qt::TabFocusReason);
    std::vector<ControlId> visited;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Turns the focused widget back into its id. If Tab lands on a widget that is not in the
        // table, nothing is added, and the lists then differ in length.
        for (const ControlSpec& spec : kControls) {
            if (QApplication::focusWidget() == window.panel.Control(spec.id))
                visited.push_back(spec.id);
        }
        // One Tab is sent for each expected stop, including after the last one, so the loop ends
        // with the focus back at the start.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(visited, expected);
    EXPECT_EQ(QApplication::focusWidget(),
              window.panel.Control(ControlId::Meter20));  // round again
}

// Inside a group the arrow keys move the choice, and the newly chosen option's handler runs,
// as a click on it would.
TEST(WindowTest, ArrowKeysMoveTheChoiceInsideAGroup) {
    Window window;
    window.Find(ControlId::ModeSSB)->setFocus(Qt::TabFocusReason);
    // Take returns the commands posted since the last Take and empties the record. Dropping the
    // start's commands here leaves just those of the key press for the check below.
    window.transport.Take();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), window.panel.Control(ControlId::ModeRTTY));
    EXPECT_TRUE(window.Chosen(ControlId::ModeRTTY));
    EXPECT_FALSE(window.Chosen(ControlId::ModeSSB));
    EXPECT_EQ(window.transport.Take().size(), 4u);  // the RTTY preset's tuning set
    EXPECT_TRUE(window.Chosen(ControlId::RFGainPlus0));
}

TEST(WindowTest, EachGainButtonSendsItsOneCommandAndLeavesEverythingElse) {
    Window window;
    // CW is not the mode chosen at start, so a gain handler that put the mode back to its default
    // would be noticed.
    window.Click(ControlId::ModeCW);
    window.transport.Take();
    for (const GainButton& gain : kGainButtons) {
        SCOPED_TRACE(std::string(Spec(gain.id).name));
        // This is a copy, taken before the click, so the centre frequency from before can still be
        // compared afterwards.
        const TuningState before = window.Form().State();
        window.Click(gain.id);
        EXPECT_EQ(window.transport.Take(), Gain(gain.gain_code));
        EXPECT_TRUE(window.Chosen(gain.id));
        for (const GainButton& other : kGainButtons) {
            if (other.id != gain.id) {
                EXPECT_FALSE(window.Chosen(other.id));
            }
        }
        EXPECT_TRUE(window.Chosen(ControlId::ModeCW));
        EXPECT_EQ(window.Form().State().CenterHz, before.CenterHz);
        EXPECT_TRUE(window.Find(ControlId::Up)->isVisible());
        EXPECT_TRUE(window.Find(ControlId::Down)->isVisible());
    }
}

// A click on "40M" with SSB chosen, then on ">".
TEST(WindowTest, The40MClickAndTheNextStepUp) {
    Window window;
    window.transport.Take();
    window.Click(ControlId::Meter40);
    // The band's gain comes before its tuning set. Half the span is 75000, so the window covers
    // 7125000 to 7275000. Both ends lie inside 7000000 to 7300000, which is why both arrows stay
    // visible.
    EXPECT_EQ(window.transport.Take(), Gain(1) + TuneSet(7200000, 150000, 4));
    const TuningState& state = window.Form().State();
    EXPECT_EQ(state.BandMeters, 40);
    EXPECT_EQ(state.BandHighHz, 7300000);
    EXPECT_EQ(state.BandLowHz, 7000000);
    EXPECT_EQ(state.CenterHz, 7200000);
    EXPECT_TRUE(window.Find(ControlId::Up)->isVisible());
    EXPECT_TRUE(window.Find(ControlId::Down)->isVisible());
    EXPECT_TRUE(window.Chosen(ControlId::RFGainPlus0));

    window.Click(ControlId::Up);
    // A full step of 50000 would give a centre of 7250000 and an upper edge of 7325000, beyond the
    // band's 7300000. The expected centre is 7225000, whose upper edge is exactly 7300000.
    // Reaching the edge is enough to hide the up arrow.
    EXPECT_EQ(window.transport.Take(), TuneSet(7225000, 150000, 3));
    EXPECT_FALSE(window.Find(ControlId::Up)->isVisible());
    EXPECT_TRUE(window.Find(ControlId::Down)->isVisible());
}

// Keys go to whichever control has the focus, as a user's would.
void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Needs a focused widget, so the panel must be active when this is called. The key enters at
    // the focused control and from there can trigger a shortcut of the window, which is the route
    // a real key takes.
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
}

// What a panel shows and holds, to compare a press by key with a click.
struct Seen {
    TuningState state;
    std::vector<bool> chosen;
    bool up;
    bool down;
    bool operator==(const Seen&) const = default;
};
Seen SeenIn(Window& window) {
    // The arrows are read with isHidden(), which tells whether the widget itself was hidden.
    // isVisible() would also depend on whether its window is showing, which is not what is
    // compared.
    Seen seen{window.Form().State(),
              {},
              !window.panel.Control(ControlId::Up)->isHidden(),
              !window.panel.Control(ControlId::Down)->isHidden()};
    // The options are added in table order, so the same place in two vectors stands for the same
    // control and the vectors of two panels can be compared directly.
    for (const ControlSpec& spec : kControls) {
        if (spec.kind == ControlKind::OptionButton) seen.chosen.push_back(window.Chosen(spec.id));
    }
    return seen;
}

// From a fresh start: 20 m, SSB and "+0 dB" chosen, a span of 150 kHz and a step of 50 kHz.
TEST(WindowTest, EachShortcutSendsWhatItsClickSends) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        Commands sent;
        std::optional<ControlId> chosen;
    };
    // The keys for SSB and "+0 dB" must send their commands although both are already chosen at
    // start: choosing an option again still runs its handler. Page Up and Page Down move the
    // centre by 50000 from 14225000. An empty command list means the key must send nothing.
    const Case cases[] = {
        {Qt::Key_7, Qt::NoModifier, Gain(1) + TuneSet(7200000, 150000, 4), std::nullopt},
        {Qt::Key_7, Qt::KeypadModifier, Gain(1) + TuneSet(7200000, 150000, 4), std::nullopt},
        {Qt::Key_1, Qt::NoModifier, Gain(0) + TuneSet(29000000, 150000, 3), std::nullopt},
        {Qt::Key_9, Qt::NoModifier, Gain(1) + TuneSet(3800000, 150000, 4), std::nullopt},
        {Qt::Key_C, Qt::NoModifier, TuneSet(14075000, 150000, 5), ControlId::ModeCW},
        {Qt::Key_R, Qt::NoModifier, TuneSet(14090000, 20000, 5), ControlId::ModeRTTY},
        {Qt::Key_S, Qt::NoModifier, TuneSet(14225000, 150000, 3), ControlId::ModeSSB},
        {Qt::Key_PageUp, Qt::NoModifier, TuneSet(14275000, 150000, 3), std::nullopt},
        {Qt::Key_PageDown, Qt::NoModifier, TuneSet(14175000, 150000, 3), std::nullopt},
        {Qt::Key_F5, Qt::NoModifier, Gain(0), ControlId::RFGainPlus10},
        {Qt::Key_F6, Qt::NoModifier, Gain(1), ControlId::RFGainPlus0},
        {Qt::Key_F7, Qt::NoModifier, Gain(2), ControlId::RFGainMin10},
        {Qt::Key_F8, Qt::NoModifier, Gain(3), ControlId::RFGainMin20},
        // Keys that are no shortcut.
        {Qt::Key_C, Qt::ShiftModifier, {}, std::nullopt},
        {Qt::Key_7, Qt::ControlModifier, {}, std::nullopt},
        {Qt::Key_0, Qt::NoModifier, {}, std::nullopt},
        {Qt::Key_F9, Qt::NoModifier, {}, std::nullopt},
    };
    // The focus on a band button, on an arrow, and on a chosen option.
    for (ControlId focus : {ControlId::Meter20, ControlId::Up, ControlId::RFGainPlus0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(QKeySequence(QKeyCombination(c.modifiers, static_cast<Qt::Key>(c.key)))
                             .toString()
                             .toStdString() +
                         " with the focus on " + std::string(Spec(focus).name));
            // A new window for each key and each focus, so all the expected numbers count from the
            // same start and no case depends on the one before it.
            Window window;
            window.Find(focus)->setFocus(Qt::TabFocusReason);
            window.transport.Take();
            Key(c.key, c.modifiers);
            EXPECT_EQ(window.transport.Take(), c.sent);
            if (!window.panel.Control(focus)->isHidden()) {  // ">" hides itself at the band edge
                EXPECT_EQ(QApplication::focusWidget(), window.panel.Control(focus));
            }
            // A case without a `chosen` value checks just the commands and the focus; it does not
            // check that the options stayed as they were.
            if (c.chosen) {
                EXPECT_TRUE(window.Chosen(*c.chosen));
            }
        }
    }
}

// Every shortcut against a click on its control, from two states of the panel.
TEST(WindowTest, AShortcutDoesExactlyWhatAClickDoes) {
    const std::vector<ControlId> before[] = {{}, {ControlId::Meter40, ControlId::ModeRTTY}};
    for (const auto& clicks : before) {
        for (const ControlHelp& help : kControlHelp) {
            SCOPED_TRACE(std::string(Spec(help.id).name) + " after " +
                         std::to_string(clicks.size()) + " clicks");
            // Two separate panels, each with its own settings folder and transport, go through the
            // same clicks. One then gets the key and the other the mouse click.
            Window by_key;
            Window by_click;
            for (ControlId id : clicks) {
                by_key.Click(id);
                by_click.Click(id);
            }
            by_key.transport.Take();
            by_click.transport.Take();
            // The key goes to the window that has the focus.
            QApplication::setActiveWindow(&by_key.panel);
            // The panel made second was activated last, so the first has to be made active again
            // or the key would go to the wrong window. The click needs no such step, because QTest
            // delivers it straight to the widget.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&by_key.panel));
            // The shortcut is found by its object name, the control's name followed by "Shortcut".
            // Renaming either object breaks this lookup.
            const auto* shortcut = by_key.panel.findChild<QShortcut*>(
                QString::fromLatin1(Spec(help.id).name.data(),
                                    static_cast<qsizetype>(Spec(help.id).name.size())) +
                QStringLiteral("Shortcut"));
            ASSERT_NE(shortcut, nullptr);
            // With exactly one key sequence, shortcut->key() below stands for the whole shortcut.
            // A second sequence would go untested.
            ASSERT_EQ(shortcut->keys().size(), 1);
            QTest::keySequence(QApplication::focusWidget(), shortcut->key());
            by_click.Click(help.id);
            EXPECT_EQ(by_key.transport.Take(), by_click.transport.Take());
            EXPECT_TRUE(SeenIn(by_key) == SeenIn(by_click));
        }
    }
}

// On 12 m both edges of the window lie beyond the band's: both arrows hide, and their keys
// then do nothing, as a click on a hidden button cannot happen.
TEST(WindowTest, AHiddenArrowsShortcutDoesNothing) {
    Window window;
    Key(Qt::Key_2);
    ASSERT_TRUE(window.Find(ControlId::Up)->isHidden());
    ASSERT_TRUE(window.Find(ControlId::Down)->isHidden());
    window.transport.Take();
    // A copy, to be compared after the keys, so a change of any field that TuningState's equality
    // covers is caught even when nothing is posted.
    const TuningState state = window.Form().State();
    Key(Qt::Key_PageUp);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(window.transport.Take(), Commands{});
    EXPECT_EQ(window.Form().State(), state);
    // Not even by a click sent straight to the hidden button, which no mouse can make.
    QTest::mouseClick(window.panel.Control(ControlId::Up), Qt::LeftButton);
    EXPECT_EQ(window.transport.Take(), Commands{});
    // Press returns false and posts nothing for a hidden button, and also for a label or a frame.
    // A caller can tell from the result that nothing was pressed.
    EXPECT_FALSE(window.panel.Press(ControlId::Up));
    EXPECT_FALSE(window.panel.Press(ControlId::Label1));
    EXPECT_FALSE(window.panel.Press(ControlId::ModeFrame));
    EXPECT_EQ(window.transport.Take(), Commands{});
}

TEST(WindowTest, EveryButtonAndOptionTellsWhatItDoesAndItsKey) {
    Window window;
    for (const ControlSpec& spec : kControls) {
        SCOPED_TRACE(std::string(spec.name));
        QWidget* control = window.panel.Control(spec.id);
        const ControlHelp* help = HelpFor(spec.id);
        // A control without an entry in the help table must have an empty tooltip, so a tooltip
        // set elsewhere would fail here.
        if (help == nullptr) {
            EXPECT_TRUE(control->toolTip().isEmpty());
            continue;
        }
        const QString tooltip = QString::fromStdString(Tooltip(*help));
        EXPECT_EQ(control->toolTip(), tooltip);
        EXPECT_EQ(control->accessibleDescription(), tooltip);
    }
    // The loop compares the controls with what Tooltip itself returns, so a mistake in Tooltip
    // would pass it. This literal pins the real wording: 13 characters for "40 metre band" and 4
    // for " (7)" make the 17 taken.
    EXPECT_EQ(window.Find(ControlId::Meter40)->toolTip().left(17), "40 metre band (7)");
    EXPECT_EQ(window.Find(ControlId::Up)->accessibleName(), "Frequency window up");
    EXPECT_EQ(window.Find(ControlId::Down)->accessibleName(), "Frequency window down");
}

// What a screen reader reads of the panel's buttons and options, beside plain Qt buttons made
// the same way: the same role, name, states and actions. The panel's own actions press through
// the panel, and nothing else about the controls differs.
TEST(WindowTest, AssistiveToolsReadTheControlsAsPlainQtButtons) {
    Window window;
    QWidget plain;
    auto* push = new QPushButton(QStringLiteral("40M"), &plain);
    auto* frame = new QGroupBox(QStringLiteral("RF Gain"), &plain);
    auto* option = new QRadioButton(QStringLiteral("-10 dB"), frame);
    auto* chosen = new QRadioButton(QStringLiteral("+0 dB"), frame);
    chosen->setChecked(true);
    const std::pair<QWidget*, ControlId> pairs[] = {{push, ControlId::Meter40},
                                                    {option, ControlId::RFGainMin10},
                                                    {chosen, ControlId::RFGainPlus0}};
    // Compares five states and leaves out the rest. The plain widgets are never shown, so a state
    // such as invisible would differ from the panel's for a reason that has nothing to do with the
    // buttons. The interface belongs to Qt's own cache and is not deleted here.
    const auto seen = [](QWidget* widget) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        const QAccessible::State state = face->state();
        return std::tuple{face->role(), face->text(QAccessible::Name).toStdString(),
                          std::vector<quint64>{state.checkable, state.checked, state.focusable,
                                               state.pressed, state.disabled},
                          face->actionInterface()->actionNames()};
    };
    for (const auto& [plain_widget, id] : pairs) {
        SCOPED_TRACE(Spec(id).name);
        EXPECT_EQ(seen(window.panel.Control(id)), seen(plain_widget));
    }
}

TEST(WindowTest, ChoosingFromCodeRunsNoHandlerAndCanClearAChoice) {
    Window window;
    window.transport.Take();
    window.panel.SetChosen(ControlId::ModeCW, true);
    EXPECT_TRUE(window.Chosen(ControlId::ModeCW));
    EXPECT_FALSE(window.Chosen(ControlId::ModeSSB));
    // Qt ignores a plain setChecked(false) on the checked button of an exclusive group. A
    // SetChosen that did no more than that would leave CW chosen, and the next line would fail.
    window.panel.SetChosen(ControlId::ModeCW, false);
    EXPECT_FALSE(window.Chosen(ControlId::ModeCW));
    EXPECT_TRUE(window.Chosen(ControlId::RFGainPlus0));
    EXPECT_EQ(window.transport.Take(), Commands{});

    // The 30 m band button makes CW the choice the same way: its own commands, no CW click.
    window.panel.SetChosen(ControlId::ModeSSB, true);
    window.Click(ControlId::Meter30);
    EXPECT_TRUE(window.Chosen(ControlId::ModeCW));
    EXPECT_FALSE(window.Chosen(ControlId::ModeSSB));
    EXPECT_FALSE(window.Chosen(ControlId::ModeRTTY));
    // One gain command and the four of a tuning set. Had choosing CW run its handler too, a second
    // tuning set would make it nine.
    EXPECT_EQ(window.transport.Take().size(), 5u);  // the gain and one tuning set, nothing more
}

TEST(WindowTest, ChoosingInOneGroupLeavesTheOther) {
    Window window;
    window.Click(ControlId::RFGainMin20);
    window.Click(ControlId::ModeRTTY);
    EXPECT_TRUE(window.Chosen(ControlId::RFGainMin20));
    EXPECT_FALSE(window.Chosen(ControlId::RFGainPlus0));
    EXPECT_TRUE(window.Chosen(ControlId::ModeRTTY));
    EXPECT_FALSE(window.Chosen(ControlId::ModeSSB));
    window.Click(ControlId::Meter40);
    // The 40 m button sends gain code 1, the code that belongs to "+0 dB", yet "-20 dB" with its
    // code 3 stays chosen. The gain options show what the user chose, not what was sent last.
    EXPECT_TRUE(window.Chosen(ControlId::RFGainMin20));  // though the code sent last is 1
}

TEST(WindowTest, LabelsAndFramesDoNothing) {
    Window window;
    window.transport.Take();
    for (ControlId id :
         {ControlId::Label1, ControlId::Version, ControlId::ModeFrame, ControlId::RFGain}) {
        QTest::mouseClick(window.panel.Control(id), Qt::LeftButton, {}, QPoint(4, 4));
    }
    EXPECT_EQ(window.transport.Take(), Commands{});
    EXPECT_TRUE(window.Chosen(ControlId::ModeSSB));
}

// What makes a mouse gesture a click: the left button pressed and released inside the same
// enabled, visible control. A click runs its handler once; anything else runs nothing.
TEST(WindowTest, OnlyAPressAndReleaseInsideTheSameButtonClicks) {
    using Gesture = void (*)(Window&, QWidget*);
    struct Case {
        const char* name;
        ControlId id;
        Gesture gesture;
        Commands sent;
    };
    const Commands forty = Gain(1) + TuneSet(7200000, 150000, 4);
    const QPoint outside(-4, -4);
    // The gestures are plain function pointers, so their lambdas cannot capture anything; they can
    // use this one because it is static. The point lies 6 pixels past the last pixel both ways:
    // for a control of 41 by 25 that is (46, 30).
    static const auto away = [](QWidget* control) {
        return control->rect().bottomRight() + QPoint(6, 6);
    };
    const Case cases[] = {
        {"left click", ControlId::Meter40,
         [](Window&, QWidget* c) { QTest::mouseClick(c, Qt::LeftButton); }, forty},
        {"released outside",
         ControlId::Meter40,
         [](Window&, QWidget* c) {
             // The move comes before the release, as with a real mouse. The button leaves its
             // pressed look when the pointer goes out, and the release outside must then count for
             // nothing.
             QTest::mousePress(c, Qt::LeftButton);
             QTest::mouseMove(c, away(c));
             QTest::mouseRelease(c, Qt::LeftButton, {}, away(c));
         },
         {}},
        {"dragged out and back in", ControlId::Meter40,
         [](Window&, QWidget* c) {
             QTest::mousePress(c, Qt::LeftButton);
             QTest::mouseMove(c, away(c));
             QTest::mouseMove(c, c->rect().center());
             QTest::mouseRelease(c, Qt::LeftButton);
         },
         forty},
        {"right button",
         ControlId::Meter40,
         [](Window&, QWidget* c) { QTest::mouseClick(c, Qt::RightButton); },
         {}},
        {"middle button",
         ControlId::Meter40,
         [](Window&, QWidget* c) { QTest::mouseClick(c, Qt::MiddleButton); },
         {}},
        {"disabled",
         ControlId::Meter40,
         [](Window&, QWidget* c) {
             // Disabled after the window has opened, so the test covers a control that changes
             // state while the panel is in use. Qt does not let a disabled button handle the
             // mouse.
             c->setEnabled(false);
             QTest::mouseClick(c, Qt::LeftButton);
         },
         {}},
        {"where a hidden arrow stands",
         ControlId::Up,
         [](Window& w, QWidget* c) {
             // The click is sent to the native window at the arrow's place, so Qt itself looks for
             // the widget under the pointer and passes over the hidden one. A click sent to the
             // widget directly would skip that search.
             w.panel.SetVisible(ControlId::Up, false);
             QTest::mouseClick(w.panel.windowHandle(), Qt::LeftButton, {},
                               c->mapTo(&w.panel, c->rect().center()));
         },
         {}},
        {"space", ControlId::Meter40,
         [](Window&, QWidget* c) {
             c->setFocus();
             QTest::keyClick(c, Qt::Key_Space);
         },
         forty},
        {"option, left click", ControlId::RFGainMin10,
         [](Window&, QWidget* c) { QTest::mouseClick(c, Qt::LeftButton); }, Gain(2)},
        {"option, released outside",
         ControlId::RFGainMin10,
         [](Window&, QWidget* c) {
             QTest::mousePress(c, Qt::LeftButton);
             QTest::mouseMove(c, away(c));
             QTest::mouseRelease(c, Qt::LeftButton, {}, away(c));
         },
         {}},
        {"option, right button",
         ControlId::RFGainMin10,
         [](Window&, QWidget* c) { QTest::mouseClick(c, Qt::RightButton); },
         {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Window window;
        window.transport.Take();
        QWidget* control = window.panel.Control(test.id);
        int clicked = 0;
        // Counts Qt's own clicked signal apart from the posted commands. This tells a click whose
        // handler sent nothing from a gesture that was no click at all.
        QObject::connect(static_cast<QAbstractButton*>(control), &QAbstractButton::clicked,
                         [&clicked] { ++clicked; });
        test.gesture(window, control);
        // A second post or a late click left in the event queue would arrive during this wait and
        // upset the counts below.
        QTest::qWait(10);  // whatever the event loop still had to do
        EXPECT_EQ(window.transport.Take(), test.sent);
        // In these cases a click always sends something, so an empty list also means that no click
        // is expected. A case whose click sends nothing would need its own field.
        EXPECT_EQ(clicked, test.sent.empty() ? 0 : 1);
        // Whatever the gesture, the button must not stay pressed once the mouse or key is
        // released.
        EXPECT_FALSE(static_cast<QAbstractButton*>(control)->isDown());
        if (test.id == ControlId::RFGainMin10) {
            EXPECT_EQ(window.Chosen(ControlId::RFGainMin10), !test.sent.empty());
            EXPECT_EQ(window.Chosen(ControlId::RFGainPlus0), test.sent.empty());
        }
    }
}

// The order of what a mouse click does on the panel: each post, with whether the clicked
// option is chosen at that moment, and each paint of the clicked control.
class ClickOrder final : public QObject, public Transport {
  public:
    // The object hands itself to the form as its transport, so Post already runs during Open,
    // inside this constructor. Post reads clicked_, which is therefore declared before form_. The
    // log then holds the start's posts, and users of the class clear it before the gesture they
    // measure.
    explicit ClickOrder(ControlId clicked)
        : clicked_(clicked), form_(panel, *this, settings_file_) {
        panel.Attach(form_);
        form_.Open();
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
        panel.Control(clicked)->installEventFilter(this);
    }

    // The values are ignored because just the order counts. The choice is read at the moment of
    // the post, which shows whether the option was already checked when its handler ran.
    void Post(std::int32_t, std::int32_t) override {
        const bool option = Spec(clicked_).kind == ControlKind::OptionButton;
        log.push_back(option && panel.IsChosen(clicked_) ? "post, chosen" : "post");
    }
    // Returning false lets the event go on to the control, so watching changes nothing. The entry
    // is written before the control paints, since a filter sees the event first.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) log.push_back("paint");
        return false;
    }

    std::vector<std::string> log;
    PanelWindow panel;

  private:
    test::TempDir dir_;
    FileProfile settings_file_{dir_.File(kSettingsFileName).string()};
    ControlId clicked_;
    VorlaneForm form_;
};

// The commands leave on the release of the mouse or of Space, before the released button is
// painted; an option is chosen before its handler runs.
TEST(WindowTest, AClickPostsBeforeTheButtonRepaints) {
    struct Case {
        ControlId id;
        bool by_space;
        std::vector<std::string> first;  // what comes first from the release on
    };
    // Five posts: the gain and the four commands of the tuning set. The mode option below sends
    // just the four, and the gain option a single one.
    const std::vector<std::string> forty = {"post", "post", "post", "post", "post", "paint"};
    const Case cases[] = {
        {ControlId::Meter40, false, forty},
        {ControlId::Meter40, true, forty},
        {ControlId::RFGainMin10, false, {"post, chosen", "paint"}},
        {ControlId::ModeCW,
         false,
         {"post, chosen", "post, chosen", "post, chosen", "post, chosen", "paint"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(Spec(test.id).name) + (test.by_space ? " by Space" : ""));
        ClickOrder order(test.id);
        QWidget* control = order.panel.Control(test.id);
        if (test.by_space) {
            control->setFocus();
            QTest::keyPress(control, Qt::Key_Space);
        } else {
            QTest::mousePress(control, Qt::LeftButton);
        }
        // Pressing causes a paint of its own. The wait lets that paint happen before the log is
        // cleared, so the first "paint" recorded afterwards belongs to the release.
        QTest::qWait(10);
        order.log.clear();
        if (test.by_space) {
            QTest::keyRelease(control, Qt::Key_Space);
        } else {
            QTest::mouseRelease(control, Qt::LeftButton);
        }
        // The repaint comes later, from the event loop, so the test waits for it to appear. A post
        // that was put off to the event loop could then show up after the paint and fail the
        // comparison.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return std::find(order.log.begin(), order.log.end(), "paint") != order.log.end();
        }));
        // Stops the test if the log is too short, because the copy below would otherwise run past
        // its end. Just the beginning is compared, so further paints do no harm.
        ASSERT_GE(order.log.size(), test.first.size());
        EXPECT_EQ(std::vector<std::string>(
                      order.log.begin(),
                      order.log.begin() + static_cast<std::ptrdiff_t>(test.first.size())),
                  test.first);
    }
}

TEST(WindowTest, TheCallSignIsPlainText) {
    Window window("[User]\nCallSign=<b>&amp;\n");
    auto* label = window.Find<QLabel>(ControlId::Label1);
    // QLabel guesses the format by default and would take "<b>" for markup. With plain text the
    // tag and the entity appear exactly as they stand in the settings.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "<b>&amp;");
}

// Every caption is shown whole: its text fits the room that the style leaves for it.
TEST(WindowTest, EveryCaptionFitsItsControl) {
    Window window;
    // CTest runs this at 96 DPI at 1x, 1.5x and 2x scaling.
    EXPECT_EQ(window.panel.Dpi(), 96);
    // Without the variable the scale is 1. The DPI stays 96 whatever the scale, so the layout in
    // logical pixels is the same and the factor shows up just in devicePixelRatio().
    const double scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                             ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                             : 1;
    EXPECT_EQ(window.panel.devicePixelRatio(), scale);
    QStyle* style = window.panel.style();
    for (const ControlSpec& spec : kControls) {
        SCOPED_TRACE(std::string(spec.name));
        QWidget* control = window.panel.Control(spec.id);
        const QFontMetrics metrics = control->fontMetrics();
        const QString caption =
            QString::fromUtf8(spec.caption.data(), static_cast<qsizetype>(spec.caption.size()));
        QRect room;
        switch (spec.kind) {
            case ControlKind::CommandButton:
            case ControlKind::OptionButton: {
                QStyleOptionButton option;
                option.initFrom(control);
                option.text = caption;
                // Asks the style for the part of the control left for the text, without the
                // button's border or the option's round mark. The result depends on the style in
                // use, so a change of style can make a caption too wide.
                room = style->subElementRect(spec.kind == ControlKind::CommandButton
                                                 ? QStyle::SE_PushButtonContents
                                                 : QStyle::SE_RadioButtonContents,
                                             &option, control);
                break;
            }
            case ControlKind::Frame: {
                QStyleOptionGroupBox option;
                option.initFrom(control);
                option.text = caption;
                option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
                option.textAlignment = Qt::AlignLeft;
                const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option,
                                                          QStyle::SC_GroupBoxLabel, control);
                // The title's rectangle is worked out from the text, so its width grows with the
                // caption. Being inside the frame is therefore the check that really limits the
                // title's length.
                EXPECT_TRUE(control->rect().contains(label)) << label.x() << "+" << label.width();
                room = label;
                break;
            }
            case ControlKind::Label: room = control->contentsRect(); break;
        }
        // A last letter may reach beyond its advance width, so the larger of the two measures is
        // taken. QRect::right() is the last pixel inside: a rectangle from 0 with width 50 has
        // right() 49, hence the 1 added.
        const int width =
            std::max(metrics.horizontalAdvance(caption), metrics.boundingRect(caption).right() + 1);
        EXPECT_LE(width, room.width()) << "room " << room.width() << " px";
        EXPECT_LE(metrics.height(), room.height()) << "room " << room.height() << " px";
    }
}

// The label shows up to 12 characters whole on one line, widest letters included; a common
// call in the window's own font. A longer text is cut with an ellipsis, and its tooltip and
// accessible name hold it whole. (The settings take a call sign's first 9 characters, so that
// whatever they give is shown whole.)
TEST(WindowTest, TheCallSignIsShownWholeUpTo12Characters) {
    struct Case {
        const char* call_sign;
        bool whole;
        bool in_the_windows_font;
    };
    // The limit lies between "VE3/DL1ABC/P" with 12 characters, which stays whole, and
    // "VE3/DL1ABC/MM" with 13, which is cut. Twelve of the widest letters also stay whole, but in
    // a font size other than the window's.
    const Case cases[] = {
        {"VK2/DL1AB", true, true},
        {"MM0ABC/MM", true, true},
        {"PA3ABC/P", true, true},
        {"VE3/DL1ABC/P", true, true},
        {"WWWWWWWWWWWW", true, false},
        {"MMMMMMMMMMMM", true, false},
        {"\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86\xC3\x86"
         "\xC3\x86\xC3\x86",
         true, false},
        {"VE3/DL1ABC/MM", false, true},
        {"WWWWWWWWWWWWWWWWWWWW", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call_sign);
        Window window;
        // Sets the text directly, past the settings, whose limit of 9 characters would keep the
        // longer cases from reaching the label.
        window.panel.SetText(ControlId::Label1, c.call_sign);
        auto* label = dynamic_cast<OneLineLabel*>(window.panel.Control(ControlId::Label1));
        ASSERT_NE(label, nullptr);
        const QString call_sign = QString::fromUtf8(c.call_sign);
        EXPECT_EQ(label->text(), call_sign);
        EXPECT_FALSE(label->wordWrap());
        // text() keeps the full call sign, while Shown() is what fits in the label. Code that
        // needs the call sign itself must read text().
        const QString shown = label->Shown();
        EXPECT_EQ(shown == call_sign, c.whole) << shown.toStdString();
        if (!c.whole) {
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
            // Counts the ellipsis as well, so at least 7 characters of the call sign remain. A
            // label that cut nearly everything away would still fit its room but fails here.
            EXPECT_GE(shown.size(), 8);
        }
        const QFontMetricsF metrics(label->font(), label);
        const QRect room = label->contentsRect();
        EXPECT_LE(metrics.horizontalAdvance(shown), room.width());
        EXPECT_LE(metrics.height(), room.height());
        EXPECT_EQ(label->font().pointSizeF() == window.panel.font().pointSizeF(),
                  c.in_the_windows_font)
            << label->font().pointSizeF();
        // The tooltip appears just when something was cut; a call sign shown whole has none.
        EXPECT_EQ(label->toolTip(), c.whole ? QString() : call_sign);
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), call_sign);
        // The top line's room ends before the version's.
        EXPECT_LT(label->geometry().right(), window.panel.Control(ControlId::Version)->x());
    }
    // From the settings file, the first 9 characters, whole.
    Window window("[User]\nCallSign=VE3/DL1ABC/P\n");
    auto* label = dynamic_cast<OneLineLabel*>(window.panel.Control(ControlId::Label1));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("VE3/DL1AB"));
    EXPECT_EQ(label->Shown(), label->text());
}

TEST(WindowTest, OverflowIsReportedAndEndsWithoutShutdown) {
    // A span of 2147484 kHz is 2147484000 Hz, more than the 2147483647 that a signed 32-bit number
    // holds. The largest value that still fits is 2147483, and the report must name it.
    const std::string ini = "[User]\nFreqSpan=2147484\n[LastData]\nFormLeft=1500\nFormTop=900\n";
    Window window(ini, /*open=*/false);
    std::optional<QString> shown;
    QString title;
    // The report is modal: the test reads and dismisses it as a user would.
    QTimer dismiss;
    // Open does not return until the report is closed, but the message box runs an event loop of
    // its own and the timer fires inside it. Ticks before the box exists find no modal widget and
    // do nothing. The text is copied before Return is sent, because the box closes on that key.
    QObject::connect(&dismiss, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        shown = box->text();
        title = box->windowTitle();
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        QTest::keyClick(box, Qt::Key_Return);
    });
    dismiss.start(20);
    // Capturing begins after the window was built, so the captured text is what Open writes. Each
    // capture has to be ended by GetCapturedStderr before another can begin.
    testing::internal::CaptureStderr();
    window.Open();
    const std::string stderr_text = testing::internal::GetCapturedStderr();
    dismiss.stop();

    // If no box ever appeared, `shown` is still empty, and the test stops here before reading it.
    ASSERT_TRUE(shown.has_value());
    EXPECT_EQ(title, "Vorlanes") << "the window's title, as on Windows";
    const std::string report = shown->toStdString();
    for (const std::string& part :
         {std::string("Run-time error '6'"), std::string("Overflow"), std::string("FreqSpan"),
          window.dir.File(kSettingsFileName).string(), std::string("2147483")}) {
        EXPECT_NE(report.find(part), std::string::npos) << part << " in " << report;
    }
    // The whole report goes to stderr as well, word for word, so it can also be read where the
    // panel was started from a terminal.
    EXPECT_NE(stderr_text.find(report), std::string::npos) << stderr_text;
    EXPECT_TRUE(window.Form().Ended());
    EXPECT_EQ(window.transport.Take(), Commands{});
    window.panel.close();  // shutdown never runs after the report
    EXPECT_EQ(window.Ini(), ini);
}

TEST(WindowTest, ClosingWritesThePosition) {
    Window window("[LastData]\nFormLeft=1500\nFormTop=900\n");
    // At 96 DPI this is (100, 60). The move below goes to (200, 120), whole pixels that turn back
    // into exactly 3000 and 1800 twips.
    EXPECT_EQ(window.panel.pos(), QPoint(Px(1500, window), Px(900, window)));
    window.panel.move(Px(3000, window), Px(1800, window));
    window.panel.close();
    EXPECT_EQ(window.Ini(), "[LastData]\nFormLeft=3000\nFormTop=1800\n");
}

TEST(WindowTest, APositionOnAScreenIsKeptExactly) {
    // 1001 twips is no whole pixel; the window stands where it opened, so 1001 is written back.
    Window window("[LastData]\nFormLeft=1001\nFormTop=-14\n");
    // 1001 twips are about 66.7 pixels. Read back from the window, they would become 990 or 1005,
    // so the panel has to keep the value it was given for as long as the window has not moved.
    EXPECT_EQ(window.panel.LeftTwips(), 1001.0f);
    EXPECT_EQ(window.panel.TopTwips(), -14.0f);
    window.panel.close();
    EXPECT_EQ(window.Ini(), "[LastData]\nFormLeft=1001\nFormTop=-14\n");
}

TEST(WindowTest, AWindowOffEveryScreenComesBack) {
    Window window("[LastData]\nFormLeft=-90000\nFormTop=120000\n");
    const QRect screen = window.panel.screen()->availableGeometry();
    // At 96 DPI the settings put the window at (-6000, 8000). KeepTitleBarOnScreen, called in
    // Window::Open before show, has to bring it back, and the check is on the window's top left
    // corner.
    EXPECT_TRUE(screen.contains(window.panel.pos()))
        << window.panel.pos().x() << "," << window.panel.pos().y();
}

TEST(WindowTest, TheIconOffersEverySizeOfTheDesktopsIconTheme) {
    Window window;
    QTRY_VERIFY(!window.panel.windowIcon().isNull());  // set once the event loop runs
    QList<int> sides;
    for (const QSize& size : window.panel.windowIcon().availableSizes()) {
        EXPECT_EQ(size.width(), size.height());
        sides.push_back(size.width());
    }
    // The order of availableSizes() is not relied on. After sorting, the exact comparison catches
    // a missing size, an extra one and a repeated one.
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (QList<int>{16, 22, 24, 32, 48, 64, 128, 256}));
}

// The program's own start-up: the first commands leave before the window's controls are made,
// and the window then opens with the call sign and at the place that start-up set.
TEST(LateWindowTest, StartUpPostsFirstAndTheWindowGetsWhatStartUpSet) {
    test::TempDir dir;
    const std::string ini = "[User]\nCallSign=DL1ABC\n[LastData]\nFormLeft=1001\nFormTop=-14\n";
    dir.Write(kSettingsFileName, ini);
    test::RecordingTransport transport;
    FileProfile settings_file(dir.File(kSettingsFileName).string());
    LateWindow window;
    // The form gets the LateWindow where the other tests give it a PanelWindow, so it can start
    // and post with no window made. What it sets in the meantime has to be held until the window
    // exists.
    VorlaneForm form(window, transport, settings_file);
    form.Open();
    EXPECT_FALSE(window.Made());
    EXPECT_EQ(transport.Take(), TuneSet(14225000, 150000, 3) + Gain(1));

    // From here on there are real widgets. The steps that follow are those of Window::Open, but
    // with the form already open, so Attach must not start it again: the check after the 40M click
    // would find extra commands.
    PanelWindow& panel = window.EnsureWindow();
    panel.Attach(form);
    panel.KeepTitleBarOnScreen();
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(static_cast<QLabel*>(panel.Control(ControlId::Label1))->text(), "DL1ABC");
    // Asked of the LateWindow, not the panel: it must give the same exact twips after the window
    // is made, without a detour through whole pixels.
    EXPECT_EQ(window.LeftTwips(), 1001.0f);
    EXPECT_EQ(window.TopTwips(), -14.0f);
    QTest::mouseClick(panel.Control(ControlId::Meter40), Qt::LeftButton);
    EXPECT_EQ(transport.Take(), Gain(1) + TuneSet(7200000, 150000, 4));
    panel.close();
    EXPECT_EQ(dir.Read(kSettingsFileName), ini);  // the window stood where it opened
}

// An "Overflow" at start-up is reported before anything is posted, as ever.
TEST(LateWindowTest, OverflowIsReportedBeforeAnyCommand) {
    test::TempDir dir;
    // A step of -2147484 kHz is -2147484000 Hz, below the lowest signed 32-bit number,
    // -2147483648. This covers the negative end, where the WindowTest case covers the positive one
    // with the span.
    dir.Write(kSettingsFileName, "[User]\nFreqScroll=-2147484\n");
    test::RecordingTransport transport;
    FileProfile settings_file(dir.File(kSettingsFileName).string());
    LateWindow window;
    VorlaneForm form(window, transport, settings_file);
    QTimer dismiss;  // the report is modal
    QObject::connect(&dismiss, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    // The timer must run before form.Open(), which waits in the report's own event loop until the
    // key closes the box. Without the timer the test would hang there.
    dismiss.start(20);
    testing::internal::CaptureStderr();
    form.Open();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("Overflow"), std::string::npos) << report;
    EXPECT_NE(report.find("FreqScroll"), std::string::npos) << report;
    EXPECT_TRUE(form.Ended());
    // The form has ended and nothing was posted, so no part of a start with bad settings reaches
    // the transport.
    EXPECT_EQ(transport.Take(), Commands{});
}

}  // namespace
}  // namespace vorlane
