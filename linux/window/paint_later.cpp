// SPDX-License-Identifier: GPL-3.0-or-later
// Qt repaints a button at once when the left mouse button or Space goes down or up on it, and
// only then emits its signals: a paint of the window's image waits for the X server, so every
// click's commands would wait for a paint. While Qt handles such an input on a watched button,
// PaintLater turns the button's updates off, so that Qt's repaint returns at once and the
// signals (and the click's handler, with its commands) come first; the button and whatever else
// the handler changed are painted a millisecond later. What makes a click, and every signal, in
// its order, stays Qt's own: the input reaches the button as it always does.
//
// The paint waits that millisecond so that the bus daemon and the receiver, woken by the click's
// commands, do not wait behind it for a CPU. Each further press or release starts the
// millisecond again, so that a burst of clicks is not cut by paints between its clicks (a bridge
// in front of a rig would see each such gap as the end of the burst); a steady stream of input
// is still painted once a frame, kPaintWithinMs after its first click. A paint that late is not to
// be seen: a screen shows a frame every 7 to 17 ms.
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
