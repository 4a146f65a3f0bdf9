#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QTest>
#include <QWebSocket>

// A phone contestant's page, as a test drives it: a WebSocket to the host's web port that keeps
// every message the host sent, in order.
class TestPhone : public QObject
{
public:
    TestPhone()
    {
        connect(&ws, &QWebSocket::textMessageReceived, this, [this](const QString &text) {
            // Text that is not a JSON object becomes an empty object and is still appended, so the
            // log keeps one entry per message received.
            messages.append(QJsonDocument::fromJson(text.toUtf8()).object());
        });
        connect(&ws, &QWebSocket::disconnected, this, [this] { ++disconnects; });
    }

    bool open(quint16 port, const QString &path = QStringLiteral("/ws"))
    {
        ws.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
        // Returns false when no connection is made within 5000 ms.
        return QTest::qWaitFor([this] { return ws.state() == QAbstractSocket::ConnectedState; }, 5000);
    }

    void send(const QJsonObject &message)
    {
        ws.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        ws.flush();
    }

    // Sends the log-in and waits for the host's answer: true when welcomed.
    bool logIn(int number, const QString &team, const QString &token = {})
    {
        // Only messages that arrive after this point can answer the log-in, so a welcome or
        // refusal left from an earlier log-in does not end the wait.
        const qsizetype before = messages.size();
        // An empty token is still sent as the "token" field.
        send({{"type", "login"}, {"number", number}, {"team", team}, {"token", token}});
        const auto answered = [this, before] {
            for (qsizetype i = before; i < messages.size(); ++i) {
                const QString type = messages[i].value(QStringLiteral("type")).toString();
                if (type == QStringLiteral("welcome") || type == QStringLiteral("refused"))
                    return true;
            }
            return false;
        };
        if (!QTest::qWaitFor(answered, 5000))
            return false;
        // True only when the newest welcome carries the requested number. With no welcome at all,
        // the empty object's number reads as 0.
        return last(QStringLiteral("welcome")).value(QStringLiteral("number")).toInt() == number;
    }

    void buzz() { send({{"type", "buzz"}}); }

    // The last message of that type, or an empty object.
    QJsonObject last(const QString &type) const
    {
        // Scanning from the end finds the newest message of that type. When none exists, callers
        // read empty strings, false or 0 from the empty object.
        for (qsizetype i = messages.size() - 1; i >= 0; --i) {
            if (messages[i].value(QStringLiteral("type")).toString() == type)
                return messages[i];
        }
        return {};
    }
    QString caption() const { return last(QStringLiteral("state")).value(QStringLiteral("caption")).toString(); }
    bool enabled() const { return last(QStringLiteral("state")).value(QStringLiteral("enabled")).toBool(); }
    QString event() const { return last(QStringLiteral("state")).value(QStringLiteral("event")).toString(); }
    QStringList lines() const
    {
        QStringList out;
        // Entries in "lines" that are not strings come out as empty strings.
        for (const QJsonValue &v : last(QStringLiteral("state")).value(QStringLiteral("lines")).toArray())
            out << v.toString();
        return out;
    }
    // Whether any state so far came with that event.
    bool sawEvent(const QString &event) const
    {
        // Checks every state message in the log, not just the latest, so an event that a later
        // state replaced still counts.
        for (const QJsonObject &m : messages) {
            if (m.value(QStringLiteral("type")).toString() == QStringLiteral("state") &&
                m.value(QStringLiteral("event")).toString() == event)
                return true;
        }
        return false;
    }
    QString token() const { return last(QStringLiteral("welcome")).value(QStringLiteral("token")).toString(); }
    bool connected() const { return ws.state() == QAbstractSocket::ConnectedState; }

    QWebSocket ws;
    QList<QJsonObject> messages;
    int disconnects = 0;
};
