#pragma once

#include "WireFrame.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

// A host that is nothing but a listening socket on 127.0.0.1: the test writes whatever frames
// it likes to the one contestant connection that comes in.
struct RawHost
{
    RawHost() { server.listen(QHostAddress::LocalHost, 0); }

    quint16 port() const { return server.serverPort(); }

    // Waits for the connection and for its whole log-in frame.
    bool takeLogin()
    {
        if (!QTest::qWaitFor([this] { return server.hasPendingConnections(); }, 5000))
            return false;
        peer = server.nextPendingConnection();
        Wire::FrameDecoder decoder;
        Wire::Frame frame;
        return QTest::qWaitFor(
            [&] {
                decoder.append(peer->readAll());
                const auto result = decoder.next(&frame);
                return result == Wire::FrameDecoder::Result::Frame && frame.kind == Rush::FrameKind::Login;
            },
            5000);
    }

    void write(const QByteArray &bytes)
    {
        peer->write(bytes);
        peer->flush();
    }

    // True once the contestant's end has closed the connection.
    bool waitForClose()
    {
        return QTest::qWaitFor([this] { return peer->state() == QAbstractSocket::UnconnectedState; }, 5000);
    }

    QTcpServer server;
    QTcpSocket *peer = nullptr;
};
