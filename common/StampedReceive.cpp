#include "StampedReceive.h"

#include "Clock.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <linux/errqueue.h>
#include <linux/net_tstamp.h>
#include <netinet/in.h>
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

// A message of the one buffer io, with room for control data in control.
template <std::size_t N>
msghdr messageOf(iovec &io, char (&control)[N])
{
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = N;
    return message;
}

ssize_t receiveWithStamp(int fd, char *buffer, size_t size, int flags, qint64 *arrivalNs)
{
    // Room for the arrival stamp and, on a socket that also reports send stamps, the same stamp
    // again in their form.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec)) + CMSG_SPACE(sizeof(scm_timestamping)) + 64];
    iovec io{buffer, size};
    msghdr message = messageOf(io, control);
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

bool enableSendStamps(int fd)
{
    const unsigned flags = SOF_TIMESTAMPING_SOFTWARE | SOF_TIMESTAMPING_OPT_TSONLY | SOF_TIMESTAMPING_OPT_ID;
    return ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPING, &flags, sizeof flags) == 0;
}

ssize_t sendStamped(int fd, const char *buffer, size_t size)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))] = {};
    iovec io{const_cast<char *>(buffer), size};
    msghdr message = messageOf(io, control);
    cmsghdr *c = CMSG_FIRSTHDR(&message);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SO_TIMESTAMPING;
    c->cmsg_len = CMSG_LEN(sizeof(std::uint32_t));
    const std::uint32_t flags = SOF_TIMESTAMPING_TX_SOFTWARE;
    std::memcpy(CMSG_DATA(c), &flags, sizeof flags);
    return ::sendmsg(fd, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
}

qint64 takeSendStamp(int fd, qint64 lastByte)
{
    qint64 found = 0;
    for (int entry = 0; entry < 64; ++entry) {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(scm_timestamping)) + CMSG_SPACE(sizeof(sock_extended_err)) + 64];
        char data[64];
        iovec io{data, sizeof data};
        msghdr message = messageOf(io, control);
        if (::recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0)
            break;
        timespec stamp{};
        bool sent = false;
        std::uint32_t byte = 0;
        for (cmsghdr *c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPING) {
                scm_timestamping stamps{};
                std::memcpy(&stamps, CMSG_DATA(c), sizeof stamps);
                stamp = stamps.ts[0];
            } else if ((c->cmsg_level == SOL_IP && c->cmsg_type == IP_RECVERR) ||
                       (c->cmsg_level == SOL_IPV6 && c->cmsg_type == IPV6_RECVERR)) {
                sock_extended_err error{};
                std::memcpy(&error, CMSG_DATA(c), sizeof error);
                sent = error.ee_origin == SO_EE_ORIGIN_TIMESTAMPING && error.ee_info == SCM_TSTAMP_SND;
                byte = error.ee_data;
            }
        }
        if (!sent || (stamp.tv_sec == 0 && stamp.tv_nsec == 0))
            continue;
        if (lastByte == kAnyByte)
            found = std::max(found, realtimeToSteady(stamp));
        else if (byte == std::uint32_t(lastByte))
            found = realtimeToSteady(stamp);
    }
    return found;
}
