// SPDX-License-Identifier: GPL-3.0-or-later
// The left button's release, given to the button that holds the press as soon as the X server's
// event reaches the panel.
//
// Qt reads the X connection on a thread of its own, hands what it read to the main thread, and
// there translates all of it and only then delivers the mouse events: a click's commands waited
// that long (about 16 us of translating on top of the hand-over). Here a native event filter
// sees the release as the main thread takes it, and gives the holding button that same release,
// at the same place, at once; the button's own release handling decides the click as always, so
// its commands leave first, and the release Qt delivers afterwards finds the button up.
//
// Only when nothing could come between: the press was a real mouse's left press on that button
// and it is still down, the release is a pointer's own (not one the X server makes from a touch),
// it is the first input since the event loop last waited, the loop is not a nested one, and no
// popup or modal window is up. Otherwise Qt delivers the release as it would without this.
//
// After a click taken this way the window paints a millisecond later (PaintLater), not at once:
// the bus daemon and the receiver, woken by the click's commands, are then not kept waiting
// behind the paint for a CPU. A paint that late is not to be seen: a screen shows a frame every
// 7 to 17 ms.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QTimer>

class QAbstractButton;
class QMouseEvent;
class QWidget;

namespace vorlane {

// A button that can take the release of its left press from ReleaseOnArrival.
class TakesReleaseOnArrival {
  public:
    // `at` is in the button's own coordinates.
    virtual void ReleasedOnArrival(QPointF at) = 0;

  protected:
    ~TakesReleaseOnArrival() = default;
};

class ReleaseOnArrival final : public QAbstractNativeEventFilter {
  public:
    // Watches the application's X connection; on any other platform it never acts.
    ReleaseOnArrival();
    ~ReleaseOnArrival() override;
    ReleaseOnArrival(const ReleaseOnArrival&) = delete;
    ReleaseOnArrival& operator=(const ReleaseOnArrival&) = delete;

    // A button's mouse press and release, as Qt delivers them. Only a button that also
    // TakesReleaseOnArrival is given its release early.
    void Pressed(QAbstractButton* button, const QMouseEvent& press);
    void Released(QAbstractButton* button);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

  private:
    // Holds a window's paint for a millisecond.
    class PaintLater final : public QObject {
      public:
        PaintLater();
        void Hold(QWidget* window);
        bool eventFilter(QObject* watched, QEvent* event) override;

      private:
        void Paint();
        QPointer<QWidget> window_;
        bool held_ = false;
        QTimer timer_;
    };

    QObject connections_;                // ends the watch on the event loop with this object
    QPointer<QAbstractButton> holding_;  // the button down under the left press, if any
    bool input_since_wait_ = false;
    int input_extension_ = -1;  // the X input extension's major opcode, or -1 without it
    bool installed_ = false;
    PaintLater paint_later_;
};

}  // namespace vorlane
