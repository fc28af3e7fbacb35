// vorlane: the panel on Linux. Opens the window, sends its commands on the session bus.
#include <QApplication>

#include "linux/dbus_transport.h"
#include "linux/end_signals.h"
#include "linux/qt_panel.h"

int main(int argc, char* argv[]) {
    vorlane::CatchEndSignals();  // from the first moment: a signal must not lose the position
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorlane"));

    vorlane::DBusTransport transport;
    vorlane::QtPanel panel;
    vorlane::VorlaneForm form(panel, transport, vorlane::OpenFileProfile);
    panel.Attach(form);
    vorlane::OnEndSignal(&panel, [&panel] { panel.End(); });

    form.Open();
    if (form.Ended()) return vorlane::kRunTimeErrorStatus;  // the report is shown; no shutdown
    panel.KeepTitleBarOnScreen();
    panel.show();
    return QApplication::exec();
}
