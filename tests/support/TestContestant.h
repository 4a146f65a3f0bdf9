#pragma once

#include "WireClient.h"

#include <QSignalSpy>
#include <QStringList>
#include <QTest>

// A contestant program's connection, as a test drives it: logs in over loopback and keeps
// everything the host sent it, in order ("B:" + broadcast text, "C:" + MsgID for coded messages).
class TestContestant : public QObject
{
public:
    TestContestant(quint16 port, const QString &userName)
    {
        client.setAddress(QStringLiteral("127.0.0.1"));
        client.setPort(port);
        client.setUserName(userName);
        connect(&client, &WireClient::loginVerdict, this, [this](bool ok) { verdicts.append(ok); });
        connect(&client, &WireClient::broadcast, this,
                [this](const QString &t) { received.append(QStringLiteral("B:") + t); });
        connect(&client, &WireClient::codedMessage, this,
                [this](qint32 id, const QString &) { received.append(QStringLiteral("C:") + QString::number(id)); });
        connect(&client, &WireClient::disconnected, this, [this] { ++disconnects; });
    }

    // Opens the connection and waits for the host's verdict.
    bool logIn()
    {
        if (!client.open())
            return false;
        if (!QTest::qWaitFor([this] { return !verdicts.isEmpty(); }, 5000))
            return false;
        return verdicts.last();
    }

    void buzz(int msgId, const QString &text = {})
    {
        client.sendCodedMessage(msgId, text.isNull() ? client.userName() : text);
    }

    QStringList broadcasts() const
    {
        QStringList out;
        for (const QString &r : received) {
            if (r.startsWith(QLatin1String("B:")))
                out << r.mid(2);
        }
        return out;
    }

    WireClient client;
    QList<bool> verdicts;
    QStringList received;
    int disconnects = 0;
};
