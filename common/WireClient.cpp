/*
 * Connects to the host at a numeric IPv4 address, sends the log-in frame once connected, and turns
 * each decoded frame into a signal. open() builds a fresh socket and close() or finish() tears it
 * down. A socket dropped while a signal handler runs waits in m_retired until the outermost
 * SocketScope ends. onReadyRead works in time slices and keeps undecoded bytes in m_decoder, so a
 * read from a nested event loop or a queued slice carries on where the last stopped. Any protocol
 * fault ends the connection.
 */
#include "WireClient.h"

#include "Clock.h"
#include "ErrorReporting.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

// Handlers of the socket's signals may run nested event loops (a message box); the socket
// must outlive the signal it is delivering whatever they do.
class WireClient::SocketScope
{
public:
    // Scopes nest through m_readDepth; retired sockets are released only when the outermost one
    // ends.
    explicit SocketScope(WireClient *client) : m_client(client) { ++m_client->m_readDepth; }
    ~SocketScope()
    {
        if (--m_client->m_readDepth == 0)
            m_client->releaseRetired();
    }

private:
    WireClient *m_client;
};

bool WireClient::isDottedIPv4(const QString &text)
{
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    for (const QString &part : parts) {
        if (part.isEmpty() || part.size() > 3)
            return false;
        for (QChar c : part) {
            if (c < u'0' || c > u'9')
                return false;
        }
        if (part.toInt() > 255)
            return false;
    }
    return true;
}

WireClient::WireClient(QObject *parent) : QObject(parent), m_port(Rush::kDefaultPort)
{
    m_applicationName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

WireClient::~WireClient()
{
    qDeleteAll(m_retired);
    if (m_socket) {
        // Cut from this object first, so the signals abort() raises reach no handler of a
        // half-destroyed client.
        m_socket->disconnect(this);
        m_socket->abort();
        delete m_socket;
    }
}

bool WireClient::open()
{
    QHostAddress address;
    if (m_address.trimmed().isEmpty()) {
        m_error = QStringLiteral("No host address given");
        return false;
    }
    if (!isDottedIPv4(m_address.trimmed()) || !address.setAddress(m_address.trimmed())) {
        m_error = QStringLiteral("Not a numeric IPv4 address: ") + m_address;
        return false;
    }
    // Ends any earlier connection; disconnected is emitted only if that one had logged in to the
    // point of onConnected.
    close();
    m_decoder = Wire::FrameDecoder();
    m_socket = new QTcpSocket(this);
    // Room for four of the largest frames with five more bytes each.
    m_socket->setReadBufferSize(4 * (Rush::kMaxFrameSize + 5));
    connect(m_socket, &QTcpSocket::connected, this, &WireClient::onConnected);
    connect(m_socket, &QTcpSocket::readyRead, this, &WireClient::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        const SocketScope scope(this);
        finish();
    });
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        const SocketScope scope(this);
        if (m_socket)
            m_error = m_socket->errorString();
        // While connected, the disconnected signal does the closing; an error before that, such as
        // a refused connection, finishes here.
        if (m_socket && m_socket->state() != QAbstractSocket::ConnectedState)
            finish();
    });
    m_socket->connectToHost(address, m_port);
    return true;
}

void WireClient::close()
{
    finish();
}

void WireClient::finish()
{
    if (!m_socket)
        return;
    QTcpSocket *socket = m_socket;
    // Cleared before abort(), so handlers it re-enters see no socket and do not finish twice.
    m_socket = nullptr;
    socket->disconnect(this);
    socket->abort();
    // Inside a handler the socket may still be delivering a signal, so it waits for
    // releaseRetired.
    if (m_readDepth > 0)
        m_retired.append(socket);
    else
        socket->deleteLater();
    m_decoder = Wire::FrameDecoder(); // what the closed connection left unread goes with it
    const bool wasActive = m_active;
    m_active = false;
    m_loggedIn = false;
    m_verdictSeen = false;
    // A connection attempt that never connected emits nothing; the reason is left in m_error.
    if (wasActive)
        runGuarded([this] { emit disconnected(); });
}

void WireClient::onConnected()
{
    const SocketScope scope(this);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    m_active = true;
    Wire::LoginInfo login;
    login.userName = m_userName;
    login.applicationName = m_applicationName;
    login.applicationVersion = QStringLiteral("1.0");
    m_socket->write(Wire::encodeLogin(login));
    m_socket->flush();
    // A connected handler may close or reopen; the pointer check keeps the read from touching a
    // replaced or deleted socket.
    QPointer<QTcpSocket> socket = m_socket;
    runGuarded([this] { emit connected(); });
    if (socket && socket == m_socket && m_socket->bytesAvailable() > 0)
        onReadyRead();
}

void WireClient::sendCodedMessage(qint32 msgId, const QString &text)
{
    // A message sent before the connection is up, or after it ends, is dropped without notice.
    if (!m_socket || !m_active)
        return;
    m_socket->write(Wire::encodeCodedMessage(msgId, text));
    m_socket->flush();
}

void WireClient::releaseRetired()
{
    for (QTcpSocket *socket : std::exchange(m_retired, {}))
        socket->deleteLater();
}

// Takes frames in arrival order until the socket has nothing more or the slice's time is up.
// Everything not yet decoded stays in members, not in locals: a handler may enter the event
// loop (a dialog), and a read from there carries on where this one stopped.
void WireClient::onReadyRead()
{
    const SocketScope scope(this);
    QPointer<QTcpSocket> socket = m_socket;
    const qint64 sliceEnd = SteadyClock::instance().counter() + kSliceNs;
    while (socket && socket == m_socket) {
        if (SteadyClock::instance().counter() >= sliceEnd) {
            // At most kSliceNs per call, so other events get the thread between slices.
            scheduleSlice();
            return;
        }
        Wire::Frame frame;
        const auto result = m_decoder.next(&frame);
        if (result == Wire::FrameDecoder::Result::Error) {
            m_error = m_decoder.errorString();
            finish();
            return;
        }
        if (result == Wire::FrameDecoder::Result::Frame) {
            handleFrame(frame);
            continue;
        }
        // Only what one slice can handle is read ahead.
        if (m_socket->bytesAvailable() <= 0)
            return;
        m_decoder.append(m_socket->read(kReadChunk));
    }
}

void WireClient::scheduleSlice()
{
    // At most one continuation is queued however many slices run out.
    if (m_sliceScheduled)
        return;
    m_sliceScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_sliceScheduled = false;
        if (m_socket)
            onReadyRead();
    });
}

void WireClient::handleFrame(const Wire::Frame &frame)
{
    switch (frame.kind) {
    case Rush::FrameKind::LoginReply:
        // A second verdict ends the connection through the finish() below.
        if (m_verdictSeen) {
            m_error = QStringLiteral("The host answered the log-in twice");
            break;
        }
        m_verdictSeen = true;
        m_loggedIn = frame.accepted;
        runGuarded([&] { emit loginVerdict(frame.accepted); });
        return;
    case Rush::FrameKind::Broadcast:
        runGuarded([&] { emit broadcast(frame.text); });
        return;
    case Rush::FrameKind::CodedMessage:
        runGuarded([&] { emit codedMessage(frame.msgId, frame.text); });
        return;
    case Rush::FrameKind::Login:
        m_error = QStringLiteral("The host sent a log-in frame");
        break;
    }
    // Reached only from a fault, with m_error set.
    finish();
}
