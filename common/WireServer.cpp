#include "WireServer.h"

#include "ErrorReporting.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

struct WireServer::Peer
{
    Connection info;
    QTcpSocket *socket = nullptr;
    QTimer *loginDeadline = nullptr;
    Wire::FrameDecoder decoder;
    bool closing = false; // refused: waiting for the reply to leave before the close
};

namespace {

// Case folding for A to Z only, as the unique-user-name rule compares.
QString foldAscii(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return out;
}

void release(QTcpSocket *socket)
{
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
}

} // namespace

WireServer::WireServer(QObject *parent) : QObject(parent) {}

WireServer::~WireServer()
{
    stop();
}

quint16 WireServer::portFromEnvironment()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("RUSH_PORT", &ok);
    return ok && port > 0 && port < 65536 ? static_cast<quint16>(port) : Rush::kDefaultPort;
}

bool WireServer::listen(const QHostAddress &address, quint16 port)
{
    stop();
    m_server = new QTcpServer(this);
    m_server->setListenBacklogSize(5);
    connect(m_server, &QTcpServer::newConnection, this, &WireServer::acceptPending);
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_error.clear();
    return true;
}

bool WireServer::isListening() const
{
    return m_server && m_server->isListening();
}

quint16 WireServer::serverPort() const
{
    return m_server ? m_server->serverPort() : 0;
}

void WireServer::stop()
{
    if (m_server) {
        m_server->close();
        m_server->deleteLater();
        m_server = nullptr;
    }
    auto connections = std::move(m_connections);
    m_connections.clear();
    for (auto &[handle, peer] : connections) {
        Q_UNUSED(handle);
        release(peer->socket);
        delete peer->loginDeadline;
    }
}

QList<WireServer::Connection> WireServer::connections() const
{
    QList<Connection> out;
    out.reserve(static_cast<qsizetype>(m_connections.size()));
    for (const auto &entry : m_connections)
        out.append(entry.second->info);
    return out;
}

const WireServer::Connection *WireServer::connection(qintptr handle) const
{
    const auto it = m_connections.find(handle);
    return it == m_connections.end() ? nullptr : &it->second->info;
}

bool WireServer::alive(qintptr handle, const Peer *peer) const
{
    const auto it = m_connections.find(handle);
    return it != m_connections.end() && it->second.get() == peer;
}

void WireServer::acceptPending()
{
    while (m_server && m_server->hasPendingConnections()) {
        QTcpSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        const qintptr handle = socket->socketDescriptor();
        if (static_cast<int>(m_connections.size()) >= m_maxConnections || handle < 0 ||
            m_connections.count(handle)) {
            release(socket);
            continue;
        }
        socket->setParent(nullptr);
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // Never buffer more than a few frames of one peer.
        socket->setReadBufferSize(4 * (Rush::kMaxFrameSize + 5));

        auto peer = std::make_unique<Peer>();
        peer->socket = socket;
        peer->info.handle = handle;
        peer->info.peerAddress = socket->peerAddress();
        peer->info.peerPort = socket->peerPort();
        peer->info.acceptedAt = QDateTime::currentDateTime();
        peer->loginDeadline = new QTimer();
        peer->loginDeadline->setSingleShot(true);
        Peer *raw = peer.get();
        m_connections.emplace(handle, std::move(peer));

        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readFrom(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, handle, raw] {
            if (alive(handle, raw))
                drop(handle);
        });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, handle, raw](QAbstractSocket::SocketError) {
            if (alive(handle, raw) && raw->socket->state() != QAbstractSocket::ConnectedState)
                drop(handle);
        });
        connect(raw->loginDeadline, &QTimer::timeout, this, [this, handle, raw] {
            if (alive(handle, raw) && !raw->info.loggedIn)
                drop(handle);
        });
        raw->loginDeadline->start(m_loginTimeoutMs);

        runGuarded([&] { emit connectionAccepted(handle); });
        if (alive(handle, raw) && raw->socket->bytesAvailable() > 0)
            readFrom(raw);
    }
}

void WireServer::readFrom(Peer *peer)
{
    const qintptr handle = peer->info.handle;
    char buffer[16384];
    while (alive(handle, peer) && !peer->closing && peer->socket->bytesAvailable() > 0) {
        const qint64 n = peer->socket->read(buffer, sizeof buffer);
        if (n <= 0)
            break;
        const char *data = buffer;
        qsizetype left = n;
        for (;;) {
            peer->decoder.feed(data, left);
            Wire::Frame frame;
            const auto result = peer->decoder.next(&frame);
            if (result == Wire::FrameDecoder::Result::Error) {
                drop(handle);
                return;
            }
            if (result == Wire::FrameDecoder::Result::NeedMore) {
                if (left == 0)
                    break;
                continue; // the header is in: now the body can be taken
            }
            handleFrame(peer, frame);
            if (!alive(handle, peer) || peer->closing)
                return;
        }
    }
}

void WireServer::handleFrame(Peer *peer, const Wire::Frame &frame)
{
    switch (frame.kind) {
    case Rush::FrameKind::Login:
        if (peer->info.loggedIn) {
            drop(peer->info.handle); // a second log-in breaks the protocol
            return;
        }
        handleLogin(peer, frame.login);
        return;
    case Rush::FrameKind::CodedMessage: {
        if (!peer->info.loggedIn)
            return;
        const qintptr handle = peer->info.handle;
        runGuarded([&] { emit codedMessage(handle, frame.msgId, frame.text); });
        return;
    }
    case Rush::FrameKind::LoginReply:
    case Rush::FrameKind::Broadcast:
        break;
    }
    drop(peer->info.handle); // only the host sends these
}

bool WireServer::nameTaken(const QString &userName) const
{
    const QString folded = foldAscii(userName);
    for (const auto &entry : m_connections) {
        const Connection &c = entry.second->info;
        if (c.loggedIn && foldAscii(c.login.userName) == folded)
            return true;
    }
    return false;
}

void WireServer::handleLogin(Peer *peer, const Wire::LoginInfo &login)
{
    const qintptr handle = peer->info.handle;
    bool accepted = !nameTaken(login.userName);
    if (accepted && m_admission) {
        accepted = false;
        const Connection snapshot = peer->info;
        runGuarded([&] { accepted = m_admission(snapshot, login); });
        if (!alive(handle, peer))
            return;
    }
    if (!accepted) {
        peer->closing = true;
        peer->loginDeadline->stop();
        if (write(peer, Wire::encodeLoginReply(false)))
            peer->socket->disconnectFromHost();
        return;
    }
    peer->info.loggedIn = true;
    peer->info.login = login;
    peer->loginDeadline->stop();
    if (!write(peer, Wire::encodeLoginReply(true)))
        return;
    runGuarded([&] { emit loginAccepted(handle); });
}

bool WireServer::write(Peer *peer, const QByteArray &bytes)
{
    // A peer that does not read what it is sent is dropped before its backlog grows without bound.
    if (peer->socket->bytesToWrite() > kMaxPendingWrite) {
        drop(peer->info.handle);
        return false;
    }
    peer->socket->write(bytes);
    peer->socket->flush();
    return true;
}

void WireServer::broadcast(const QString &text)
{
    const QByteArray bytes = Wire::encodeBroadcast(text);
    std::vector<qintptr> handles;
    handles.reserve(m_connections.size());
    for (const auto &entry : m_connections)
        handles.push_back(entry.first);
    for (qintptr handle : handles) {
        const auto it = m_connections.find(handle);
        if (it != m_connections.end() && !it->second->closing)
            write(it->second.get(), bytes);
    }
}

bool WireServer::sendCodedMessage(qintptr handle, qint32 msgId, const QString &text)
{
    const auto it = m_connections.find(handle);
    if (it == m_connections.end() || it->second->closing)
        return false;
    return write(it->second.get(), Wire::encodeCodedMessage(msgId, text));
}

void WireServer::drop(qintptr handle)
{
    const auto it = m_connections.find(handle);
    if (it == m_connections.end())
        return;
    std::unique_ptr<Peer> peer = std::move(it->second);
    m_connections.erase(it);
    const Connection info = peer->info;
    release(peer->socket);
    peer->loginDeadline->stop();
    peer->loginDeadline->deleteLater();
    runGuarded([&] { emit connectionClosed(handle, info); });
}
