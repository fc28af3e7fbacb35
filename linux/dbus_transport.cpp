#include "linux/dbus_transport.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QString>
#include <iostream>

#include "linux/receiver_bus.h"

namespace vorlane {

DBusTransport::DBusTransport()
    : bus_(QDBusConnection::sessionBus()), connected_(bus_.isConnected()) {
    if (!connected_) {
        std::cerr << "vorlane: no D-Bus session bus (" << bus_.lastError().message().toStdString()
                  << "); commands to the receiver go nowhere\n";
    }
}

void DBusTransport::Post(std::int32_t command_code, std::int32_t value) {
    if (!connected_) return;
    static const QString member = QString::fromLatin1(kMessageName.data(),
                                                      static_cast<qsizetype>(kMessageName.size()));
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kReceiverPath),
                                                     QString::fromLatin1(kReceiverInterface),
                                                     member);
    signal << qint32{command_code} << qint32{value};
    bus_.send(signal);
}

}  // namespace vorlane
