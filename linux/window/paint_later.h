// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's buttons paint a millisecond after a press, a release or a Space, not before their
// signals.
//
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
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

class QAbstractButton;
class QEvent;
class QWidget;

namespace vorlane {

class PaintLater final : public QObject {
  public:
    static constexpr int kPauseMs = 1;         // input this long apart ends a burst
    static constexpr int kPaintWithinMs = 16;  // a frame at 60 Hz

    explicit PaintLater(QWidget* window);  // the window that holds the buttons

    void Watch(QAbstractButton* button);

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Paint();

    QWidget* window_;
    std::vector<QPointer<QAbstractButton>> held_back_;  // buttons whose updates are off
    bool window_held_back_ = false;  // the window's own paint was asked for meanwhile
    QTimer timer_;
    QElapsedTimer since_first_;  // the first held input of the paint to come
};

}  // namespace vorlane
