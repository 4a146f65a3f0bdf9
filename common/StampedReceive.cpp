#include "StampedReceive.h"

#include "Clock.h"

#include <algorithm>
#include <cstring>
#include <ctime>

#include <sys/socket.h>

// "Now" is read on both clocks between two steady readings, and the closest of a few such pairs
// is used: a thread that loses the processor between the two clocks would otherwise date the
// arrival late by as long as it waited, enough to put a later buzz first.
ClockPairing pairClocks()
{
    const SteadyClock &steady = SteadyClock::instance();
    ClockPairing best;
    best.widthNs = -1;
    for (int attempt = 0; attempt < 4; ++attempt) {
        const qint64 before = steady.counter();
        timespec real{};
        clock_gettime(CLOCK_REALTIME, &real);
        const qint64 after = steady.counter();
        if (best.widthNs < 0 || after - before < best.widthNs) {
            best.widthNs = after - before;
            best.steadyNs = before + (after - before) / 2;
            best.realNs = qint64(real.tv_sec) * 1'000'000'000 + real.tv_nsec;
        }
        if (best.widthNs < 1000) // a microsecond: as close as it needs to be
            break;
    }
    return best;
}

namespace {

// The stamp's age on the real-time clock, taken off now on the steady clock.
qint64 realtimeToSteady(const timespec &stamp)
{
    const ClockPairing now = pairClocks();
    const qint64 stampNs = qint64(stamp.tv_sec) * 1'000'000'000 + stamp.tv_nsec;
    return now.steadyNs - std::max<qint64>(0, now.realNs - stampNs);
}

} // namespace

namespace {

ssize_t receiveWithStamp(int fd, char *buffer, size_t size, int flags, qint64 *arrivalNs)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + 64];
    iovec io{buffer, size};
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &message, MSG_DONTWAIT | flags);
    *arrivalNs = 0;
    if (n <= 0)
        return n;
    for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS) {
            timespec stamp{};
            std::memcpy(&stamp, CMSG_DATA(c), sizeof stamp);
            *arrivalNs = realtimeToSteady(stamp);
        }
    }
    return n;
}

} // namespace

ssize_t receiveStamped(int fd, char *buffer, size_t size, qint64 *arrivalNs)
{
    return receiveWithStamp(fd, buffer, size, 0, arrivalNs);
}

bool peekArrival(int fd, qint64 *arrivalNs)
{
    char byte = 0;
    return receiveWithStamp(fd, &byte, 1, MSG_PEEK, arrivalNs) > 0 && *arrivalNs > 0;
}
