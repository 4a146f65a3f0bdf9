#include "WebGate.h"

#include "Clock.h"
#include "RushMessages.h"
#include "StampedReceive.h"
#include "UserNameRule.h"

#include <QAbstractHttpServer>
#include <QEvent>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

namespace {

qint64 nowNs() { return SteadyClock::instance().counter(); }

// What the port logs: one line each, at most kBurst lines a minute, so that a flood of bad
// connections cannot fill the log; how many were left out is said with the next line.
void logLine(const QString &line)
{
    constexpr int kBurst = 20;
    static qint64 windowStart = 0;
    static int said = 0;
    static int leftOut = 0;
    const qint64 now = nowNs();
    if (now - windowStart > 60'000'000'000LL) {
        windowStart = now;
        said = 0;
    }
    if (said >= kBurst) {
        ++leftOut;
        return;
    }
    ++said;
    if (leftOut > 0) {
        std::fprintf(stderr, "rushhost: web port: %d more lines left out\n", leftOut);
        leftOut = 0;
    }
    std::fprintf(stderr, "rushhost: web port: %s\n", qPrintable(line));
}

QString peerText(const QTcpSocket *tcp)
{
    return tcp ? tcp->peerAddress().toString() + u':' + QString::number(tcp->peerPort()) : QStringLiteral("?");
}

// One message of the page's protocol, in one line of JSON.
QByteArray message(std::initializer_list<std::pair<const char *, QJsonValue>> fields)
{
    QJsonObject object;
    for (const auto &[key, value] : fields)
        object.insert(QLatin1String(key), value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The event of a broadcast that the phone marks with a vibration or a change of colour.
QString eventOf(const QString &broadcast, const DisplayState &before, const DisplayState &after)
{
    if (after.caption == u"恭喜" && before.caption != after.caption)
        return QStringLiteral("won");
    if (broadcast.isEmpty())
        return QString();
    switch (broadcast.front().unicode()) {
    case u'0': return after.caption == u"抢" ? QStringLiteral("start") : QString();
    case u'3': return QStringLiteral("prepare");
    case u'6': return QStringLiteral("cancel");
    default: return QString();
    }
}

struct PageFile
{
    const char *path;
    const char *resource;
    const char *type;
};
constexpr PageFile kPageFiles[] = {
    {"/", ":/web/index.html", "text/html; charset=utf-8"},
    {"/index.html", ":/web/index.html", "text/html; charset=utf-8"},
    {"/phone.js", ":/web/phone.js", "text/javascript; charset=utf-8"},
    {"/phone.css", ":/web/phone.css", "text/css; charset=utf-8"},
    {"/screen", ":/web/screen.html", "text/html; charset=utf-8"},
    {"/screen.js", ":/web/screen.js", "text/javascript; charset=utf-8"},
    {"/screen.css", ":/web/screen.css", "text/css; charset=utf-8"},
};

} // namespace

// Takes the port's connections as they come: descriptors beyond the limit are closed at once,
// the others get arrival stamps and go to the HTTP server.
class WebGate::Listener final : public QTcpServer
{
public:
    explicit Listener(WebGate &gate) : QTcpServer(&gate), m_gate(gate) {}
    using QTcpServer::addPendingConnection;

protected:
    void incomingConnection(qintptr fd) override { m_gate.accept(fd); }

private:
    WebGate &m_gate;
};

// Notes when the oldest data waiting on a connection reached this computer, before the
// connection's socket reads it, and keeps the connection within its share: a page connection
// within its bytes of requests in all, a WebSocket within its bytes a second, and either within
// what it leaves unread of what it is sent (a WebSocket answers every ping with a pong, a page
// connection every request with its reply). It watches the socket's read notifier.
class WebGate::Stamper final : public QObject
{
public:
    Stamper(int fd, QTcpSocket *tcp) : QObject(tcp), m_fd(fd), m_tcp(tcp) {}

    qint64 lastArrivalNs = 0;
    // When the data that the socket is reading now arrived, until a message of it is handled;
    // 0 when nothing read waits to be handled.
    qint64 unhandledSinceNs = 0;

    // From now on the connection carries a WebSocket.
    void becomeWebSocket()
    {
        m_webSocket = true;
        m_taken = 0;
        m_windowStartNs = nowNs();
    }

    // Closes the connection once the event being delivered has returned, with a line in the log.
    void closeLater(const QString &why)
    {
        if (m_closing)
            return;
        m_closing = true;
        logLine(QStringLiteral("%1 %2; closed").arg(peerText(m_tcp), why));
        QMetaObject::invokeMethod(m_tcp, [tcp = m_tcp] { tcp->abort(); }, Qt::QueuedConnection);
    }

    // Finds the socket's read notifier; false when the socket has none to watch.
    bool watch()
    {
        for (QSocketNotifier *n : m_tcp->findChildren<QSocketNotifier *>()) {
            if (n->type() == QSocketNotifier::Read) {
                n->installEventFilter(this);
                return true;
            }
        }
        return false;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::SockAct)
            return false;
        // Not closed here: the notifier is in the middle of delivering.
        if (m_closing)
            return true;
        qint64 arrival = 0;
        if (peekArrival(m_fd, &arrival)) {
            lastArrivalNs = arrival;
            if (unhandledSinceNs == 0) {
                unhandledSinceNs = arrival;
                // Whole messages of this read are handled before the event returns. A mark left
                // after it belongs to part of a message, which is dated by its last part when it
                // is whole: nothing waits for it, whoever sends parts of messages.
                QMetaObject::invokeMethod(
                    this,
                    [this, arrival] {
                        if (unhandledSinceNs == arrival)
                            unhandledSinceNs = 0;
                    },
                    Qt::QueuedConnection);
            }
        }
        if (m_tcp->bytesToWrite() > kMaxPendingWrite) {
            closeLater(QStringLiteral("reads too little of what it is sent"));
            return true;
        }
        int waiting = 0;
        if (::ioctl(m_fd, FIONREAD, &waiting) != 0)
            return false;
        if (m_webSocket && nowNs() - m_windowStartNs > 1'000'000'000) {
            m_windowStartNs = nowNs();
            m_taken = 0;
        }
        m_taken += waiting;
        if (!m_webSocket && m_taken > kMaxRequestBytes) {
            closeLater(QStringLiteral("sent more than %1 bytes of requests").arg(kMaxRequestBytes));
            return true;
        }
        if (m_webSocket && m_taken > kMaxSocketBytesPerSecond) {
            closeLater(QStringLiteral("sent more than %1 bytes in a second").arg(kMaxSocketBytesPerSecond));
            return true;
        }
        return false;
    }

private:
    int m_fd;
    QTcpSocket *m_tcp;
    qint64 m_taken = 0;
    qint64 m_windowStartNs = 0;
    bool m_webSocket = false;
    bool m_closing = false;
};

// The pages, the screen and the record, read-only. Everything else is 404; only GET is served.
class WebGate::Pages final : public QAbstractHttpServer
{
public:
    explicit Pages(WebGate &gate) : QAbstractHttpServer(&gate), m_gate(gate) {}

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        const QString path = request.url().path();
        // A WebSocket's opening request: the WebSocket server answers it, on the two paths that
        // have one; any other is refused (the missing handler answers and closes).
        if (!request.value(QByteArrayLiteral("upgrade")).isEmpty())
            return path == u"/ws" || path == u"/screen/ws";
        // A client that sends request after request without reading the replies would pile
        // them up here: past a backlog, the connection is closed instead of answered.
        if (socket->bytesToWrite() > kMaxPageBacklog) {
            const auto entry = m_gate.m_sockets.find(socket->socketDescriptor());
            if (entry != m_gate.m_sockets.end())
                entry->second.stamper->closeLater(QStringLiteral("reads too little of its replies"));
            // At once as well: nothing is left for the server to read and answer.
            socket->abort();
            return true;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        if (request.method() != QHttpServerRequest::Method::Get) {
            responder.write(QHttpServerResponder::StatusCode::MethodNotAllowed);
            return true;
        }
        if (path == u"/record.json") {
            respond(responder, m_gate.m_record, "application/json; charset=utf-8");
            return true;
        }
        for (const PageFile &page : kPageFiles) {
            if (path != QLatin1String(page.path))
                continue;
            QFile file(QString::fromLatin1(page.resource));
            if (!file.open(QIODevice::ReadOnly))
                break;
            respond(responder, file.readAll(), page.type);
            return true;
        }
        responder.write(QByteArrayLiteral("Not found\n"), "text/plain; charset=utf-8",
                        QHttpServerResponder::StatusCode::NotFound);
        return true;
    }

    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override
    {
        makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
    }

private:
    static void respond(QHttpServerResponder &responder, const QByteArray &body, const char *type)
    {
        responder.write(body,
                        {{"Content-Type", type},
                         {"Cache-Control", "no-store"},
                         {"X-Content-Type-Options", "nosniff"},
                         {"Content-Security-Policy",
                          "default-src 'self'; connect-src 'self' ws: wss:; img-src 'self' data:; "
                          "style-src 'self' 'unsafe-inline'"}});
    }

    WebGate &m_gate;
};

// The pages are compiled into a static library: their resources are registered by hand.
static void registerPages()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(page);
        return true;
    }();
    (void)registered;
}

WebGate::WebGate(QObject *parent) : QObject(parent)
{
    registerPages();
    m_sweep = new QTimer(this);
    connect(m_sweep, &QTimer::timeout, this, &WebGate::sweep);
    setLimits(Limits{});
}

void WebGate::setLimits(const Limits &limits)
{
    m_limits = limits;
    const int shortest = std::min({limits.pageLifetimeMs, limits.loginTimeoutMs, limits.pingIntervalMs});
    m_sweep->setInterval(std::clamp(shortest / 4, 20, 1000));
}

WebGate::~WebGate()
{
    stop();
    // The WebSockets are gone; their TCP sockets go with the listener, which the HTTP server
    // may have taken as its own.
    const QPointer<Listener> listener = m_listener;
    delete m_pages;
    delete listener.data();
}

quint16 WebGate::portFromEnvironment(int webPortSetting)
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("RUSH_WEB_PORT", &ok);
    const int port = ok ? fromEnvironment : webPortSetting;
    return port > 0 && port <= 65535 ? quint16(port) : 0;
}

bool WebGate::listen(const QHostAddress &address, quint16 port)
{
    // Made on the thread that runs the port, with everything it makes inside.
    if (!m_listener)
        m_listener = new Listener(*this);
    if (m_listener->isListening())
        return true;
    if (!m_listener->listen(address, port)) {
        m_error = m_listener->errorString();
        return false;
    }
    m_error.clear();
    m_sweep->start();
    return true;
}

// The HTTP server is made when the port takes its first connection, on the port's thread, and
// bound to the listening server once. Making it loads Qt's TLS plugins and OpenSSL (4–5 MB and
// several milliseconds), although the port serves plain HTTP only: a contest without phones or
// screens never pays for it.
void WebGate::makePages()
{
    if (m_pages)
        return;
    m_pages = new Pages(*this);
    connect(m_pages, &QAbstractHttpServer::newWebSocketConnection, this, &WebGate::takeWebSockets);
    m_pages->bind(m_listener);
}

bool WebGate::isListening() const { return m_listener && m_listener->isListening(); }

quint16 WebGate::serverPort() const { return m_listener ? m_listener->serverPort() : 0; }

void WebGate::stop()
{
    if (m_listener)
        m_listener->close();
    m_sweep->stop();
    // Deleted now, before any socket they use can go, and quietly: a WebSocket says it
    // disconnected as it is deleted.
    for (auto &entry : m_phones)
        entry.second.ws->disconnect(this);
    for (auto &entry : m_screens)
        entry.second.ws->disconnect(this);
    m_phones.clear();
    m_screens.clear();
    for (auto &entry : m_sockets) {
        if (QTcpSocket *tcp = entry.second.tcp) {
            tcp->abort();
            tcp->deleteLater();
        }
    }
    m_sockets.clear();
    m_tokens.fill(QString());
}

int WebGate::connectionCount() const
{
    int open = 0;
    for (const auto &entry : m_sockets)
        open += entry.second.tcp ? 1 : 0;
    return open;
}

const WebGate::Connection *WebGate::connection(qintptr handle) const
{
    const auto it = m_phones.find(handle);
    return it == m_phones.end() ? nullptr : &it->second.info;
}

// A connection beyond the shared limit, or beyond the limit of connections that are nobody yet,
// takes the place of the oldest that is nobody yet (a page fetch, a WebSocket not logged in);
// without such a one it is refused.
bool WebGate::makeRoom()
{
    // One pass: how many are nobody yet, and the oldest of them.
    int bare = 0;
    qintptr oldest = -1;
    qint64 oldestNs = 0;
    for (const auto &entry : m_sockets) {
        if (!entry.second.tcp)
            continue;
        const auto phone = m_phones.find(entry.first);
        if (entry.second.kind != Kind::Page && (phone == m_phones.end() || phone->second.info.loggedIn()))
            continue;
        ++bare;
        if (oldest < 0 || entry.second.acceptedNs < oldestNs) {
            oldest = entry.first;
            oldestNs = entry.second.acceptedNs;
        }
    }
    const int open = connectionCount() + (m_othersOpen ? m_othersOpen() : 0);
    if (open < m_maxConnections && bare < m_limits.maxBareConnections)
        return true;
    if (oldest < 0)
        return false;
    close(oldest, "made way for a new connection");
    return true;
}

// Screens have a limit of their own, so that they can never take the places of contestants. When
// they are all there, a new one takes the place of the oldest screen of the same computer (a
// screen that reloads comes back before its old connection is found gone) or of the oldest that
// has stopped answering pings; a screen that answers is never pushed out by another computer's.
// False when the new screen has no place.
bool WebGate::makeScreenRoom(const QHostAddress &peer)
{
    if (m_limits.maxScreens <= 0)
        return false;
    const qint64 now = nowNs();
    const qint64 silentNs = 2LL * m_limits.pingIntervalMs * 1'000'000LL;
    while (int(m_screens.size()) >= m_limits.maxScreens) {
        qintptr giving = -1;
        qint64 givingSince = 0;
        for (const auto &[handle, screen] : m_screens) {
            const bool sameComputer = screen.tcp && screen.tcp->peerAddress() == peer;
            const bool silent = now - screen.lastHeardNs > silentNs;
            if ((sameComputer || silent) && (giving < 0 || screen.acceptedNs < givingSince)) {
                giving = handle;
                givingSince = screen.acceptedNs;
            }
        }
        if (giving < 0)
            return false;
        close(giving, "made way for a new screen");
        screenGone(giving); // when close() found no socket to close, the screen still goes
    }
    return true;
}

void WebGate::accept(qintptr fd)
{
    // A descriptor the table still holds belongs to a socket on its way out: one already gone,
    // or one whose connection has closed and given its descriptor back, to be deleted once the
    // event that closed it has returned.
    if (const auto stale = m_sockets.find(fd);
        stale != m_sockets.end() && (!stale->second.tcp || stale->second.tcp->socketDescriptor() != fd)) {
        // A phone or a screen on it is gone as well; each takes its socket with it.
        phoneGone(fd);
        screenGone(fd);
        if (const auto left = m_sockets.find(fd); left != m_sockets.end()) {
            if (QTcpSocket *old = left->second.tcp)
                old->deleteLater();
            m_sockets.erase(left);
        }
    }
    if (m_sockets.count(fd) || !makeRoom()) {
        logLine(QStringLiteral("connection refused: the host has as many connections as it takes"));
        ::close(int(fd));
        return;
    }
    auto *tcp = new QTcpSocket(m_listener);
    if (!tcp->setSocketDescriptor(fd)) {
        delete tcp;
        ::close(int(fd));
        return;
    }
    const int on = 1;
    ::setsockopt(int(fd), SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
    tcp->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    auto *stamper = new Stamper(int(fd), tcp);
    stamper->watch();
    m_sockets[fd] = Socket{tcp, stamper, nowNs(), Kind::Page};
    makePages();
    m_listener->addPendingConnection(tcp);
}

void WebGate::takeWebSockets()
{
    while (m_pages->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> ws = m_pages->nextPendingWebSocketConnection();
        if (!ws)
            continue;
        // The WebSocket's own TCP connection, found by its peer.
        qintptr handle = -1;
        for (auto &entry : m_sockets) {
            QTcpSocket *tcp = entry.second.tcp;
            if (tcp && entry.second.kind == Kind::Page && tcp->peerPort() == ws->peerPort() &&
                tcp->peerAddress() == ws->peerAddress()) {
                handle = entry.first;
                break;
            }
        }
        const QString path = ws->requestUrl().path();
        if (handle < 0 || (path != u"/ws" && path != u"/screen/ws")) {
            ws->abort();
            ws.release()->deleteLater();
            continue;
        }
        if (path == u"/screen/ws" && !makeScreenRoom(ws->peerAddress())) {
            logLine(QStringLiteral("%1: a screen beyond the screens the host takes; closed").arg(peerText(m_sockets[handle].tcp)));
            ws->abort();
            ws.release()->deleteLater();
            continue;
        }
        Socket &socket = m_sockets[handle];
        socket.stamper->becomeWebSocket();
        ws->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        ws->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        QWebSocket *raw = ws.get();
        if (path == u"/screen/ws") {
            socket.kind = Kind::Screen;
            m_screens.emplace(handle, Screen{std::move(ws), socket.tcp, socket.acceptedNs, nowNs()});
            // A screen only listens: whatever it sends closes it.
            connect(raw, &QWebSocket::textMessageReceived, this,
                    [this, handle] { close(handle, "a screen sent a message"); });
            connect(raw, &QWebSocket::binaryMessageReceived, this,
                    [this, handle] { close(handle, "a screen sent a message"); });
            connect(raw, &QWebSocket::pong, this, [this, handle] {
                const auto it = m_screens.find(handle);
                if (it != m_screens.end())
                    it->second.lastHeardNs = nowNs();
            });
            connect(raw, &QWebSocket::disconnected, this, [this, handle] { screenGone(handle); });
            if (!m_screen.isEmpty())
                send(*raw, m_screens.at(handle).tcp, m_screen);
            continue;
        }
        socket.kind = Kind::Phone;
        Phone phone{std::move(ws), socket.tcp, Connection{}, DisplayState{}, nowNs(), nowNs(), 0};
        phone.info.handle = handle;
        phone.info.peerAddress = raw->peerAddress();
        phone.info.peerPort = raw->peerPort();
        phone.info.acceptedAt = QDateTime::currentDateTime();
        m_phones.emplace(handle, std::move(phone));
        connect(raw, &QWebSocket::textMessageReceived, this,
                [this, handle](const QString &text) { phoneMessage(handle, text); });
        connect(raw, &QWebSocket::binaryMessageReceived, this,
                [this, handle] { close(handle, "binary message on the contestant socket"); });
        connect(raw, &QWebSocket::pong, this, [this, handle] {
            const auto it = m_phones.find(handle);
            if (it != m_phones.end())
                it->second.lastHeardNs = nowNs();
            const auto socket = m_sockets.find(handle);
            if (socket != m_sockets.end())
                socket->second.stamper->unhandledSinceNs = 0;
        });
        connect(raw, &QWebSocket::disconnected, this, [this, handle] { phoneGone(handle); });
        emit connectionAccepted(handle);
    }
}

bool WebGate::countMessage(Phone &phone)
{
    const qint64 now = nowNs();
    phone.lastHeardNs = now;
    if (now - phone.windowStartNs > 1'000'000'000) {
        phone.windowStartNs = now;
        phone.messagesInWindow = 0;
    }
    return ++phone.messagesInWindow <= kMaxMessagesPerSecond;
}

void WebGate::phoneMessage(qintptr handle, const QString &text)
{
    const auto it = m_phones.find(handle);
    if (it == m_phones.end())
        return;
    Phone &phone = it->second;
    const auto socket = m_sockets.find(handle);
    if (socket != m_sockets.end())
        socket->second.stamper->unhandledSinceNs = 0;
    if (!countMessage(phone)) {
        close(handle, "more than the messages a second a contestant sends");
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject()) {
        close(handle, "a message that is not a JSON object");
        return;
    }
    const QJsonObject fields = document.object();
    const QString type = fields.value(u"type").toString();
    if (type == u"login")
        phoneLogin(phone, fields);
    else if (type == u"buzz")
        phoneBuzz(phone);
    // Anything else is a page newer than this host: ignored.
}

void WebGate::phoneLogin(Phone &phone, const QJsonObject &fields)
{
    const qintptr handle = phone.info.handle;
    if (phone.info.state != State::Silent) {
        close(handle, "a second log-in on one connection");
        return;
    }
    phone.info.state = State::LoggingIn;
    const QJsonValue numberValue = fields.value(u"number");
    const double numberDouble = numberValue.toDouble(-1);
    const int number = numberValue.isDouble() && numberDouble == int(numberDouble) ? int(numberDouble) : 0;
    const QString team = fields.value(u"team").toString();
    const QString token = fields.value(u"token").toString();
    Wire::LoginInfo login;
    login.userName = QString::number(number) + u',' + team;
    login.applicationName = QStringLiteral("rushweb");
    login.applicationVersion = QStringLiteral("web");

    int seat = 0;
    if (number >= Rush::kMinContestant && number <= Rush::kMaxContestant) {
        // A phone that comes back with its seat's token takes the seat back from its own
        // connection that has not yet been found gone.
        if (!token.isEmpty() && token == m_tokens[std::size_t(number)]) {
            for (auto &entry : m_phones) {
                const Connection &other = entry.second.info;
                if (entry.first != handle && other.loggedIn() && other.seat == number &&
                    other.login.userName == login.userName) {
                    close(entry.first, "replaced by the same contestant's new connection");
                    break;
                }
            }
        }
        const Connection snapshot = phone.info;
        seat = m_admission ? m_admission(snapshot, login) : number;
    }
    // The admission may have changed the table.
    const auto it = m_phones.find(handle);
    if (it == m_phones.end())
        return;
    Phone &admitted = it->second;
    if (seat <= 0) {
        admitted.info.state = State::Refused;
        send(*admitted.ws, admitted.tcp,
             message({{"type", QStringLiteral("refused")}, {"reason", Rush::refusedLoginText()}}));
        admitted.ws->close(QWebSocketProtocol::CloseCodeNormal, QStringLiteral("refused"));
        return;
    }
    admitted.info.state = State::LoggedIn;
    admitted.info.login = login;
    admitted.info.seat = seat;
    QString &seatToken = m_tokens[std::size_t(seat)];
    if (token.isEmpty() || token != seatToken) {
        const quint64 a = QRandomGenerator::system()->generate64();
        const quint64 b = QRandomGenerator::system()->generate64();
        seatToken = QString::number(a, 16) + QString::number(b, 16);
    }
    send(*admitted.ws, admitted.tcp,
         message({{"type", QStringLiteral("welcome")}, {"number", seat}, {"userName", login.userName}, {"token", seatToken}}));
    reactToLoginVerified(admitted.display);
    emit loginAccepted(handle);
    const auto again = m_phones.find(handle);
    if (again != m_phones.end())
        sendState(again->second, QString());
}

void WebGate::phoneBuzz(Phone &phone)
{
    // As on rushpad, a dimmed button sends nothing.
    if (!phone.info.loggedIn() || !phone.display.enabled)
        return;
    const auto socket = m_sockets.find(phone.info.handle);
    qint64 arrival = socket != m_sockets.end() ? socket->second.stamper->lastArrivalNs : 0;
    if (arrival <= 0)
        arrival = nowNs();
    emit codedMessage(phone.info.handle, Rush::kBuzzBase + phone.info.seat, phone.info.login.userName, arrival);
}

void WebGate::sendState(Phone &phone, const QString &event)
{
    send(*phone.ws, phone.tcp,
         message({{"type", QStringLiteral("state")},
                  {"caption", phone.display.caption},
                  {"enabled", phone.display.enabled},
                  {"lines", QJsonArray::fromStringList(phone.display.lines)},
                  {"event", event}}));
}

bool WebGate::send(QWebSocket &ws, const QPointer<QTcpSocket> &tcp, const QByteArray &text)
{
    if (tcp && tcp->bytesToWrite() > kMaxPendingWrite) {
        logLine(QStringLiteral("%1 reads too little; closed").arg(peerText(tcp)));
        ws.abort();
        return false;
    }
    ws.sendTextMessage(QString::fromUtf8(text));
    ws.flush();
    return true;
}

qint64 WebGate::oldestUnhandledNs() const
{
    // Data read but not yet handled is normally handled within a turn or two of the event
    // loop; an older mark belongs to a part of a message and is not waited for.
    const qint64 staleNs = m_limits.unhandledMarkLifetimeMs * 1'000'000LL;
    const qint64 now = nowNs();
    qint64 oldest = 0;
    std::vector<pollfd> waiting;
    for (const auto &entry : m_phones) {
        if (!entry.second.info.loggedIn())
            continue;
        waiting.push_back(pollfd{int(entry.first), POLLIN, 0});
        const auto socket = m_sockets.find(entry.first);
        const qint64 mark = socket != m_sockets.end() ? socket->second.stamper->unhandledSinceNs : 0;
        if (mark > 0 && now - mark < staleNs && (oldest == 0 || mark < oldest))
            oldest = mark;
    }
    if (!waiting.empty() && ::poll(waiting.data(), waiting.size(), 0) > 0) {
        for (const pollfd &p : waiting) {
            qint64 arrival = 0;
            if ((p.revents & POLLIN) && peekArrival(p.fd, &arrival) && (oldest == 0 || arrival < oldest))
                oldest = arrival;
        }
    }
    return oldest;
}

void WebGate::broadcast(const QString &text) { sendToPhones(text, false); }

std::vector<WebGate::Handoff> WebGate::broadcastTimed(const QString &text) { return sendToPhones(text, true); }

std::vector<WebGate::Handoff> WebGate::sendToPhones(const QString &text, bool drawOrder)
{
    std::vector<Handoff> handoffs;
    // Sending may close a connection; the handles are taken first.
    std::vector<qintptr> handles;
    for (const auto &entry : m_phones) {
        if (entry.second.info.loggedIn())
            handles.push_back(entry.first);
    }
    if (drawOrder)
        std::shuffle(handles.begin(), handles.end(), *QRandomGenerator::global());
    for (qintptr handle : handles) {
        const auto it = m_phones.find(handle);
        if (it == m_phones.end())
            continue;
        Phone &phone = it->second;
        const DisplayState before = phone.display;
        const DisplayEffects effects = reactToBroadcast(phone.display, phone.info.login.userName, text);
        if (!effects.changed)
            continue;
        const qint64 handedNs = nowNs();
        sendState(phone, eventOf(text, before, phone.display));
        handoffs.push_back({handle, handedNs});
    }
    return handoffs;
}

bool WebGate::sendCodedMessage(qintptr handle, qint32 msgId, const QString &)
{
    const auto it = m_phones.find(handle);
    if (it == m_phones.end() || !it->second.info.loggedIn())
        return false;
    if (!reactToCodedMessage(it->second.display, msgId).changed)
        return true;
    sendState(it->second, msgId == Rush::kFoulNoticeId ? QStringLiteral("fouled") : QString());
    return true;
}

void WebGate::setScreen(const QByteArray &json)
{
    if (json == m_screen)
        return;
    m_screen = json;
    std::vector<qintptr> handles;
    for (const auto &entry : m_screens)
        handles.push_back(entry.first);
    for (qintptr handle : handles) {
        const auto it = m_screens.find(handle);
        if (it != m_screens.end())
            send(*it->second.ws, it->second.tcp, m_screen);
    }
}

void WebGate::setRecord(const QByteArray &json) { m_record = json; }

void WebGate::close(qintptr handle, const char *why)
{
    const auto socket = m_sockets.find(handle);
    if (socket == m_sockets.end())
        return;
    logLine(QStringLiteral("%1: %2; closed").arg(peerText(socket->second.tcp), QLatin1String(why)));
    if (m_phones.count(handle)) {
        m_phones.at(handle).ws->abort(); // raises disconnected, and so phoneGone
        phoneGone(handle);
        return;
    }
    if (m_screens.count(handle)) {
        m_screens.at(handle).ws->abort();
        screenGone(handle);
        return;
    }
    if (QTcpSocket *tcp = socket->second.tcp) {
        tcp->abort();
        tcp->deleteLater();
    }
    m_sockets.erase(socket);
}

void WebGate::phoneGone(qintptr handle)
{
    const auto it = m_phones.find(handle);
    if (it == m_phones.end())
        return;
    const Connection info = it->second.info;
    forget(handle, std::move(it->second.ws));
    m_phones.erase(it);
    emit connectionClosed(handle, info);
}

void WebGate::screenGone(qintptr handle)
{
    const auto it = m_screens.find(handle);
    if (it == m_screens.end())
        return;
    forget(handle, std::move(it->second.ws));
    m_screens.erase(it);
}

// A WebSocket and its TCP socket go once the signal that ended them has returned, the WebSocket
// first: whichever of the two owns the other, neither is deleted twice.
void WebGate::forget(qintptr handle, std::unique_ptr<QWebSocket> ws)
{
    ws.release()->deleteLater();
    const auto socket = m_sockets.find(handle);
    if (socket == m_sockets.end())
        return;
    if (QTcpSocket *tcp = socket->second.tcp)
        tcp->deleteLater();
    m_sockets.erase(socket);
}

// Once a second: page connections past their time, connections that leave too much of what they
// are sent unread, WebSockets that never logged in, and phones and screens that stopped
// answering are closed; the others are pinged.
void WebGate::sweep()
{
    const qint64 now = nowNs();
    std::vector<std::pair<qintptr, const char *>> closing;
    for (auto it = m_sockets.begin(); it != m_sockets.end();) {
        if (!it->second.tcp) {
            it = m_sockets.erase(it);
            continue;
        }
        if (it->second.kind == Kind::Page && now - it->second.acceptedNs > m_limits.pageLifetimeMs * 1'000'000LL)
            closing.emplace_back(it->first, "page connection past its time");
        else if (it->second.tcp->bytesToWrite() > kMaxPendingWrite)
            closing.emplace_back(it->first, "reads too little of what it is sent");
        ++it;
    }
    const qint64 pongTimeoutNs = m_limits.pongTimeoutMs * 1'000'000LL;
    for (auto &entry : m_phones) {
        Phone &phone = entry.second;
        const qint64 age = now - m_sockets[entry.first].acceptedNs;
        if (!phone.info.loggedIn() && age > m_limits.loginTimeoutMs * 1'000'000LL)
            closing.emplace_back(entry.first, "no log-in in time");
        else if (now - phone.lastHeardNs > pongTimeoutNs)
            closing.emplace_back(entry.first, "no answer to pings");
    }
    for (const auto &entry : m_screens) {
        if (now - entry.second.lastHeardNs > pongTimeoutNs)
            closing.emplace_back(entry.first, "no answer to pings");
    }
    if (now - m_lastPingNs > m_limits.pingIntervalMs * 1'000'000LL) {
        m_lastPingNs = now;
        for (auto &entry : m_phones)
            entry.second.ws->ping();
        for (auto &entry : m_screens)
            entry.second.ws->ping();
    }
    for (const auto &[handle, why] : closing)
        close(handle, why);
}
