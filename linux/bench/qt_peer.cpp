// SPDX-License-Identifier: GPL-3.0-or-later
// The Qt yardsticks: a program that makes its QApplication and sends the panel's five start-up
// commands through libdbus at once (the first command at a listener), then shows a window with
// one QPushButton where the panel has "40M", which sends the click's five commands from Qt's
// clicked signal, as a plain Qt program does.
#include <QApplication>
#include <QPushButton>
#include <QWidget>

#include "linux/bench/peer_bus.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    DBusConnection* bus = vorlane::bench::JoinSessionBus();
    if (bus == nullptr) return 1;
    vorlane::bench::Send(bus, vorlane::bench::kStartUp);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Vorlane Qt peer"));
    window.setFixedSize(vorlane::TwipsToPixels(vorlane::kWindow.client_width_twips, 96),
                        vorlane::TwipsToPixels(vorlane::kWindow.client_height_twips, 96));
    window.move(vorlane::bench::kWindowX, vorlane::bench::kWindowY);
    const vorlane::bench::Rect place = vorlane::bench::FortyRect();
    auto* forty = new QPushButton(QStringLiteral("40M"), &window);
    forty->setGeometry(place.x, place.y, place.width, place.height);
    QObject::connect(forty, &QPushButton::clicked,
                     [bus] { vorlane::bench::Send(bus, vorlane::bench::kForty); });
    window.show();
    return QApplication::exec();
}
