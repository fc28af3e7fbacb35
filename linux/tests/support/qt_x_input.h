// SPDX-License-Identifier: GPL-3.0-or-later
// Real X input (XTest) on the Qt windows of the test's own process, each step waited for.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>
#include <QWidget>
#include <functional>

#include "linux/tests/support/xtest_input.h"

namespace vorlane::test {

// Real input on the windows of this process: each step returns once Qt has delivered what the
// X server made of it to a window (a key that is a shortcut, to its QShortcut), and the window has
// handled it.
class XInput final : public QObject {
  public:
    using Key = XTestInput::Key;

    XInput() { qApp->installEventFilter(this); }

    bool Usable() const { return x_.Usable(); }
    void MoveTo(const QWidget* widget, QPoint at) {
        const QPoint on_screen = widget->mapToGlobal(at);
        Step([&] { x_.MoveTo(on_screen.x(), on_screen.y()); });
    }
    void Button(bool down) {
        Step([&] { x_.Button(down); });
    }
    void Type(Key key) {
        for (const bool down : {true, false}) Step([&] { x_.KeyTo(key, down); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseMove:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
                if (watched->isWindowType()) ++delivered_;
                break;
            case QEvent::Shortcut: ++delivered_; break;
            default: break;
        }
        return false;
    }

  private:
    void Step(const std::function<void()>& make) {
        const int before = delivered_;
        make();
        EXPECT_TRUE(QTest::qWaitFor([&] { return delivered_ > before; }, 5000))
            << "Qt delivered nothing of the input";
        QCoreApplication::processEvents();
    }

    XTestInput x_;
    int delivered_ = 0;
};

}  // namespace vorlane::test
