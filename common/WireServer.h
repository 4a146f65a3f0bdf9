#pragma once

#include "WireConnection.h"
#include "WireFrame.h"

#include <QDateTime>
#include <QHostAddress>
#include <QObject>

#include <deque>
#include <vector>
#include <functional>
#include <limits>
#include <map>
#include <memory>

class QSocketNotifier;
class QTcpServer;
class QTimer;
struct epoll_event;

// The host's end of the wire: listens, keeps the table of open connections, runs the log-in
// exchange, orders what arrives by its arrival and raises the events the network service
// needs. Each connection's own socket work is WireConnection's. Runs on the thread it lives on.
class WireServer : public QObject
{
    Q_OBJECT
public:
    using State = WireConnection::State;
    using Connection = WireConnection::Info;

    // Decides a log-in: the seat it takes (above 0), or 0 to refuse it. Without one, every
    // log-in is admitted without a seat.
    using Admission = std::function<int(const Connection &connection, const Wire::LoginInfo &login)>;

    static constexpr int kDefaultMaxConnections = 256;
    // Connections not logged in have a limit of their own, below the total, so that a crowd of
    // connections that never log in cannot keep the contestants out.
    static constexpr int kDefaultMaxBareConnections = 128;
    static constexpr int kDefaultLoginTimeoutMs = 10000;
    // A connection that has sent nothing at all by then is closed; one that has started its
    // log-in keeps the log-in deadline.
    static constexpr int kDefaultSilenceTimeoutMs = 2000;
    // Sixty contestants that connect in the same moment all wait in the kernel's queue.
    static constexpr int kListenBacklog = 64;
    static constexpr qint64 kMaxPendingWrite = WireConnection::kMaxPendingWrite;

    explicit WireServer(QObject *parent = nullptr);
    ~WireServer() override;

    void setAdmission(Admission admission) { m_admission = std::move(admission); }
    void setMaxConnections(int max) { m_maxConnections = max; }
    void setMaxBareConnections(int max) { m_maxBareConnections = max; }
    // When the oldest message that reached the host another way and is not yet handled arrived
    // (steady clock, ns), 0 for none: messages that arrived after it wait for it, briefly.
    void setWaitingElsewhere(std::function<qint64()> oldest) { m_waitingElsewhere = std::move(oldest); }
    // Connections open elsewhere (another port of the same host) that count against the limit.
    void setOtherConnections(std::function<int()> count) { m_otherConnections = std::move(count); }
    void setLoginTimeout(int ms) { m_loginTimeoutMs = ms; }
    void setSilenceTimeout(int ms) { m_silenceTimeoutMs = ms; }

    // Listens with a backlog of kListenBacklog. Port 0 takes an ephemeral port.
    bool listen(const QHostAddress &address, quint16 port);
    bool isListening() const;
    quint16 serverPort() const;
    QString errorString() const { return m_error; }

    // Stops listening and drops every connection without raising any event.
    void stop();

    int connectionCount() const { return static_cast<int>(m_connections.size()); }
    int loggedInCount() const;
    // Open connections in ascending order of handle.
    QList<Connection> connections() const;
    const Connection *connection(qintptr handle) const;

    // When one connection's copy of a broadcast left: the kernel's stamp of it going out, or
    // where the kernel gives none, the moment right before the call that hands it over; on the
    // steady clock (std::chrono::steady_clock in nanoseconds); 0 when it was held back or could
    // not be sent whole.
    struct Handoff
    {
        qintptr handle = -1;
        qint64 steadyNs = 0;
    };

    // While buzzes are being handled, what is written is held briefly so that a burst leaves in
    // few segments; flush() sends what is held now, for news that must not wait.
    // A broadcast goes to the connections that are logged in, in ascending order of handle.
    void broadcast(const QString &text);
    // The same, leaving at once even while buzzes are being handled, each copy as the table is
    // walked: for news whose first copy must not wait for the others to be held (the winner).
    // Returns when the call that handed over the first whole copy had returned (steady clock), 0
    // when no copy went whole.
    qint64 broadcastNow(const QString &text);
    // The same, telling when each connection's copy was handed over (for the start, from which
    // each contestant is timed), in the order the copies went out. That order is drawn at random
    // each time: the copies leave one after the other, and a fixed order would give the same
    // contestants a head start in every near-tie.
    std::vector<Handoff> broadcastTimed(const QString &text);
    bool sendCodedMessage(qintptr handle, qint32 msgId, const QString &text);
    void flush();
    // Reads what waits on every logged-in connection now and handles, in order of arrival, the
    // messages that arrived before arrivalNs (steady clock): for a message that reached the host
    // another way, so that it is judged after those that came first. The rest keep their turn.
    void handleArrivedBefore(qint64 arrivalNs);

    // The port to listen on: RUSH_PORT from the environment when set to a valid port, else 9009.
    static quint16 portFromEnvironment();

signals:
    void connectionAccepted(qintptr handle);
    void loginAccepted(qintptr handle);
    // arrivalNs: when the message's last byte reached this computer, on the steady clock
    // (std::chrono::steady_clock in nanoseconds). Messages that are waiting on several
    // connections at once are raised in the order of their arrival.
    void codedMessage(qintptr handle, qint32 msgId, const QString &text, qint64 arrivalNs);
    // The connection is already out of the list; info is its last state.
    void connectionClosed(qintptr handle, const WireServer::Connection &info);

private:
    using Peer = WireConnection;
    class Listener;
    struct Arrival
    {
        qint64 time;
        qintptr handle;
        Wire::Frame frame;
    };
    // Longest stretch of handling before the event loop gets a turn.
    static constexpr qint64 kQueueSliceNs = 2'000'000;
    // Bytes read from one connection before the others get a turn.
    static constexpr qsizetype kReadSlice = 65536;
    // Frames of one connection waiting to be handled before it is read no further.
    static constexpr int kMaxQueuedPerPeer = 32;

    void accept(qintptr fd);
    void readable(qintptr handle);
    void drain(Peer *peer, std::vector<Arrival> &arrivals, bool *buzzSeen);
    void handleFrame(Peer *peer, const Wire::Frame &frame, qint64 arrivalNs);
    void handleLogin(Peer *peer, const Wire::LoginInfo &login);
    // Adds the bytes to what the peer has to send; false when it takes no more.
    bool queue(Peer *peer, const QByteArray &bytes);
    bool write(Peer *peer, const QByteArray &bytes);
    void flushPending(Peer *peer);
    void flushDeferred();
    void markFailed(Peer *peer);
    void enqueue(std::vector<Arrival> &arrivals);
    bool waitForElsewhere(qint64 arrivalNs);
    qint64 drainWaiting(qintptr except, qint64 before, std::vector<Arrival> &arrivals, std::vector<qintptr> *later);
    std::vector<qintptr> waitingConnections();
    void probeWaiting(qintptr handle, bool watch);
    int pollProbe();
    void scheduleSlice();
    // Handles what waits, in order of arrival, up to what arrived at before.
    // Hold keeps what the handlers wrote for the next call, which is to come in the same turn.
    enum class Output { Send, Hold };
    void processQueue(qint64 before = std::numeric_limits<qint64>::max(), Output output = Output::Send);
    void sweepFailed();
    void updateReading(Peer *peer);
    void drop(qintptr handle);
    bool alive(qintptr handle, const Peer *peer) const;
    void loginDeadlinePassed(qintptr handle);
    bool makeRoomForNewConnection();

    Listener *m_server = nullptr;
    std::deque<Arrival> m_queue;
    bool m_processing = false;
    bool m_sliceScheduled = false;
    // Connections with output held back while the queue is handled: written once per slice,
    // or sooner once the oldest has waited kMaxHoldNs.
    static constexpr qint64 kMaxHoldNs = 200'000;
    std::vector<qintptr> m_deferred;
    qint64 m_deferredSince = 0;
    bool m_deferredFlushScheduled = false;
    std::map<qintptr, std::unique_ptr<Peer>> m_connections;
    // An epoll set of the logged-in connections that tells which of them hold a message
    // (-1 if the system gave none: a poll over them all does instead).
    int m_waitingProbe = -1;
    std::vector<epoll_event> m_readyEvents;
    Admission m_admission;
    std::function<int()> m_otherConnections;
    std::function<qint64()> m_waitingElsewhere;
    // Since when the queue has waited for a message elsewhere; 0 when it is not waiting.
    qint64 m_waitingSinceNs = 0;
    // The longest the queue waits for a message that arrived before its own: the other way's
    // handling takes a few turns of the event loop.
    static constexpr qint64 kMaxWaitElsewhereNs = 3'000'000;
    QString m_error;
    int m_maxConnections = kDefaultMaxConnections;
    int m_maxBareConnections = kDefaultMaxBareConnections;
    int m_loginTimeoutMs = kDefaultLoginTimeoutMs;
    int m_silenceTimeoutMs = kDefaultSilenceTimeoutMs;
};
