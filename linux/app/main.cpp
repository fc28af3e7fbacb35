// SPDX-License-Identifier: GPL-3.0-or-later
// vorlane: the panel on Linux. Opens the window, sends its commands on the session bus.
#include <QApplication>
#include <iostream>
#include <string>

#include "linux/app/end_signals.h"
#include "linux/app/one_panel.h"
#include "linux/app/panel_options.h"
#include "linux/app/window_system.h"
#include "linux/app/write_at_exit.h"
#include "linux/bus/session_bus.h"
#include "linux/settings/settings_location.h"
#include "linux/transport/dbus_transport.h"
#include "linux/window/late_window.h"
#include "linux/window/panel_window.h"
#include "linux/window/qt_panel_service.h"
#include "panel/startup.h"

namespace {

// Says why the last write left the settings file as it was, if it did.
void ReportUnkept(const vorlane::SettingsFile& settings) {
    if (const auto report = settings.UnkeptReport()) std::cerr << *report << std::endl;
}

// Runs the event loop until the window closes; the exit status. The X server gone under the
// panel ends the program in exec(), through exit(1): the place the window was last seen at is
// written then, as the close would have written it.
int RunUntilClosed(const vorlane::PanelWindow& panel, const vorlane::VorlaneForm& form,
                   vorlane::SettingsFile& settings) {
    const vorlane::WriteAtExit place_at_exit([&] {
        const auto place = panel.LastKnownPlace();
        if (form.Ended() || !place) return;
        vorlane::Settings file(settings);
        vorlane::ShutDown(file, place->left_twips, place->top_twips);
        ReportUnkept(settings);
    });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    vorlane::CatchEndSignals();  // from the first moment: a signal must not lose the position
    vorlane::PanelOptions options;
    if (const auto status = vorlane::ReadCommandLine(argc, argv, options)) return *status;

    // What the bus, the outbox and the service report, a line each.
    const vorlane::BusLog bus_log(
        [](const std::string& line) { std::cerr << "vorlane: " + line + "\n"; });
    // The bus first, before Qt looks for it: a bus that did not answer here must not be met
    // again, without a bound, by Qt's own use of it.
    vorlane::DBusTransport transport(bus_log);
    if (!transport.JoinedBus()) {
        vorlane::KeepOffTheSessionBus();
    } else if (const auto another =
                   vorlane::AnotherPanelHasTheFile(transport.Connection(), options.settings.path)) {
        // Before anything is sent: the panel that has the file keeps the receiver as it is.
        std::cerr << *another << std::endl;
        return 0;
    }
    vorlane::PreferX11UnlessChosen();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorlane"));
    QGuiApplication::setDesktopFileName(QStringLiteral("org.vorlane.Vorlane"));

    // The file the command line's rule chose, opened for the form, which reads and writes it.
    const std::unique_ptr<vorlane::SettingsFile> settings =
        vorlane::OpenSettingsFile(options.settings);
    vorlane::LateWindow window;
    vorlane::VorlaneForm form(window, transport, *settings);
    // A signal ends the panel as its close does; while an "Overflow" report is up, it ends the
    // program as dismissing the report does, without shutdown.
    vorlane::OnEndSignal(&app, [&] {
        if (form.Ended()) {
            QCoreApplication::exit(vorlane::kRunTimeErrorStatus);
        } else if (window.Made()) {
            window.EnsureWindow().close();
        }
    });

    form.Open();  // the first commands leave before the window's controls are made
    if (form.Ended()) return vorlane::kRunTimeErrorStatus;  // the report is shown; no shutdown
    vorlane::PanelWindow& panel = window.EnsureWindow();
    panel.Attach(form);
    panel.KeepTitleBarOnScreen();
    // Scripts reach the panel once start-up has run, on the connection of its commands.
    vorlane::QtPanelService service(transport, panel, form);
    panel.show();
    // A press on a window that is not the active one makes Qt ask the X server for the
    // keyboard focus and wait for its answer. Where no window manager makes a new window
    // active, nothing else would, and every press of a quick run of clicks would wait for the
    // X server: the window asks for the focus once, as it is shown.
    panel.activateWindow();
    const int status = RunUntilClosed(panel, form, *settings);
    // Why a position was not kept is said once, now that the window has closed.
    if (!form.Ended() && !vorlane::WindowSystemKnowsPlaces()) {
        std::cerr << vorlane::PlaceUnknownReport(options.settings.path) << std::endl;
    }
    ReportUnkept(*settings);
    return status;
}
