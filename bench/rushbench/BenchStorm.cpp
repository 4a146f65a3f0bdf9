#include "BenchRoles.h"

#include "Clock.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTcpServer>
#include <QTimer>

#include <cstdio>

// Bare probe connections to the host, as contestant programs sweeping for hosts make them:
// open, and close as soon as connected (or after 50 ms). args: port, probes per second.
int runBenchStorm(const QStringList &args)
{
    const quint16 port = static_cast<quint16>(args.value(0).toUInt());
    const int rate = args.value(1, QStringLiteral("1200")).toInt();
    if (port == 0 || rate <= 0)
        return 2;
    const std::int64_t start = SteadyClock::instance().counter();
    std::int64_t sent = 0;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.setInterval(1);
    QObject::connect(&pace, &QTimer::timeout, [&] {
        const std::int64_t elapsed = SteadyClock::instance().counter() - start;
        const std::int64_t due = elapsed * rate / 1'000'000'000;
        for (; sent < due; ++sent) {
            auto *probe = new QTcpSocket;
            QObject::connect(probe, &QTcpSocket::connected, probe, [probe] {
                probe->abort();
                probe->deleteLater();
            });
            QObject::connect(probe, &QTcpSocket::errorOccurred, probe, [probe] { probe->deleteLater(); });
            QTimer::singleShot(50, probe, [probe] {
                probe->abort();
                probe->deleteLater();
            });
            probe->connectToHost(QHostAddress::LocalHost, port);
        }
    });
    pace.start();
    return QCoreApplication::exec();
}

// A plain TCP echo on loopback: the yardstick round trip. Prints "port <n>".
int runBenchEcho(const QStringList &)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("port %u\n", server.serverPort());
    std::fflush(stdout);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                s->write(s->readAll());
                s->flush();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    return QCoreApplication::exec();
}
