#pragma once

#include "WireFrame.h"

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>

#include <cstdint>

class QSocketNotifier;
class QTimer;

// One connection of the host on its raw socket: the descriptor with its notifiers, the bytes
// waiting to leave, the frames being cut from what arrives, and where it stands in its log-in.
// What the connections mean together (the table, the log-in rules, the order of arrivals) is
// the server's.
class WireConnection
{
public:
    // Where a connection is in its log-in.
    enum class State {
        Silent,    // accepted, nothing heard yet
        LoggingIn, // it has sent something, its log-in is not decided
        LoggedIn,  // admitted: it takes part in the rush
        Refused,   // the refusal leaves, then the connection closes
    };

    // What the rest of the host sees of a connection.
    struct Info
    {
        qintptr handle = -1;
        QHostAddress peerAddress;
        quint16 peerPort = 0;
        QDateTime acceptedAt;
        State state = State::Silent;
        Wire::LoginInfo login; // userName and the other texts, set when the log-in is accepted
        int seat = 0;          // what the admission gave it

        bool loggedIn() const { return state == State::LoggedIn; }
    };

    // A peer that leaves more than this unread is dropped before its backlog grows without bound.
    static constexpr qint64 kMaxPendingWrite = 1 << 20;

    // Takes the accepted descriptor: non-blocking, no Nagle delay, arrival stamps on.
    explicit WireConnection(int fd);
    // Closes the descriptor; its notifiers and timer go at the next turn of the event loop, since
    // they may be in the middle of delivering.
    ~WireConnection();
    WireConnection(const WireConnection &) = delete;
    WireConnection &operator=(const WireConnection &) = delete;

    Info info;
    QSocketNotifier *readNotifier() const { return m_read; }
    QSocketNotifier *writeNotifier() const { return m_write; }
    QTimer *loginDeadline() const { return m_loginDeadline; }
    qint64 acceptedNs() const { return m_acceptedNs; }

    // The most one receive() reads. A read that returns less took everything the kernel held.
    static constexpr qsizetype kReceiveChunk = 16384;
    // Reads once into the decoder. Returns the bytes read, 0 at the end of the stream, -1 with
    // errno set otherwise; arrivalNs is when they reached this computer (steady clock).
    ssize_t receive(qint64 *arrivalNs);
    Wire::FrameDecoder decoder;

    enum class Queued { Yes, Refused, Overflow };
    // Adds bytes to what waits to leave. Refused: the connection failed or was refused, or the
    // frame is larger than the other end takes; Overflow: the peer reads too little.
    Queued queue(const QByteArray &bytes);
    // Hands what waits to the kernel, as far as it takes it; false on a socket error. A refused
    // connection's write side is shut once all has left.
    bool sendPending();
    bool hasPending() const { return !m_pending.isEmpty(); }
    void dropPending();
    // The next sendPending() asks the kernel to stamp when the last byte it hands over leaves for
    // the network; sendStamp() then gives that moment.
    void stampNextSend(bool on) { m_stampNextSend = on; }
    // When the last byte of the latest stamped sendPending() left, on the steady clock; 0 when
    // the kernel has not said (yet). Every other stamp waiting is dropped.
    qint64 sendStamp();
    // Drops the send stamps that wait: one that comes late, or twice for a segment sent again,
    // would keep the socket reporting an error condition, and its notifiers firing, until taken.
    void dropSendStamps();
    // Refuses the log-in: once the refusal has left, the write side is shut.
    void refuse();

    // End of stream, a socket error or a protocol breach: the connection goes at the next sweep,
    // whatever its state (a buzz that arrived before still counts). Reading and writing stop.
    bool failed() const { return m_failed; }
    void setFailed();

    bool deferred = false; // output held while buzzes are handled
    int queued = 0;        // its frames waiting in the server's queue

private:
    // One send() of data; with *stamped, asking for the kernel's stamp of its leaving where the
    // kernel takes such a request (*stamped false where it does not).
    ssize_t handOver(const char *data, size_t size, bool *stamped);

    int m_fd = -1;
    QSocketNotifier *m_read = nullptr;
    QSocketNotifier *m_write = nullptr;
    QTimer *m_loginDeadline = nullptr;
    QByteArray m_pending;
    qint64 m_acceptedNs = 0; // on the steady clock
    bool m_failed = false;
    bool m_canStamp = false; // the kernel stamps sends on this socket
    bool m_stampNextSend = false;
    bool m_stampsAsked = false;    // ever: from then on, stamps may come at any time
    std::uint32_t m_bytesSent = 0; // numbers the stream's bytes as the kernel's stamps do
    qint64 m_stampedByte = -1;     // the last byte of the latest stamped send
};
