// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's buttons paint a millisecond after a press, a release or a Space, not before their
// signals.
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
