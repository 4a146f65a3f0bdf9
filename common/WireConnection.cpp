/*
 * Wraps one accepted descriptor on the host side. The constructor prepares the socket and creates
 * its notifiers and log-in timer. receive() feeds arriving bytes into the frame decoder together
 * with their arrival time. queue() and sendPending() buffer outgoing frames and hand them to the
 * kernel as far as it takes them, keeping the write notifier on while bytes remain. Send stamps
 * are requested per sendPending() and matched to the stream by byte count. A refused connection
 * shuts its write side once its buffer is empty, and setFailed() stops reading and writing.
 */
#include "WireConnection.h"

#include "Clock.h"
#include "StampedReceive.h"

#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

WireConnection::WireConnection(int fd) : m_fd(fd)
{
    const int one = 1;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
    // The result of enableSendStamps decides whether handOver tries stamped sends at all; handOver
    // clears the flag later if the kernel rejects a stamped send with EINVAL.
    m_canStamp = enableSendStamps(fd);

    info.handle = fd;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // If getpeername fails, peerAddress stays null and peerPort stays 0; the port is read from the
    // structure of the address family and converted from network order.
    if (::getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
        info.peerAddress = QHostAddress(reinterpret_cast<sockaddr *>(&address));
        if (address.ss_family == AF_INET)
            info.peerPort = ntohs(reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        else if (address.ss_family == AF_INET6)
            info.peerPort = ntohs(reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port);
    }
    info.acceptedAt = QDateTime::currentDateTime();
    m_acceptedNs = SteadyClock::instance().counter();
    m_read = new QSocketNotifier(fd, QSocketNotifier::Read);
    m_write = new QSocketNotifier(fd, QSocketNotifier::Write);
    // Off until sendPending leaves bytes behind: a socket that can be written to would otherwise
    // fire this notifier on every turn of the loop.
    m_write->setEnabled(false);
    m_loginDeadline = new QTimer();
    m_loginDeadline->setSingleShot(true);
}

WireConnection::~WireConnection()
{
    // Disabled and disconnected at once, so that nothing they still deliver reaches the server's
    // handlers once the descriptor below is closed and its number may be reused.
    m_read->setEnabled(false);
    m_write->setEnabled(false);
    m_read->disconnect();
    m_write->disconnect();
    m_read->deleteLater();
    m_write->deleteLater();
    m_loginDeadline->stop();
    m_loginDeadline->disconnect();
    m_loginDeadline->deleteLater();
    ::close(m_fd);
}

ssize_t WireConnection::receive(qint64 *arrivalNs)
{
    char buffer[kReceiveChunk];
    ssize_t n;
    do {
        n = receiveStamped(m_fd, buffer, sizeof buffer, arrivalNs);
    } while (n < 0 && errno == EINTR);
    // errno is saved around dropSendStamps because its own call may overwrite it, and the caller
    // tests errno for EAGAIN.
    if (n < 0 && m_stampsAsked) {
        const int error = errno;
        dropSendStamps();
        errno = error;
    }
    if (n > 0) {
        // Zero means receiveStamped gave no kernel stamp, so the current steady-clock reading
        // stands in as the arrival time.
        if (*arrivalNs == 0)
            *arrivalNs = SteadyClock::instance().counter();
        // Any byte moves a silent connection to LoggingIn, which the server's deadline treats as a
        // log-in under way.
        if (info.state == State::Silent)
            info.state = State::LoggingIn;
        // A refused connection's traffic is read and ignored until it closes.
        if (info.state != State::Refused)
            decoder.append(buffer, n);
    }
    return n;
}

WireConnection::Queued WireConnection::queue(const QByteArray &bytes)
{
    if (m_failed || info.state == State::Refused)
        return Queued::Refused;
    // A frame the other end would refuse is never sent.
    if (bytes.size() > 4 + qsizetype(Rush::kMaxFrameSize))
        return Queued::Refused;
    // Nothing is appended on Overflow; for example, 1,048,000 bytes waiting plus a 1,000-byte
    // frame is 1,049,000, which is more than 1,048,576.
    if (m_pending.size() + bytes.size() > kMaxPendingWrite)
        return Queued::Overflow;
    // Nothing waiting: the frame is shared, not copied (a broadcast queues one frame to all).
    if (m_pending.isEmpty())
        m_pending = bytes;
    else
        m_pending.append(bytes);
    return Queued::Yes;
}

bool WireConnection::sendPending()
{
    // Every call of a stamped hand-over asks for a stamp: the one of the last byte is kept.
    const bool stamping = m_stampNextSend;
    m_stampNextSend = false;
    // Reset so that sendStamp() gives 0 unless this call made a stamped hand-over.
    m_stampedByte = -1;
    qsizetype sent = 0;
    bool ok = true;
    while (sent < m_pending.size()) {
        bool stamped = stamping;
        const ssize_t n = handOver(m_pending.constData() + sent, static_cast<size_t>(m_pending.size() - sent), &stamped);
        if (n > 0) {
            m_bytesSent += std::uint32_t(n);
            if (stamped) {
                m_stampsAsked = true;
                // The stream index of the last byte handed over, wrapping at 2^32; for example,
                // after 100 bytes in all, it is byte 99.
                m_stampedByte = qint64(std::uint32_t(m_bytesSent - 1));
            }
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The kernel's buffer is full: the rest stays pending and the write notifier, enabled
        // below, resumes the send.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // A zero return or any other error is a failure; the bytes sent so far are still removed
        // before returning false.
        if (n <= 0) {
            ok = false;
            break;
        }
        sent += n;
    }
    if (sent == m_pending.size())
        m_pending.clear();
    else
        m_pending.remove(0, sent);
    if (!ok)
        return false;
    m_write->setEnabled(!m_pending.isEmpty());
    // With the buffer empty, the refusal reply has left, so the peer next sees the end of the
    // stream.
    if (info.state == State::Refused && m_pending.isEmpty())
        ::shutdown(m_fd, SHUT_WR);
    return true;
}

ssize_t WireConnection::handOver(const char *data, size_t size, bool *stamped)
{
    if (*stamped && m_canStamp) {
        const ssize_t n = sendStamped(m_fd, data, size);
        // Success or any error other than EINVAL goes back to the caller. EINVAL falls through to
        // a plain send, now and on later calls; MSG_NOSIGNAL keeps a closed peer from raising
        // SIGPIPE.
        if (n >= 0 || errno != EINVAL)
            return n;
        m_canStamp = false; // a kernel that takes no stamp request with a send
    }
    *stamped = false;
    return ::send(m_fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

qint64 WireConnection::sendStamp()
{
    if (m_stampedByte < 0)
        return 0;
    return takeSendStamp(m_fd, m_stampedByte);
}

void WireConnection::dropSendStamps()
{
    if (m_stampsAsked)
        takeSendStamp(m_fd);
}

void WireConnection::dropPending()
{
    m_pending.clear();
    m_write->setEnabled(false);
}

void WireConnection::setFailed()
{
    m_failed = true;
    dropPending();
    m_read->setEnabled(false);
}

void WireConnection::refuse()
{
    info.state = State::Refused;
    // Bytes still pending delay the shutdown until sendPending empties the buffer.
    if (m_pending.isEmpty())
        ::shutdown(m_fd, SHUT_WR);
}
