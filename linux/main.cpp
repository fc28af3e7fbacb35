// vorlane: the panel on Linux. Opens the window, sends its commands on the session bus.
#include <QApplication>

#include "linux/dbus_transport.h"
#include "linux/late_window.h"
#include "linux/qt_panel.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorlane"));

    vorlane::DBusTransport transport;
    vorlane::LateWindow window;
    vorlane::VorlaneForm form(window, transport, vorlane::OpenFileProfile);

    form.Open();  // the first commands leave before the window's controls are made
    if (form.Ended()) return vorlane::kRunTimeErrorStatus;  // the report is shown; no shutdown
    vorlane::QtPanel& panel = window.Window();
    panel.Attach(form);
    panel.KeepTitleBarOnScreen();
    panel.show();
    return QApplication::exec();
}
