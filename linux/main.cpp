// vorlane: the panel on Linux. Opens the window, sends its commands on the session bus.
#include <QApplication>

#include "linux/dbus_transport.h"
#include "linux/end_signals.h"
#include "linux/qt_panel.h"
#include "linux/session_bus.h"

int main(int argc, char* argv[]) {
    vorlane::CatchEndSignals();  // from the first moment: a signal must not lose the position
    // The bus first, before Qt looks for it: a bus that did not answer here must not be met
    // again, without a bound, by Qt's own use of it.
    vorlane::DBusTransport transport;
    if (!transport.Connected()) vorlane::KeepOffTheSessionBus();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vorlane"));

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
