// SPDX-License-Identifier: GPL-3.0-or-later
// Drives the real panel (window, form, D-Bus transport, bus service) with mouse clicks on "40M"
// and "80 M" in turn, so that every click also announces its changed properties, and prints
// the monotonic time of each click's release and of Qt's report of the click (its clicked
// signal), for linux/bench/run to match with a listener's arrivals.
//
//   vorlane-bench-click CLICKS
#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <string>

#include "linux/transport/dbus_transport.h"
#include "linux/window/panel_window.h"
#include "linux/window/qt_panel_service.h"

namespace {

long long MonotonicMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Runs the event loop for a while, as between a user's clicks; the transport's timer writes out
// meanwhile whatever the bus has not taken yet.
void Idle(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 500;
    const std::string settings_dir = QDir::tempPath().toStdString();

    const vorlane::BusLog bus_log(
        [](const std::string& line) { std::cerr << "vorlane: " + line + "\n"; });
    vorlane::DBusTransport transport(bus_log);
    vorlane::PanelWindow panel;
    // Settings from a folder of no consequence: the benchmark never closes the window.
    vorlane::FileProfile settings_file(settings_dir + "/vorlane-bench-none.ini");
    vorlane::VorlaneForm form(panel, transport, settings_file);
    // Connected before the panel's own slot, so it runs first: the moment Qt reports the click.
    QWidget* bands[] = {panel.Control(vorlane::ControlId::Meter40),
                        panel.Control(vorlane::ControlId::Meter80)};
    long long reported = 0;
    for (QWidget* band : bands) {
        QObject::connect(static_cast<QAbstractButton*>(band), &QAbstractButton::clicked,
                         [&reported] { reported = MonotonicMicroseconds(); });
    }
    panel.Attach(form);
    form.Open();
    vorlane::QtPanelService service(transport, panel, form);
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel)) return 1;
    Idle(200);

    // A button acts when it is released: the click is timed from the release.
    for (int i = 0; i < clicks; ++i) {
        QWidget* band = bands[i % 2];
        QTest::mousePress(band, Qt::LeftButton);
        Idle(2);
        const long long released = MonotonicMicroseconds();
        QTest::mouseRelease(band, Qt::LeftButton);
        std::printf("click %lld %lld\n", released, reported);
        Idle(4);
    }
    std::fflush(stdout);
    Idle(200);
    return 0;
}
