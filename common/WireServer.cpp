#include "WireServer.h"

#include "Clock.h"
#include "ErrorReporting.h"
#include "Helpers.h"
#include "StampedReceive.h"

#include <QRandomGenerator>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

// Connections are served on their raw sockets rather than through QTcpSocket, so that every
// read can carry the kernel's arrival time of its data (SO_TIMESTAMPNS): a buzz is timed from
// when it reached this computer, not from when the event loop came round to it, and buzzes
// waiting on several connections are taken in the order in which they arrived.

class WireServer::Listener : public QTcpServer
{
public:
    explicit Listener(WireServer *owner) : QTcpServer(owner), m_owner(owner) {}

protected:
    void incomingConnection(qintptr fd) override { m_owner->accept(fd); }

private:
    WireServer *m_owner;
};

WireServer::WireServer(QObject *parent)
    : QObject(parent), m_waitingProbe(::epoll_create1(EPOLL_CLOEXEC))
{
}

WireServer::~WireServer()
{
    stop();
    if (m_waitingProbe >= 0)
        ::close(m_waitingProbe);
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
    m_server = new Listener(this);
    m_server->setListenBacklogSize(kListenBacklog);
    if (!m_server->listen(address, port)) {
        m_error = m_server->errorString();
        delete m_server;
        m_server = nullptr;
        return false;
    }
    m_error.clear();
    // Stamping arrivals is switched on for the whole system lazily: asking for it on the
    // listening socket now means it is in force by the time contestants buzz.
    const int one = 1;
    ::setsockopt(static_cast<int>(m_server->socketDescriptor()), SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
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
    m_queue.clear();
    m_deferred.clear();
    connections.clear(); // each closes its socket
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

void WireServer::accept(qintptr handle)
{
    const int fd = static_cast<int>(handle);
    if (m_connections.count(handle) || !makeRoomForNewConnection()) {
        ::close(fd);
        return;
    }
    auto peer = std::make_unique<Peer>(fd);
    Peer *raw = peer.get();
    m_connections.emplace(handle, std::move(peer));

    connect(raw->readNotifier(), &QSocketNotifier::activated, this, [this, handle] { readable(handle); });
    connect(raw->writeNotifier(), &QSocketNotifier::activated, this, [this, handle, raw] {
        if (!alive(handle, raw))
            return;
        raw->dropSendStamps(); // a waiting one also wakes this notifier
        flushPending(raw);
    });
    connect(raw->loginDeadline(), &QTimer::timeout, this, [this, handle, raw] {
        if (alive(handle, raw))
            loginDeadlinePassed(handle);
    });
    raw->loginDeadline()->start(std::min(m_silenceTimeoutMs, m_loginTimeoutMs));

    runGuarded([&] { emit connectionAccepted(handle); });
}

// Reads everything the kernel holds for the peer, each frame stamped with the arrival time of
// the read that completed it.
void WireServer::drain(Peer *peer, std::vector<Arrival> &arrivals, bool *buzzSeen)
{
    if (peer->failed())
        return;
    qsizetype taken = 0;
    // A bounded share per turn and per backlog: a peer that floods the host waits for its
    // frames to be handled, and never holds the event loop or grows the queue without bound.
    while (taken < kReadSlice && peer->queued < kMaxQueuedPerPeer) {
        qint64 arrival = 0;
        const ssize_t n = peer->receive(&arrival);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            markFailed(peer); // end of stream or a socket error
            return;
        }
        taken += n;
        Wire::Frame frame;
        Wire::FrameDecoder::Result result;
        while ((result = peer->decoder.next(&frame)) == Wire::FrameDecoder::Result::Frame) {
            if (frame.kind == Rush::FrameKind::CodedMessage)
                *buzzSeen = true;
            ++peer->queued;
            arrivals.push_back({arrival, peer->info.handle, std::move(frame)});
        }
        if (result == Wire::FrameDecoder::Result::Error) {
            markFailed(peer);
            return;
        }
        // A read that did not fill the buffer took all the kernel held; whatever comes next
        // arrived after it, and the event loop reports it again.
        if (n < Peer::kReceiveChunk)
            break;
    }
    updateReading(peer);
}

// Reading pauses while a connection's backlog is full and stops once it has failed.
void WireServer::updateReading(Peer *peer)
{
    peer->readNotifier()->setEnabled(!peer->failed() && peer->queued < kMaxQueuedPerPeer);
}

void WireServer::readable(qintptr handle)
{
    const auto it = m_connections.find(handle);
    if (it == m_connections.end())
        return;
    std::vector<Arrival> arrivals;
    bool buzzSeen = false;
    drain(it->second.get(), arrivals, &buzzSeen);
    // A coded message may race others already waiting on other connections: those that hold
    // something that arrived before it are read now, and everything is handled in the order of
    // arrival. Those whose first byte came later are read only once what arrived before their
    // first byte is handled, so that the winner's announcement does not wait for their reading.
    std::vector<qintptr> later;
    qint64 laterFrom = std::numeric_limits<qint64>::max();
    if (buzzSeen) {
        qint64 newest = 0;
        for (const Arrival &a : arrivals)
            newest = std::max(newest, a.time);
        laterFrom = drainWaiting(handle, newest, arrivals, &later);
    }
    enqueue(arrivals);
    if (!later.empty()) {
        // Output other than the announcements already sent leaves with what the later ones add.
        processQueue(laterFrom, Output::Hold);
        std::vector<Arrival> rest;
        bool ignored = false;
        for (const qintptr h : later) {
            const auto peer = m_connections.find(h);
            if (peer != m_connections.end())
                drain(peer->second.get(), rest, &ignored);
        }
        enqueue(rest);
    }
    processQueue();
}

// The queue stays in order of arrival; of equal times, the one read first stays first.
void WireServer::enqueue(std::vector<Arrival> &arrivals)
{
    for (Arrival &a : arrivals) {
        const auto at = std::upper_bound(m_queue.begin(), m_queue.end(), a.time,
                                         [](qint64 t, const Arrival &b) { return t < b.time; });
        m_queue.insert(at, std::move(a));
    }
}

void WireServer::handleArrivedBefore(qint64 arrivalNs)
{
    if (m_processing)
        return;
    std::vector<Arrival> arrivals;
    drainWaiting(-1, arrivalNs, arrivals, nullptr);
    enqueue(arrivals);
    processQueue(arrivalNs);
    // What arrived later waits for its turn of the event loop.
    if (!m_queue.empty())
        scheduleSlice();
}

// Reads what waits on the logged-in connections other than except and arrived before `before`
// (as told by a peek at the arrival of the first byte each holds). The others are listed in
// later, when given, and the earliest of their arrivals is returned; anything a connection
// holds arrived no earlier than its first byte.
qint64 WireServer::drainWaiting(qintptr except, qint64 before, std::vector<Arrival> &arrivals,
                                std::vector<qintptr> *later)
{
    qint64 laterFrom = std::numeric_limits<qint64>::max();
    bool buzzSeen = false;
    for (const qintptr handle : waitingConnections()) {
        const auto peer = m_connections.find(handle);
        if (handle == except || peer == m_connections.end() || !peer->second->info.loggedIn())
            continue;
        qint64 first = 0;
        if (peekArrival(static_cast<int>(handle), &first) && first >= before) {
            if (later)
                later->push_back(handle);
            laterFrom = std::min(laterFrom, first);
            continue;
        }
        drain(peer->second.get(), arrivals, &buzzSeen);
    }
    return laterFrom;
}

// The logged-in connections that hold something to read. The probe, an epoll set of them, lists
// just those in one call however many are connected; without it, one poll over all of them.
std::vector<qintptr> WireServer::waitingConnections()
{
    std::vector<qintptr> waiting;
    if (m_waitingProbe >= 0) {
        const int n = pollProbe();
        for (int i = 0; i < n; ++i)
            waiting.push_back(m_readyEvents[std::size_t(i)].data.fd);
        return waiting;
    }
    std::vector<pollfd> all;
    all.reserve(m_connections.size());
    for (auto &entry : m_connections) {
        if (entry.second->info.loggedIn() && !entry.second->failed())
            all.push_back(pollfd{static_cast<int>(entry.first), POLLIN, 0});
    }
    if (!all.empty() && ::poll(all.data(), all.size(), 0) > 0) {
        for (const pollfd &p : all) {
            if (p.revents != 0)
                waiting.push_back(p.fd);
        }
    }
    return waiting;
}

// The connections the probe lists, in m_readyEvents. A connection the kernel woke for any reason
// stays on the probe's ready list, to be looked at again, until a call finds it has nothing.
int WireServer::pollProbe()
{
    m_readyEvents.resize(m_connections.size() + 1);
    return ::epoll_wait(m_waitingProbe, m_readyEvents.data(), static_cast<int>(m_readyEvents.size()), 0);
}

// A logged-in connection is in the probe until it fails or goes.
void WireServer::probeWaiting(qintptr handle, bool watch)
{
    if (m_waitingProbe < 0)
        return;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = static_cast<int>(handle);
    ::epoll_ctl(m_waitingProbe, watch ? EPOLL_CTL_ADD : EPOLL_CTL_DEL, static_cast<int>(handle), &event);
}

// The rest of the queue is handled at the next turn of the event loop.
void WireServer::scheduleSlice()
{
    if (m_sliceScheduled)
        return;
    m_sliceScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_sliceScheduled = false;
        processQueue();
    });
}

void WireServer::processQueue(qint64 before, Output output)
{
    if (m_processing)
        return;
    m_processing = true;
    // Arrival times are already taken, so a burst of messages is handled in slices that leave
    // the event loop free between them.
    const qint64 budgetEnd = SteadyClock::instance().counter() + kQueueSliceNs;
    while (!m_queue.empty() && m_queue.front().time < before) {
        if (waitForElsewhere(m_queue.front().time))
            break;
        Arrival a = std::move(m_queue.front());
        m_queue.pop_front();
        const auto p = m_connections.find(a.handle);
        if (p != m_connections.end()) {
            Peer *peer = p->second.get();
            --peer->queued;
            if (peer->info.state != State::Refused)
                handleFrame(peer, a.frame, a.time);
            if (alive(a.handle, peer))
                updateReading(peer);
        }
        // What the handlers wrote waits for the rest of a burst only briefly: the winner's
        // announcement must not wait for every other buzz of the burst to be handled.
        if (!m_deferred.empty() && SteadyClock::instance().counter() - m_deferredSince > kMaxHoldNs)
            flushDeferred();
        if (!m_queue.empty() && SteadyClock::instance().counter() > budgetEnd) {
            scheduleSlice();
            break;
        }
    }
    if (output == Output::Send)
        flushDeferred();
    m_processing = false;
    sweepFailed();
}

// True when a message that reached the host another way before arrivalNs is still to be
// handled: the queue then gives it a turn of the event loop, for at most kMaxWaitElsewhereNs.
bool WireServer::waitForElsewhere(qint64 arrivalNs)
{
    const qint64 oldest = m_waitingElsewhere ? m_waitingElsewhere() : 0;
    const qint64 now = SteadyClock::instance().counter();
    if (oldest <= 0 || oldest >= arrivalNs || (m_waitingSinceNs > 0 && now - m_waitingSinceNs > kMaxWaitElsewhereNs)) {
        m_waitingSinceNs = 0;
        return false;
    }
    if (m_waitingSinceNs == 0)
        m_waitingSinceNs = now;
    scheduleSlice();
    return true;
}

// What handling wrote to one connection leaves in one send, at the end of the slice or once the
// oldest of it has waited kMaxHoldNs: a burst of buzzes makes a few segments per contestant
// instead of one per contestant and buzz.
void WireServer::flushDeferred()
{
    std::vector<qintptr> handles;
    handles.swap(m_deferred);
    for (qintptr handle : handles) {
        const auto it = m_connections.find(handle);
        if (it == m_connections.end() || !it->second->deferred)
            continue;
        it->second->deferred = false;
        if (it->second->failed())
            continue;
        flushPending(it->second.get());
    }
}

// Connections whose stream ended, broke the protocol or could not be written close once what
// they sent before is handled.
void WireServer::sweepFailed()
{
    if (m_processing)
        return;
    std::vector<qintptr> failed;
    for (const auto &entry : m_connections) {
        if (entry.second->failed() && entry.second->queued == 0)
            failed.push_back(entry.first);
    }
    for (qintptr h : failed)
        drop(h);
}

void WireServer::handleFrame(Peer *peer, const Wire::Frame &frame, qint64 arrivalNs)
{
    switch (frame.kind) {
    case Rush::FrameKind::Login:
        if (peer->info.loggedIn()) {
            markFailed(peer); // a second log-in breaks the protocol
            return;
        }
        if (!peer->failed()) // a connection that is already gone cannot be answered
            handleLogin(peer, frame.login);
        return;
    case Rush::FrameKind::CodedMessage: {
        // A buzz that arrived before its connection failed still counts.
        if (!peer->info.loggedIn())
            return;
        const qintptr handle = peer->info.handle;
        runGuarded([&] { emit codedMessage(handle, frame.msgId, frame.text, arrivalNs); });
        return;
    }
    case Rush::FrameKind::LoginReply:
    case Rush::FrameKind::Broadcast:
        break;
    }
    markFailed(peer); // only the host sends these
}

int WireServer::loggedInCount() const
{
    return static_cast<int>(std::count_if(m_connections.begin(), m_connections.end(),
                                           [](const auto &entry) { return entry.second->info.loggedIn(); }));
}

// A connection that has said nothing goes when its short deadline passes; one that has begun
// its log-in gets the rest of the log-in deadline; a refused one has had its time to close.
void WireServer::loginDeadlinePassed(qintptr handle)
{
    Peer *peer = m_connections.at(handle).get();
    if (peer->info.loggedIn())
        return;
    const qint64 waitedMs = (SteadyClock::instance().counter() - peer->acceptedNs()) / 1'000'000;
    if (peer->info.state == State::LoggingIn && waitedMs < m_loginTimeoutMs) {
        peer->loginDeadline()->start(static_cast<int>(m_loginTimeoutMs - waitedMs));
        return;
    }
    drop(handle);
}

// Connections that are not logged in make way for new ones, oldest first and the silent before
// those that have begun a log-in, so that a crowd of them never keeps a contestant out. False
// when the new connection cannot be taken.
bool WireServer::makeRoomForNewConnection()
{
    int bare = 0;
    for (const auto &entry : m_connections)
        bare += entry.second->info.loggedIn() ? 0 : 1;
    const int others = m_otherConnections ? m_otherConnections() : 0;
    const bool full = static_cast<int>(m_connections.size()) + others >= m_maxConnections;
    if (!full && bare < m_maxBareConnections)
        return true;
    const Peer *oldest = nullptr;
    for (const auto &entry : m_connections) {
        const Peer *p = entry.second.get();
        if (p->info.loggedIn())
            continue;
        const auto rank = [](const Peer *x) {
            return std::make_pair(x->info.state == State::LoggingIn, x->acceptedNs());
        };
        if (!oldest || rank(p) < rank(oldest))
            oldest = p;
    }
    if (!oldest)
        return false;
    drop(oldest->info.handle);
    return true;
}

void WireServer::handleLogin(Peer *peer, const Wire::LoginInfo &login)
{
    const qintptr handle = peer->info.handle;
    bool accepted = true;
    int seat = 0;
    if (m_admission) {
        const Connection snapshot = peer->info;
        runGuarded([&] { seat = m_admission(snapshot, login); });
        if (!alive(handle, peer))
            return;
        accepted = seat > 0;
    }
    peer->loginDeadline()->stop();
    if (!accepted) {
        if (write(peer, Wire::encodeLoginReply(false))) {
            // The reply leaves first; the peer then sees the end of the stream.
            peer->refuse();
            peer->loginDeadline()->start(2000); // the peer has this long to close its side
        }
        return;
    }
    peer->info.state = State::LoggedIn;
    peer->info.login = login;
    peer->info.seat = seat;
    probeWaiting(handle, true);
    if (!write(peer, Wire::encodeLoginReply(true)))
        return;
    runGuarded([&] { emit loginAccepted(handle); });
}

bool WireServer::queue(Peer *peer, const QByteArray &bytes)
{
    switch (peer->queue(bytes)) {
    case Peer::Queued::Refused:
        return false;
    case Peer::Queued::Overflow:
        // A peer that does not read what it is sent is dropped.
        markFailed(peer);
        return false;
    case Peer::Queued::Yes:
        break;
    }
    return true;
}

bool WireServer::write(Peer *peer, const QByteArray &bytes)
{
    if (!queue(peer, bytes))
        return false;
    if (!m_processing) {
        flushPending(peer);
        return true;
    }
    // Written while the queue is handled: held until the slice ends. Should a handler open a
    // dialog, the dialog's own event loop sends it.
    if (!peer->deferred) {
        peer->deferred = true;
        if (m_deferred.empty())
            m_deferredSince = SteadyClock::instance().counter();
        m_deferred.push_back(peer->info.handle);
    }
    if (!m_deferredFlushScheduled) {
        m_deferredFlushScheduled = true;
        QTimer::singleShot(0, this, [this] {
            m_deferredFlushScheduled = false;
            flushDeferred();
        });
    }
    return true;
}

void WireServer::flushPending(Peer *peer)
{
    if (!peer->sendPending())
        markFailed(peer);
}

void WireServer::markFailed(Peer *peer)
{
    if (peer->failed())
        return;
    // What was written to it before it failed still goes, as far as the socket takes it.
    if (peer->deferred) {
        peer->deferred = false;
        flushPending(peer);
        if (peer->failed())
            return;
    }
    peer->setFailed();
    probeWaiting(peer->info.handle, false);
    // Closed from the event loop, never from inside a broadcast or a handler.
    QTimer::singleShot(0, this, &WireServer::sweepFailed);
}

void WireServer::broadcast(const QString &text)
{
    const QByteArray bytes = Wire::encodeBroadcast(text);
    // A write never takes a connection out of the table (a failed one is closed from the event
    // loop), so the copies go out as the table is walked.
    for (const auto &entry : m_connections) {
        if (entry.second->info.loggedIn())
            write(entry.second.get(), bytes);
    }
}

qint64 WireServer::broadcastNow(const QString &text)
{
    const QByteArray bytes = Wire::encodeBroadcast(text);
    qint64 firstNs = 0;
    for (const auto &entry : m_connections) {
        Peer *peer = entry.second.get();
        if (!peer->info.loggedIn() || peer->failed())
            continue;
        // What the connection holds from earlier handling goes first, in the same send.
        if (!queue(peer, bytes))
            continue;
        peer->deferred = false;
        flushPending(peer);
        if (firstNs == 0 && !peer->failed() && !peer->hasPending())
            firstNs = SteadyClock::instance().counter();
    }
    // The connections sent to hold nothing more; what is held after this counts its wait anew.
    std::erase_if(m_deferred, [this](qintptr handle) {
        const auto it = m_connections.find(handle);
        return it == m_connections.end() || !it->second->deferred;
    });
    if (m_deferred.empty())
        m_deferredSince = 0;
    return firstNs;
}

std::vector<WireServer::Handoff> WireServer::broadcastTimed(const QString &text)
{
    const QByteArray bytes = Wire::encodeBroadcast(text);
    // A timed start goes out in a drawn order: the handles are taken first.
    std::vector<Handoff> targets;
    targets.reserve(m_connections.size());
    for (const auto &entry : m_connections) {
        if (entry.second->info.loggedIn())
            targets.push_back(Handoff{entry.first, 0});
    }
    std::shuffle(targets.begin(), targets.end(), *QRandomGenerator::global());
    // When each timed copy's hand-over had returned: its kernel stamp falls between.
    std::vector<qint64> handed(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Handoff &h = targets[i];
        const auto it = m_connections.find(h.handle);
        if (it == m_connections.end())
            continue;
        Peer *peer = it->second.get();
        // Each copy is timed from when it left: the kernel's stamp of it going out (taken below),
        // or where the kernel gives none, the moment before the call that hands it over (on
        // loopback the contestant may read it and answer before that call returns). Only a copy
        // that left whole at once is timed.
        const qint64 handing = SteadyClock::instance().counter();
        peer->stampNextSend(true);
        if (write(peer, bytes) && !peer->deferred && !peer->failed() && !peer->hasPending()) {
            h.steadyNs = handing;
            handed[i] = SteadyClock::instance().counter();
        }
        peer->stampNextSend(false); // a copy held back leaves unstamped
    }
    // The kernel has its stamps by the time the send returns, on loopback and most network cards;
    // one that comes later is dropped by the connection's next read or write. A stamp outside its
    // hand-over (the real-time clock it comes on was set meanwhile) is not used.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        Handoff &h = targets[i];
        const auto it = m_connections.find(h.handle);
        if (h.steadyNs == 0 || it == m_connections.end())
            continue;
        if (const qint64 left = it->second->sendStamp(); left >= h.steadyNs && left <= handed[i])
            h.steadyNs = left;
    }
    // The kernel reported each stamp on the connection's error queue, a wake-up that put every
    // connection on the probe's ready list. They are taken off now: else the first buzz's probe
    // would look at all of them (25 µs on a machine where it looks at none in 2 µs).
    if (m_waitingProbe >= 0)
        pollProbe();
    return targets;
}

void WireServer::flush()
{
    flushDeferred();
}

bool WireServer::sendCodedMessage(qintptr handle, qint32 msgId, const QString &text)
{
    const auto it = m_connections.find(handle);
    if (it == m_connections.end())
        return false;
    return write(it->second.get(), Wire::encodeCodedMessage(msgId, text));
}

void WireServer::drop(qintptr handle)
{
    const auto it = m_connections.find(handle);
    if (it == m_connections.end())
        return;
    // What it sent and is still waiting is not handled any more.
    std::erase_if(m_queue, [handle](const Arrival &a) { return a.handle == handle; });
    std::unique_ptr<Peer> peer = std::move(it->second);
    m_connections.erase(it);
    const Connection info = peer->info;
    probeWaiting(handle, false);
    peer.reset(); // closes its socket
    runGuarded([&] { emit connectionClosed(handle, info); });
}
