// vorlane: the panel on Linux. Opens the window, sends its commands on the session bus.
#include <QApplication>

#include "linux/dbus_transport.h"
#include "linux/qt_panel.h"
#include "linux/qt_panel_service.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorlane"));

    vorlane::DBusTransport transport;
    vorlane::QtPanel panel;
    vorlane::VorlaneForm form(panel, transport, vorlane::OpenFileProfile);
    panel.Attach(form);

    form.Open();
    if (form.Ended()) return vorlane::kRunTimeErrorStatus;  // the report is shown; no shutdown
    // Scripts reach the panel once start-up has run, on the connection of its commands.
    vorlane::QtPanelService service(transport, panel, form);
    panel.KeepTitleBarOnScreen();
    panel.show();
    return QApplication::exec();
}
