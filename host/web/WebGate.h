#pragma once

#include "DisplayReaction.h"
#include "WireServer.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QTcpSocket;
class QTimer;
class QWebSocket;

// The host's web port: the phone contestants' page and their WebSocket, the stream screen and
// the session's rush record, over HTTP on a port of its own.
//
// A phone contestant is a connection like a rushpad's: it logs in under the same admission,
// takes a seat, buzzes with the kernel's arrival stamp of its TCP connection, and raises the
// same events as the wire server, so the network service treats both alike. What the phone
// shows is worked out here, by the same rules as rushpad's window, and sent to the page whole.
//
// The port takes no command: prepare, start, cancel and settings stay with the host. Whatever
// arrives on it is bounded (request and message sizes, messages per second, connections that
// never become anything), and a connection that breaks the rules is closed and logged.
// Runs on the thread it lives on.
class WebGate : public QObject
{
    Q_OBJECT
public:
    using Connection = WireServer::Connection;
    using State = WireServer::State;
    using Admission = WireServer::Admission;
    using Handoff = WireServer::Handoff;

    static constexpr quint16 kDefaultPort = 9010;
    // What a page connection may send in all: the page needs a few short requests.
    static constexpr qint64 kMaxRequestBytes = 16384;
    static constexpr qint64 kMaxMessageBytes = 4096;
    // A finger taps a few times a second; a page that sends more is not a contestant.
    static constexpr int kMaxMessagesPerSecond = 40;
    // What a WebSocket may send in any second: a contestant's page sends a few short messages,
    // a screen only answers pings.
    static constexpr qint64 kMaxSocketBytesPerSecond = 16384;
    static constexpr qint64 kMaxPendingWrite = 1 << 20;
    // Replies a page connection may leave unread before it asks for more.
    static constexpr qint64 kMaxPageBacklog = 256 * 1024;

    // How long connections may stay without becoming anything; tests shorten them.
    struct Limits
    {
        // Page fetches and WebSockets not logged in, together; the oldest make way for new ones.
        int maxBareConnections = 128;
        // A connection that is not a WebSocket serves its page requests within this, then closes.
        int pageLifetimeMs = 10000;
        int loginTimeoutMs = 10000;
        int pingIntervalMs = 5000;
        // A phone that has not answered a ping for this long is gone (its seat is freed; the
        // page comes back to the same seat when it can).
        int pongTimeoutMs = 15000;
        // Screens open at once (a projector, a streaming program, a spare); they are pinged
        // like phones and closed when they stop answering.
        int maxScreens = 8;
        // A phone's data read but not handled within this is part of a message that never came
        // whole; no buzz waits for it.
        int unhandledMarkLifetimeMs = 50;
    };

    explicit WebGate(QObject *parent = nullptr);
    ~WebGate() override;

    void setAdmission(Admission admission) { m_admission = std::move(admission); }
    void setLimits(const Limits &limits);
    // Connections open on the wire port count against the same limit.
    void setConnectionCap(int max, std::function<int()> othersOpen)
    {
        m_maxConnections = max;
        m_othersOpen = std::move(othersOpen);
    }

    bool listen(const QHostAddress &address, quint16 port);
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const { return m_error; }
    // Closes the port and every connection without raising any event.
    void stop();

    // Every open connection of the port: page fetches, screens and phones.
    int connectionCount() const;
    // A phone contestant's connection, or null.
    const Connection *connection(qintptr handle) const;

    // When the oldest phone message that has reached this computer but is not yet handled
    // arrived (steady clock, ns), 0 for none.
    qint64 oldestUnhandledNs() const;

    // To every phone that is logged in, as rushpad would show it.
    void broadcast(const QString &text);
    // The same, telling when each phone's copy was handed over, in the order the copies went
    // out: an order drawn at random each time, so that no phone is always ahead of another.
    std::vector<Handoff> broadcastTimed(const QString &text);
    bool sendCodedMessage(qintptr handle, qint32 msgId, const QString &text);

    // The stream screen as it is now (a JSON object), sent to every screen that watches.
    void setScreen(const QByteArray &json);
    // The session's rush record (a JSON array), served at /record.json.
    void setRecord(const QByteArray &json);

    // The port to listen on, 0 for none: RUSH_WEB_PORT when set to a port number (0 switches
    // the port off), else the WebPort setting given.
    static quint16 portFromEnvironment(int webPortSetting);

signals:
    void connectionAccepted(qintptr handle);
    void loginAccepted(qintptr handle);
    void codedMessage(qintptr handle, qint32 msgId, const QString &text, qint64 arrivalNs);
    void connectionClosed(qintptr handle, const WebGate::Connection &info);

private:
    class Listener;
    class Pages;
    class Stamper;
    enum class Kind { Page, Phone, Screen };
    // Every accepted TCP connection, by descriptor, whatever it became.
    struct Socket
    {
        QPointer<QTcpSocket> tcp;
        Stamper *stamper = nullptr;
        qint64 acceptedNs = 0;
        Kind kind = Kind::Page;
    };
    struct Phone
    {
        std::unique_ptr<QWebSocket> ws;
        QPointer<QTcpSocket> tcp;
        Connection info;
        DisplayState display;
        qint64 lastHeardNs = 0;
        qint64 windowStartNs = 0;
        int messagesInWindow = 0;
    };
    struct Screen
    {
        std::unique_ptr<QWebSocket> ws;
        QPointer<QTcpSocket> tcp;
        qint64 acceptedNs = 0;
        qint64 lastHeardNs = 0;
    };

    void accept(qintptr fd);
    void makePages();
    bool makeRoom();
    bool makeScreenRoom(const QHostAddress &peer);
    void takeWebSockets();
    void phoneMessage(qintptr handle, const QString &text);
    void phoneLogin(Phone &phone, const QJsonObject &fields);
    void phoneBuzz(Phone &phone);
    void sendState(Phone &phone, const QString &event);
    bool send(QWebSocket &ws, const QPointer<QTcpSocket> &tcp, const QByteArray &text);
    void close(qintptr handle, const char *why);
    void phoneGone(qintptr handle);
    void screenGone(qintptr handle);
    void forget(qintptr handle, std::unique_ptr<QWebSocket> ws);
    void sweep();
    bool countMessage(Phone &phone);
    std::vector<Handoff> sendToPhones(const QString &text, bool drawOrder);

    Listener *m_listener = nullptr;
    Pages *m_pages = nullptr;
    QTimer *m_sweep = nullptr;
    std::map<qintptr, Socket> m_sockets;
    std::map<qintptr, Phone> m_phones;
    std::map<qintptr, Screen> m_screens;
    // What a phone shows to come back to its seat after a drop, by seat; given at log-in.
    std::array<QString, Rush::kMaxContestant + 1> m_tokens;
    Admission m_admission;
    std::function<int()> m_othersOpen;
    int m_maxConnections = WireServer::kDefaultMaxConnections;
    qint64 m_lastPingNs = 0;
    Limits m_limits;
    QByteArray m_screen;
    QByteArray m_record = QByteArrayLiteral("[]");
    QString m_error;
};
