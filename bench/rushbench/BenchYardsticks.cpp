/*
 * Measures how this machine behaves with none of the application's code involved, so other figures
 * can be set against it. The ticker role runs a detached thread that sleeps 1 ms at a time. Under
 * a mutex shared with the standard-input command loop, it records the longest gap between wake-ups
 * and every gap over 2 ms, and each "stalls" query reports and then clears them. The send probe
 * opens 60 loopback TCP pairs and forks a child that drains the reading ends. The parent then
 * sends one line to each connection per round and prints percentiles of round duration, plus the
 * longest single send() with the thread CPU time inside it.
 */
#include "BenchRoles.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Wall time in nanoseconds on the monotonic clock, which setting the system clock does not move.
std::int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// CPU time the calling thread has used, in nanoseconds. Set against a monotonic span, it splits
// that span into running and waiting for a processor.
std::int64_t threadCpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

} // namespace

// The longest gap is printed in microseconds and each gap as its start and end in monotonic
// nanoseconds; e.g. longest 3'500'000 with gap (100, 3'500'100) gives "stall 3500 100 3500100".
QByteArray benchStallLine(std::int64_t longest, const std::vector<std::pair<std::int64_t, std::int64_t>> &gaps)
{
    QByteArray line = "stall " + QByteArray::number(qlonglong(longest / 1000));
    for (const auto &gap : gaps)
        line += ' ' + QByteArray::number(qlonglong(gap.first)) + ' ' + QByteArray::number(qlonglong(gap.second));
    return line;
}

// A plain process that only sleeps 1 ms at a time: the longest it goes without waking is how
// long this machine can keep any program off the processor. No Qt, no sockets.
// Commands on standard input: "stalls" answers as benchStallLine and starts afresh.
int runBenchTicker(const QStringList &)
{
    // Guards longest, last and gaps, which both the ticker thread and the command loop read and
    // write.
    std::mutex lock;
    std::int64_t longest = 0;
    std::int64_t last = monotonicNs(); // the last wake-up
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps;
    // The thread never returns; it keeps ticking until the process exits.
    std::thread ticker([&] {
        for (;;) {
            const timespec oneMs{0, 1'000'000};
            // A relative 1 ms sleep, so anything the gap exceeds 1 ms by is time the thread was
            // kept from waking or running.
            clock_nanosleep(CLOCK_MONOTONIC, 0, &oneMs, nullptr);
            const std::int64_t t = monotonicNs();
            const std::lock_guard<std::mutex> guard(lock);
            longest = std::max(longest, t - last);
            // Only gaps past 2 ms are kept, at least 1 ms late, and at most 10000 between queries
            // so memory stays bounded if nobody asks.
            if (t - last > 2'000'000 && gaps.size() < 10000)
                gaps.emplace_back(last, t);
            last = t;
        }
    });
    ticker.detach();
    // The controller can wait for this line before measuring; the flush matters because stdout to
    // a pipe is fully buffered.
    std::printf("ready\n");
    std::fflush(stdout);
    char line[64];
    // The loop, and the process, ends when standard input closes; lines not starting with "stalls"
    // are ignored.
    while (std::fgets(line, sizeof line, stdin)) {
        if (std::strncmp(line, "stalls", 6) == 0) {
            QByteArray answer;
            {
                const std::lock_guard<std::mutex> guard(lock);
                // A gap still going on when asked counts too.
                const std::int64_t now = monotonicNs();
                if (now - last > 2'000'000)
                    gaps.emplace_back(last, now);
                answer = benchStallLine(std::max(longest, now - last), gaps);
                // Both are reset so each answer covers only the time since the previous query.
                longest = 0;
                gaps.clear();
            }
            std::printf("%s\n", answer.constData());
            std::fflush(stdout);
        }
    }
    return 0;
}

// The machine's own loopback, without any of our code: one process sends an 18-byte line to
// each of 60 connections in turn, every 0.5 ms, while a second process reads them. Reports the
// longest single send() and the thread time it took.
int runBenchSendProbe(const QStringList &args)
{
    // A non-numeric argument gives 0 from toInt, clamped to 1 so the percentile lookups below
    // always have an element.
    const int rounds = std::max(1, args.value(0, QStringLiteral("5000")).toInt());
    constexpr int kConnections = 60;
    // Binding port 0 on loopback lets the kernel pick a free port; getsockname then writes it back
    // into address for the connects.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, kConnections) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return 1;
    std::vector<int> readers, senders;
    // Connect completes into the listen backlog before accept is called, so pairs can be built one
    // at a time on a single thread.
    for (int i = 0; i < kConnections; ++i) {
        const int r = ::socket(AF_INET, SOCK_STREAM, 0);
        if (r < 0 || ::connect(r, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return 1;
        const int s = ::accept(listener, nullptr, nullptr);
        if (s < 0)
            return 1;
        const int one = 1;
        ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        readers.push_back(r);
        senders.push_back(s);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        for (int s : senders)
            ::close(s); // so that the parent's closing them ends the stream here
        std::vector<pollfd> fds;
        for (int r : readers)
            fds.push_back({r, POLLIN, 0});
        char buffer[4096];
        // The child stops when poll times out after 2 s or fails, or when a read gets end of
        // stream once the parent closes its senders.
        while (::poll(fds.data(), fds.size(), 2000) > 0) {
            for (const pollfd &p : fds) {
                if ((p.revents & POLLIN) && ::read(p.fd, buffer, sizeof buffer) <= 0)
                    _exit(0);
            }
        }
        _exit(0);
    }
    for (int r : readers)
        ::close(r);
    std::int64_t longestSend = 0, longestSendCpu = 0;
    std::vector<double> broadcasts;
    // sizeof line - 1 leaves out the terminating NUL, so 18 bytes go out per send.
    static const char line[] = "2:Team 12  0'1234\"";
    for (int round = 0; round < rounds; ++round) {
        const std::int64_t t0 = monotonicNs();
        for (int s : senders) {
            const std::int64_t t = monotonicNs();
            const std::int64_t c = threadCpuNs();
            ::send(s, line, sizeof line - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
            const std::int64_t took = monotonicNs() - t;
            if (took > longestSend) {
                longestSend = took;
                // CPU time is read again only for a new maximum, so the ordinary sends carry no
                // extra clock call.
                longestSendCpu = threadCpuNs() - c;
            }
        }
        // Microseconds for one send to every connection, the broadcast time.
        broadcasts.push_back(double(monotonicNs() - t0) / 1000.0);
        const timespec half{0, 500'000};
        clock_nanosleep(CLOCK_MONOTONIC, 0, &half, nullptr);
    }
    for (int s : senders)
        ::close(s);
    ::waitpid(child, nullptr, 0);
    // With the default 5000 rounds, p50 reads index 2500 and p99 index 4950 of the sorted times.
    std::sort(broadcasts.begin(), broadcasts.end());
    std::printf("%d broadcasts of one line to %d loopback connections: p50 %.1f us, p99 %.1f us, longest %.3f ms; "
                "longest single send() %.3f ms, of it running %.3f ms\n",
                rounds, kConnections, broadcasts[broadcasts.size() / 2], broadcasts[broadcasts.size() * 99 / 100],
                broadcasts.back() / 1000.0, double(longestSend) / 1e6, double(longestSendCpu) / 1e6);
    return 0;
}
