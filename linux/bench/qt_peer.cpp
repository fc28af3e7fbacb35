// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt yardsticks: a program that makes its QApplication and sends the panel's five start-up
// commands through libdbus at once (the first command at a listener), then shows a window with
// one QPushButton where the panel has "40M", which sends the click's five commands from Qt's
// clicked signal, as a plain Qt program does.
//
// With --widget, the window is a bare QWidget with no button at all, which sends the five
// commands from its own mouseReleaseEvent when the left button goes up over where "40M" is: the
// least any Qt widget program can do for a click, the floor for the panel's.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>
#include <cstring>

#include "linux/bench/peer_bus.h"

namespace {

class BareWidget final : public QWidget {
  public:
    explicit BareWidget(DBusConnection* bus) : bus_(bus) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        if (event->button() == Qt::LeftButton &&
            vorlane::bench::FortyRect().Contains(at.x(), at.y())) {
            vorlane::bench::Send(bus_, vorlane::bench::kForty);
        }
    }

  private:
    DBusConnection* bus_;
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool bare = argc > 1 && std::strcmp(argv[1], "--widget") == 0;
    DBusConnection* bus = vorlane::bench::JoinSessionBus();
    if (bus == nullptr) return 1;
    vorlane::bench::Send(bus, vorlane::bench::kStartUp);

    BareWidget window(bus);
    window.setWindowTitle(bare ? QStringLiteral("Vorlane QWidget peer")
                               : QStringLiteral("Vorlane Qt peer"));
    window.setFixedSize(vorlane::TwipsToPixels(vorlane::kWindow.client_width_twips, 96),
                        vorlane::TwipsToPixels(vorlane::kWindow.client_height_twips, 96));
    window.move(vorlane::bench::kWindowX, vorlane::bench::kWindowY);
    // The bare QWidget is clicked in turn with the panel: it never takes the keyboard focus, so
    // that each stays as it is (the panel active, as it makes itself when shown) and neither asks
    // the X server to activate it on a press.
    if (bare) window.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
    if (!bare) {
        const vorlane::bench::Rect place = vorlane::bench::FortyRect();
        auto* forty = new QPushButton(QStringLiteral("40M"), &window);
        forty->setGeometry(place.x, place.y, place.width, place.height);
        QObject::connect(forty, &QPushButton::clicked,
                         [bus] { vorlane::bench::Send(bus, vorlane::bench::kForty); });
    }
    window.show();
    return QApplication::exec();
}
