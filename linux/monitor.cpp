// vorlane-monitor: listens on the session bus like a receiver and prints each command of the
// panel as it arrives, one line each: its name, its code and its value ("centre 0x50 14225000").
//
//   vorlane-monitor [--count N] [--timestamps]
//     --count N      exit after N commands
//     --timestamps   start each line with the arrival time, seconds on the monotonic clock
//
// The line "listening ..." comes first, once the bus has installed the match rule: the rule is
// added without an answer, so one call to the bus is made and answered before saying so.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "core/commands.h"
#include "linux/receiver_bus.h"

namespace {

class Monitor final : public QObject {
    Q_OBJECT

public:
    Monitor(long long count, bool timestamps) : remaining_(count), timestamps_(timestamps) {}

public slots:
    void Receive(qint32 code, qint32 value) {
        if (timestamps_) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            std::printf("%lld.%06ld ", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000);
        }
        const std::string_view name = vorlane::CommandName(code);
        std::printf("%.*s 0x%02x %d\n", static_cast<int>(name.size()), name.data(),
                    static_cast<unsigned>(code), value);
        std::fflush(stdout);
        if (remaining_ > 0 && --remaining_ == 0) QCoreApplication::quit();
    }

private:
    long long remaining_;  // 0: no limit
    bool timestamps_;
};

int Usage() {
    std::fputs("usage: vorlane-monitor [--count N] [--timestamps]\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    long long count = 0;
    bool timestamps = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--count" && i + 1 < argc) {
            char* end = nullptr;
            count = std::strtoll(argv[++i], &end, 10);
            if (*end != '\0' || count <= 0) return Usage();
        } else if (arg == "--timestamps") {
            timestamps = true;
        } else {
            return Usage();
        }
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        std::fprintf(stderr, "vorlane-monitor: no D-Bus session bus: %s\n",
                     bus.lastError().message().toLocal8Bit().constData());
        return 1;
    }
    Monitor monitor(count, timestamps);
    const QString member = QString::fromLatin1(vorlane::kMessageName.data(),
                                               static_cast<qsizetype>(vorlane::kMessageName.size()));
    if (!bus.connect(QString(), QString::fromLatin1(vorlane::kReceiverPath),
                     QString::fromLatin1(vorlane::kReceiverInterface), member,
                     QString::fromLatin1(vorlane::kCommandSignature), &monitor,
                     SLOT(Receive(qint32, qint32)))) {
        std::fprintf(stderr, "vorlane-monitor: cannot subscribe: %s\n",
                     bus.lastError().message().toLocal8Bit().constData());
        return 1;
    }
    // The bus handles one connection's messages in order: once this call is answered, the
    // match rule sent before it is in place.
    bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    std::printf("listening on the session bus: %s.%s\n", vorlane::kReceiverInterface,
                member.toLatin1().constData());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

#include "monitor.moc"
