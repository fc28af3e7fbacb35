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
// On X the release comes earlier, from ReleaseOnArrival, as the X server's event arrives; the
// release Qt delivers afterwards finds the button up and does nothing, and the window paints a
// millisecond after the click.
#pragma once

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

#include "linux/release_on_arrival.h"

namespace vorlane {

template <typename Button>
class ClickOnRelease final : public Button, public TakesReleaseOnArrival {
  public:
    ClickOnRelease(const QString& caption, ReleaseOnArrival& arrival, QWidget* parent)
        : Button(caption, parent), arrival_(arrival) {}

    void ReleasedOnArrival(QPointF at) override {
        QPointer<QAbstractButton> alive(this);
        Release(at.toPoint());
        if (!alive) return;
        // Lets go of the press as Qt's own handling does; the commands have left by now.
        QMouseEvent release(QEvent::MouseButtonRelease, at, this->mapTo(this->window(), at),
                            this->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                            QGuiApplication::keyboardModifiers());
        Button::mouseReleaseEvent(&release);
    }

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
        QPointer<QAbstractButton> alive(this);
        const bool click = Release(event->position().toPoint());
        if (!alive) return;
        Button::mouseReleaseEvent(event);  // the button is up: Qt just lets go of the press
        if (click) event->accept();
    }

  private:
    // The release of the left press at `at`: the click when it is inside, the choice of an
    // option, the button up, and the click's signals. The button is painted up once they have
    // run and their commands have left. True when it clicked.
    bool Release(QPoint at) {
        const bool click = this->isEnabled() && this->isVisible() && this->hitButton(at);
        QPointer<QAbstractButton> alive(this);
        const bool updates = this->updatesEnabled();
        this->setUpdatesEnabled(false);
        if (click) ChooseAsQtDoes();
        if (alive) this->setDown(false);
        if (alive && click) emit this->released();
        if (alive && click) emit this->clicked(this->isChecked());
        if (alive) this->setUpdatesEnabled(updates);
        return click;
    }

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
