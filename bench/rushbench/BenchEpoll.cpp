#include "BenchRoles.h"

#include "Clock.h"
#include "ElapsedTime.h"
#include "RushMessages.h"
#include "StampedReceive.h"
#include "ThreadScheduling.h"
#include "WireFrame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

// The yardstick host: what a rush needs and nothing else, on plain sockets and epoll, without an
// event loop of Qt's. The same wire protocol and the same rules as the host: log-ins take the
// seat of their number (one connection a seat), "start" cancels and starts ("6", then the start
// stamp, then "0" to every contestant in turn), the first buzz after the start wins ("1:" + name
// to all at once), and every first buzz of a seat is timed from its kernel arrival stamp and
// broadcast as "2:" + name + "  " + time. Buzzes read in one wake-up are handled in arrival
// order. As the host does, the time lines of a run of buzzes are held (until a wake-up brings no
// buzz, at most 0.2 ms) and leave in one send() a connection; "1:" leaves at once.
//
// Standard input: "start" (answers "started <steady ns>"), "quit". Standard error: for every
// rush, "decision-trace <arrival ns> <first handoff ns>": the winning buzz's arrival and the
// return of the first send() that carried its "1:", on the steady clock; for every timed buzz,
// "timing-trace <seat> <start ns> <arrival ns>".
namespace {

using Ns = std::int64_t;

Ns steadyNow()
{
    return SteadyClock::instance().counter();
}

struct Peer
{
    int fd = -1;
    Wire::FrameDecoder decoder;
    int seat = 0; // 0 until its log-in is accepted
    QString userName;
    QByteArray out;      // what the socket did not take yet
    bool closing = false; // refused: closes once its reply has left
    bool writeWatched = false;
};

struct Buzz
{
    Ns arrival;
    int seat;
};

class EpollHost
{
public:
    int run();

private:
    void accept();
    void readPeer(Peer &peer);
    void frame(Peer &peer, const Wire::Frame &f, Ns arrival);
    void command(const QByteArray &line);
    void handleBuzzes();
    void releaseHeld();
    // To every seated contestant: queued behind what it has not taken yet, else sent now.
    void toAll(const QByteArray &frame, Ns *firstHandoff = nullptr);
    void write(Peer &peer, const QByteArray &bytes);
    void flushPeer(Peer &peer);
    void close(Peer &peer);
    void watchWrite(Peer &peer, bool on);

    int m_epoll = -1;
    int m_listener = -1;
    std::unordered_map<int, std::unique_ptr<Peer>> m_peers;
    std::array<Peer *, Rush::kMaxContestant + 1> m_seats{};
    std::vector<Buzz> m_buzzes; // read in this wake-up
    // Closed in this wake-up: kept until its end, as handlers may still hold them.
    std::vector<std::unique_ptr<Peer>> m_closed;
    QByteArray m_input;
    // Time lines of a run of buzzes, held so that they leave together: what the host does too.
    static constexpr Ns kHoldNs = 200'000;
    QByteArray m_held;
    Ns m_heldSince = 0;
    bool m_buzzRead = false; // in this wake-up
    bool m_started = false;
    bool m_quit = false;
    Ns m_startNs = 0;
    int m_winner = 0;
    std::array<bool, Rush::kMaxContestant + 1> m_timed{};
};

int EpollHost::run()
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // loopback only
    socklen_t length = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 64) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        std::printf("error cannot listen\n");
        return 1;
    }
    m_epoll = ::epoll_create1(0);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = m_listener;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_listener, &e);
    ::fcntl(STDIN_FILENO, F_SETFL, ::fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    e.data.fd = STDIN_FILENO;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, STDIN_FILENO, &e);
    std::printf("port %u\n", unsigned(ntohs(address.sin_port)));
    std::fflush(stdout);

    std::array<epoll_event, 128> events{};
    while (!m_quit) {
        // Held time lines wait for more buzzes until 0.2 ms after the oldest of them.
        timespec wait{};
        if (!m_held.isEmpty()) {
            const Ns left = m_heldSince + kHoldNs - steadyNow();
            if (left <= 0) {
                releaseHeld();
                continue;
            }
            wait.tv_nsec = long(left);
        }
        const int n = ::epoll_pwait2(m_epoll, events.data(), int(events.size()), m_held.isEmpty() ? nullptr : &wait,
                                     nullptr);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return 1;
        m_buzzRead = false;
        for (int i = 0; i < n; ++i) {
            const int fd = events[std::size_t(i)].data.fd;
            if (fd == m_listener) {
                accept();
                continue;
            }
            if (fd == STDIN_FILENO) {
                char buffer[256];
                const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (got == 0)
                    return 0; // the driver is gone
                if (got > 0)
                    m_input.append(buffer, got);
                qsizetype nl;
                while ((nl = m_input.indexOf('\n')) >= 0) {
                    const QByteArray line = m_input.left(nl).trimmed();
                    m_input.remove(0, nl + 1);
                    command(line);
                }
                continue;
            }
            const auto it = m_peers.find(fd);
            if (it == m_peers.end())
                continue;
            Peer &peer = *it->second;
            if (events[std::size_t(i)].events & EPOLLOUT)
                flushPeer(peer);
            if (events[std::size_t(i)].events & (EPOLLIN | EPOLLHUP | EPOLLERR))
                readPeer(peer);
        }
        handleBuzzes();
        // The run of buzzes is over when a wake-up brings none.
        if (!m_buzzRead)
            releaseHeld();
        m_closed.clear();
    }
    return 0;
}

void EpollHost::accept()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK);
        if (fd < 0)
            return;
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &one, sizeof one);
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        epoll_event e{};
        e.events = EPOLLIN;
        e.data.fd = fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &e);
        m_peers[fd] = std::move(peer);
    }
}

void EpollHost::readPeer(Peer &peer)
{
    char buffer[16384];
    while (!peer.closing && peer.fd >= 0) {
        qint64 arrival = 0;
        const ssize_t n = receiveStamped(peer.fd, buffer, sizeof buffer, &arrival);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            close(peer);
            return;
        }
        if (arrival == 0)
            arrival = steadyNow();
        peer.decoder.append(buffer, n);
        for (;;) {
            Wire::Frame f;
            const auto result = peer.decoder.next(&f);
            if (result == Wire::FrameDecoder::Result::Error) {
                close(peer);
                return;
            }
            if (result == Wire::FrameDecoder::Result::NeedMore)
                break;
            frame(peer, f, arrival);
            if (peer.fd < 0 || peer.closing)
                return;
        }
    }
}

void EpollHost::frame(Peer &peer, const Wire::Frame &f, Ns arrival)
{
    if (f.kind == Rush::FrameKind::Login) {
        if (peer.seat != 0) {
            close(peer); // a second log-in
            return;
        }
        const QString &name = f.login.userName;
        const int seat = name.contains(u',') ? Rush::parseContestantNumber(Rush::numberPart(name)) : 0;
        const bool accepted = seat != 0 && m_seats[std::size_t(seat)] == nullptr;
        write(peer, Wire::encodeLoginReply(accepted));
        if (!accepted) {
            peer.closing = true;
            if (peer.out.isEmpty())
                close(peer);
            return;
        }
        peer.seat = seat;
        peer.userName = name;
        m_seats[std::size_t(seat)] = &peer;
        return;
    }
    if (f.kind != Rush::FrameKind::CodedMessage || peer.seat == 0) {
        if (f.kind == Rush::FrameKind::LoginReply || f.kind == Rush::FrameKind::Broadcast)
            close(peer); // only a host sends these
        return;
    }
    if (f.msgId == Rush::kBuzzBase + peer.seat) {
        m_buzzes.push_back({arrival, peer.seat});
        m_buzzRead = true;
    }
}

void EpollHost::command(const QByteArray &line)
{
    if (line == "start") {
        releaseHeld();
        toAll(Wire::encodeBroadcast(Rush::cancelBroadcast()));
        m_winner = 0;
        m_timed.fill(false);
        const Ns t = steadyNow();
        m_startNs = t;
        m_started = true;
        toAll(Wire::encodeBroadcast(Rush::startBroadcast()));
        std::printf("started %lld\n", static_cast<long long>(t));
        std::fflush(stdout);
    } else if (line == "quit") {
        m_quit = true;
    }
}

void EpollHost::handleBuzzes()
{
    if (m_buzzes.empty())
        return;
    std::stable_sort(m_buzzes.begin(), m_buzzes.end(), [](const Buzz &a, const Buzz &b) { return a.arrival < b.arrival; });
    Ns traceArrival = 0, traceHandoff = 0;
    for (const Buzz &b : m_buzzes) {
        Peer *peer = m_seats[std::size_t(b.seat)];
        // Before the start, or a seat already timed: nothing to do.
        if (!peer || !m_started || b.arrival < m_startNs || m_timed[std::size_t(b.seat)])
            continue;
        if (m_winner == 0) {
            m_winner = b.seat;
            toAll(Wire::encodeBroadcast(Rush::winnerBroadcast(peer->userName)), &traceHandoff);
            traceArrival = b.arrival;
        }
        m_timed[std::size_t(b.seat)] = true;
        std::fprintf(stderr, "timing-trace %d %lld %lld\n", b.seat, static_cast<long long>(m_startNs),
                     static_cast<long long>(b.arrival));
        const QString elapsed = elapsedTimeText(b.arrival - m_startNs, 1'000'000'000);
        if (m_held.isEmpty())
            m_heldSince = steadyNow();
        m_held += Wire::encodeBroadcast(Rush::lineBroadcast(Rush::timeLine(peer->userName, elapsed)));
    }
    m_buzzes.clear();
    if (traceArrival != 0)
        std::fprintf(stderr, "decision-trace %lld %lld\n", static_cast<long long>(traceArrival),
                     static_cast<long long>(traceHandoff));
}

void EpollHost::releaseHeld()
{
    if (m_held.isEmpty())
        return;
    toAll(m_held);
    m_held.clear();
}

void EpollHost::toAll(const QByteArray &bytes, Ns *firstHandoff)
{
    for (std::size_t seat = Rush::kMinContestant; seat <= std::size_t(Rush::kMaxContestant); ++seat) {
        Peer *peer = m_seats[seat];
        if (!peer)
            continue;
        write(*peer, bytes);
        if (firstHandoff && *firstHandoff == 0)
            *firstHandoff = steadyNow();
    }
}

void EpollHost::write(Peer &peer, const QByteArray &bytes)
{
    if (peer.fd < 0)
        return;
    if (!peer.out.isEmpty()) {
        peer.out += bytes;
        return;
    }
    const ssize_t n = ::send(peer.fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        close(peer);
        return;
    }
    const qsizetype sent = std::max<qsizetype>(0, n);
    if (sent < bytes.size()) {
        peer.out = bytes.mid(sent);
        watchWrite(peer, true);
    }
}

void EpollHost::flushPeer(Peer &peer)
{
    while (peer.fd >= 0 && !peer.out.isEmpty()) {
        const ssize_t n = ::send(peer.fd, peer.out.constData(), size_t(peer.out.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            close(peer);
            return;
        }
        peer.out.remove(0, n);
    }
    if (peer.fd < 0)
        return;
    watchWrite(peer, false);
    if (peer.closing)
        close(peer);
}

void EpollHost::watchWrite(Peer &peer, bool on)
{
    if (peer.writeWatched == on)
        return;
    peer.writeWatched = on;
    epoll_event e{};
    e.events = EPOLLIN | (on ? EPOLLOUT : 0u);
    e.data.fd = peer.fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_MOD, peer.fd, &e);
}

void EpollHost::close(Peer &peer)
{
    if (peer.fd < 0)
        return;
    if (peer.seat != 0 && m_seats[std::size_t(peer.seat)] == &peer)
        m_seats[std::size_t(peer.seat)] = nullptr;
    const int fd = peer.fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    peer.fd = -1;
    const auto it = m_peers.find(fd);
    if (it != m_peers.end()) {
        m_closed.push_back(std::move(it->second));
        m_peers.erase(it);
    }
}

} // namespace

int runBenchEpoll(const QStringList &)
{
    // Scheduled as the host's network thread asks to be, so that the two differ in their code.
    ThreadScheduling::request(-10, ThreadScheduling::kShortSliceNs);
    EpollHost host;
    return host.run();
}
