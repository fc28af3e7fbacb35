// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's buttons against plain Qt buttons, both worked with real X input: XTest through the
// X server (an Xvfb of the test's own, see on_xvfb.py), the panel's window class in this process
// beside a window of a plain QPushButton and two QRadioButtons in QButtonGroups. For each gesture
// the two sides must emit the same signals in the same order: the buttons' pressed, released,
// clicked and toggled, and their groups' id and button signals.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "linux/tests/support/qt_x_input.h"
#include "linux/window/panel_window.h"
#include "tests/support/support.h"

namespace vorlane {
namespace {

using test::XInput;

// One side's push button and its two options, the second one chosen, in the window that holds
// them; and the log of their signals, each line naming the button by its part here.
struct Buttons {
    QWidget* window;
    QAbstractButton* push;
    QAbstractButton* option;
    QAbstractButton* chosen;
    std::vector<std::string> log;

    void Watch(QButtonGroup* push_group) {
        const std::map<QAbstractButton*, std::string> parts = {
            {push, "push"}, {option, "option"}, {chosen, "chosen option"}};
        for (const auto& [button, part] : parts) {
            QObject::connect(button, &QAbstractButton::pressed,
                             [this, part] { Add(part, "pressed"); });
            QObject::connect(button, &QAbstractButton::released,
                             [this, part] { Add(part, "released"); });
            QObject::connect(button, &QAbstractButton::clicked, [this, part](bool checked) {
                Add(part, checked ? "clicked, checked" : "clicked");
            });
            QObject::connect(button, &QAbstractButton::toggled, [this, part](bool on) {
                Add(part, on ? "toggled on" : "toggled off");
            });
        }
        for (QButtonGroup* group : {push_group, option->group()}) {
            const auto part_of = [parts, group](int id) { return parts.at(group->button(id)); };
            const auto of = [parts](QAbstractButton* button) { return parts.at(button); };
            QObject::connect(group, &QButtonGroup::idPressed,
                             [this, part_of](int id) { Add(part_of(id), "group idPressed"); });
            QObject::connect(group, &QButtonGroup::idReleased,
                             [this, part_of](int id) { Add(part_of(id), "group idReleased"); });
            QObject::connect(group, &QButtonGroup::idClicked,
                             [this, part_of](int id) { Add(part_of(id), "group idClicked"); });
            QObject::connect(group, &QButtonGroup::idToggled, [this, part_of](int id, bool on) {
                Add(part_of(id), on ? "group idToggled on" : "group idToggled off");
            });
            QObject::connect(group, &QButtonGroup::buttonPressed,
                             [this, of](QAbstractButton* b) { Add(of(b), "group buttonPressed"); });
            QObject::connect(group, &QButtonGroup::buttonReleased, [this, of](QAbstractButton* b) {
                Add(of(b), "group buttonReleased");
            });
            QObject::connect(group, &QButtonGroup::buttonClicked,
                             [this, of](QAbstractButton* b) { Add(of(b), "group buttonClicked"); });
            QObject::connect(
                group, &QButtonGroup::buttonToggled, [this, of](QAbstractButton* b, bool on) {
                    Add(of(b), on ? "group buttonToggled on" : "group buttonToggled off");
                });
        }
    }

  private:
    void Add(const std::string& part, const char* signal) { log.push_back(part + ": " + signal); }
};

// Where a button is aimed at: an option on its round mark, a push button in its middle.
QPoint Aim(const QAbstractButton* button) {
    if (qobject_cast<const QRadioButton*>(button) == nullptr) return button->rect().center();
    QStyleOptionButton option;
    option.initFrom(button);
    return button->style()
        ->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button)
        .center();
}

// Just left of a button, where neither window has another control.
QPoint Beside(const QAbstractButton* button) { return QPoint(-3, Aim(button).y()); }

// Plain Qt: the buttons in QButtonGroups (the options' one exclusive), shortcuts that click them
// as the panel's do, and nothing else.
class PlainQt {
  public:
    PlainQt() {
        window_.setWindowTitle(QStringLiteral("Plain Qt"));
        window_.resize(200, 200);
        window_.move(300, 0);
        auto* push = new QPushButton(QStringLiteral("40M"), &window_);
        push->setGeometry(40, 40, 41, 25);
        auto* frame = new QGroupBox(QStringLiteral("RF Gain"), &window_);
        frame->setGeometry(16, 90, 120, 80);
        auto* option = new QRadioButton(QStringLiteral("-10 dB"), frame);
        option->setGeometry(32, 24, 57, 17);
        auto* chosen = new QRadioButton(QStringLiteral("+0 dB"), frame);
        chosen->setGeometry(32, 48, 57, 17);
        push_group_.addButton(push);
        push_group_.setExclusive(false);
        option_group_.addButton(option);
        option_group_.addButton(chosen);
        chosen->setChecked(true);
        using Shortcut = std::pair<Qt::Key, QAbstractButton*>;
        for (auto [key, button] : {Shortcut{Qt::Key_7, push}, Shortcut{Qt::Key_F7, option}}) {
            auto* shortcut = new QShortcut(QKeySequence(key), &window_);
            QObject::connect(shortcut, &QShortcut::activated, button, &QAbstractButton::click);
        }
        buttons = {&window_, push, option, chosen, {}};
        buttons.Watch(&push_group_);
    }

    Buttons buttons;

  private:
    QWidget window_;
    QButtonGroup push_group_;
    QButtonGroup option_group_;
};

// The panel's window over a fresh settings folder: "40M", "-10 dB" and the chosen "+0 dB". The
// push button is put in a group of the test's own, as a change to the panel might one day do.
class Panel {
  public:
    Panel() : form_(panel_, transport, settings_file_) {
        panel_.Attach(form_);
        form_.Open();
        panel_.move(0, 0);
        auto* push = qobject_cast<QAbstractButton*>(panel_.Control(ControlId::Meter40));
        push_group_.addButton(push);
        push_group_.setExclusive(false);
        buttons = {&panel_,
                   push,
                   qobject_cast<QAbstractButton*>(panel_.Control(ControlId::RFGainMin10)),
                   qobject_cast<QAbstractButton*>(panel_.Control(ControlId::RFGainPlus0)),
                   {}};
        buttons.Watch(&push_group_);
        transport.Take();
    }

    test::RecordingTransport transport;
    Buttons buttons;

  private:
    test::TempDir dir_;
    FileProfile settings_file_{dir_.File(kSettingsFileName).string()};
    PanelWindow panel_;
    QButtonGroup push_group_;
    VorlaneForm form_;
};

void Show(QWidget* window) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
}

void Focus(QWidget* window, QWidget* control) {
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    control->setFocus();
}

TEST(ButtonSignalsTest, ThePanelsButtonsEmitWhatPlainQtButtonsEmit) {
    XInput input;
    ASSERT_TRUE(input.Usable()) << "no X display with XTest";
    using Gesture = std::function<void(XInput&, Buttons&, QAbstractButton*)>;
    const auto press_at = [](XInput& x, const QAbstractButton* b, QPoint at) {
        x.MoveTo(b, at);
        x.Button(true);
    };
    const auto release_at = [](XInput& x, const QAbstractButton* b, QPoint at) {
        x.MoveTo(b, at);
        x.Button(false);
    };
    struct Case {
        const char* name;
        Gesture gesture;
        bool clicks;
    };
    const Case cases[] = {
        {"click",
         [&](XInput& x, Buttons&, QAbstractButton* b) {
             press_at(x, b, Aim(b));
             x.Button(false);
         },
         true},
        {"dragged off and released outside",
         [&](XInput& x, Buttons&, QAbstractButton* b) {
             press_at(x, b, Aim(b));
             release_at(x, b, Beside(b));
         },
         false},
        {"dragged off and back in",
         [&](XInput& x, Buttons&, QAbstractButton* b) {
             press_at(x, b, Aim(b));
             x.MoveTo(b, Beside(b));
             release_at(x, b, Aim(b));
         },
         true},
        {"pressed elsewhere, released on it",
         [&](XInput& x, Buttons&, QAbstractButton* b) {
             press_at(x, b, Beside(b));
             release_at(x, b, Aim(b));
         },
         false},
        {"released on the chosen option",
         [&](XInput& x, Buttons& s, QAbstractButton* b) {
             press_at(x, b, Aim(b));
             release_at(x, s.chosen, Aim(s.chosen));
         },
         false},
        {"space",
         [](XInput& x, Buttons& s, QAbstractButton* b) {
             Focus(s.window, b);
             x.Type(XInput::Key::Space);
         },
         true},
        {"enter",
         [](XInput& x, Buttons& s, QAbstractButton* b) {
             Focus(s.window, b);
             x.Type(XInput::Key::Return);
         },
         false},
        {"shortcut",
         [](XInput& x, Buttons& s, QAbstractButton* b) {
             Focus(s.window, s.chosen);
             x.Type(b == s.push ? XInput::Key::Digit7 : XInput::Key::F7);
         },
         true},
    };
    for (const bool on_option : {false, true}) {
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) + (on_option ? " on an option" : " on a button"));
            PlainQt plain;
            Panel panel;
            Show(plain.buttons.window);
            Show(panel.buttons.window);
            for (Buttons* side : {&plain.buttons, &panel.buttons}) {
                test.gesture(input, *side, on_option ? side->option : side->push);
                input.MoveTo(side->window, QPoint(1, 1));  // off every button before the next side
            }
            EXPECT_EQ(panel.buttons.log, plain.buttons.log);
            const auto clicked = [](const std::vector<std::string>& log) {
                return std::any_of(log.begin(), log.end(), [](const std::string& line) {
                    return line.ends_with(": clicked") || line.ends_with(": clicked, checked");
                });
            };
            EXPECT_EQ(clicked(plain.buttons.log), test.clicks) << "the plain buttons' own log";
            EXPECT_EQ(panel.transport.Take().empty(), !test.clicks);
        }
    }
}

}  // namespace
}  // namespace vorlane
