// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt button that reports its click on the release that makes it, before it repaints.
//
// Qt's own buttons repaint the released button (a round trip to the X server and an image put)
// and only then emit clicked, so every click's commands wait for a paint. This one emits clicked
// (after released, as Qt does) as soon as the release arrives and leaves the repaint to the
// event loop, which paints once the handler has run and its commands have left.
//
// What makes a click stays Qt's: the left button pressed and released inside the same enabled,
// visible button (Qt's own hit test, so an option's click area is its indicator and caption); a
// press dragged out and back in still clicks, a release outside does nothing. An option is chosen
// first, as Qt chooses it, then clicked runs its handler. The keyboard (space) and click() go
// through Qt's own path; either way clicked comes once.
//
// The release may also come earlier, from ReleaseOnArrival, as the X server's event arrives;
// then the release Qt delivers later finds the button up and does nothing.
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QMouseEvent>
#include <QPointer>

#include "linux/release_on_arrival.h"

namespace vorlane {

template <typename Button>
class ClickOnRelease final : public Button {
  public:
    ClickOnRelease(const QString& caption, ReleaseOnArrival& arrival, QWidget* parent)
        : Button(caption, parent), arrival_(arrival) {}

  protected:
    // Qt paints the pressed button at once, one paint per press; here the event loop paints it
    // with whatever else is due, so that clicks coming fast do not wait for a paint each.
    void mousePressEvent(QMouseEvent* event) override {
        const bool updates = this->updatesEnabled();
        this->setUpdatesEnabled(false);
        Button::mousePressEvent(event);
        this->setUpdatesEnabled(updates);
        arrival_.Pressed(this, *event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) arrival_.Released(this);
        if (event->button() != Qt::LeftButton || !this->isDown()) {
            Button::mouseReleaseEvent(event);
            return;
        }
        const bool click =
            this->isEnabled() && this->isVisible() && this->hitButton(event->position().toPoint());
        QPointer<QAbstractButton> alive(this);
        if (click) ChooseAsQtDoes();
        if (!alive) return;
        // Up, with the repaint only scheduled; Qt's own handling then just lets go of the press.
        this->setDown(false);
        if (click) {
            emit this->released();
            if (alive) emit this->clicked(this->isChecked());
            if (!alive) return;
        }
        Button::mouseReleaseEvent(event);
        if (click) event->accept();
    }

  private:
    // A checkable button changes its state, except the chosen one of an exclusive group.
    void ChooseAsQtDoes() {
        if (!this->isCheckable()) return;
        QButtonGroup* group = this->group();
        const bool exclusive = group != nullptr ? group->exclusive() : this->autoExclusive();
        if (this->isChecked() && exclusive) return;
        this->nextCheckState();
    }

    ReleaseOnArrival& arrival_;
};

}  // namespace vorlane
