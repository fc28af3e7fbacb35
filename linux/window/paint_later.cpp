// SPDX-License-Identifier: GPL-3.0-or-later
#include "linux/window/paint_later.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <utility>

namespace vorlane {

namespace {

// The input that Qt answers with a repaint of the button before its signals.
bool RepaintsAtOnce(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:  // pressed again, as a press
        case QEvent::MouseButtonRelease:
            return static_cast<const QMouseEvent&>(event).button() == Qt::LeftButton;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<const QKeyEvent&>(event).key();
            return key == Qt::Key_Space || key == Qt::Key_Select;
        }
        default: return false;
    }
}

}  // namespace

PaintLater::PaintLater(QWidget* window) : window_(window) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.callOnTimeout(this, [this] { Paint(); });
    window_->installEventFilter(this);
}

void PaintLater::Watch(QAbstractButton* button) { button->installEventFilter(this); }

bool PaintLater::eventFilter(QObject* watched, QEvent* event) {
    // Qt paints the window when its UpdateRequest comes; until the input pauses the request is
    // kept back, and what is to be painted waits in Qt's repaint manager.
    if (watched == window_) {
        if (event->type() != QEvent::UpdateRequest || !timer_.isActive()) return false;
        window_held_back_ = true;
        return true;
    }
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button == nullptr || !RepaintsAtOnce(*event)) return false;
    if (button->updatesEnabled()) {
        button->setUpdatesEnabled(false);
        held_back_.emplace_back(button);
    }
    if (!timer_.isActive()) {
        since_first_.start();
        timer_.start(kPauseMs);
    } else if (since_first_.elapsed() < kPaintWithinMs - kPauseMs) {
        timer_.start(kPauseMs);  // the burst goes on: its paint waits for the pause after it
    }
    return false;  // Qt handles the input as ever
}

void PaintLater::Paint() {
    for (const QPointer<QAbstractButton>& button : std::exchange(held_back_, {})) {
        if (button != nullptr) button->setUpdatesEnabled(true);  // and asks for its paint
    }
    if (std::exchange(window_held_back_, false)) {
        QCoreApplication::postEvent(window_, new QEvent(QEvent::UpdateRequest),
                                    Qt::LowEventPriority);
    }
}

}  // namespace vorlane
