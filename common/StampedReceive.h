#pragma once

#include <QtGlobal>

#include <sys/types.h>

// Reading a socket together with the kernel's arrival stamp of its data (the socket needs
// SO_TIMESTAMPNS). Stamps are turned from the real-time clock the kernel uses into the steady
// clock that rushes are timed on (SteadyClock).

// recvmsg() with MSG_DONTWAIT into buffer; on data, *arrivalNs is when the latest of it reached
// this computer, or 0 when the kernel gave no stamp. Returns what recvmsg() returns.
ssize_t receiveStamped(int fd, char *buffer, size_t size, qint64 *arrivalNs);

// Lets the kernel stamp the moment data sent on fd leaves for the network (SO_TIMESTAMPING,
// software transmit stamps, reported without the data, each with the number of the stream's
// last byte it stamps, counted from 0 from this call on). Set once per socket, before anything
// is sent on it; each send that wants a stamp asks for it itself (sendStamped).
bool enableSendStamps(int fd);

// send() of buffer with MSG_DONTWAIT | MSG_NOSIGNAL, asking for the kernel's stamp of the moment
// its last byte leaves for the network. Returns what sendmsg() returns.
ssize_t sendStamped(int fd, const char *buffer, size_t size);

// Takes every send stamp that waits on fd's error queue, and gives the one of the byte numbered
// lastByte (the latest of all with kAnyByte), on the steady clock; 0 when it is not there. Never
// blocks. A socket with a stamp waiting reports an error condition until the stamp is taken.
inline constexpr qint64 kAnyByte = -1;
qint64 takeSendStamp(int fd, qint64 lastByte = kAnyByte);

// When the oldest data waiting on fd reached this computer, on the steady clock, read without
// taking the data (MSG_PEEK): for sockets that something else reads. False when nothing waits or
// the kernel gave no stamp.
bool peekArrival(int fd, qint64 *arrivalNs);

// "Now" on the steady and on the real-time clock, read as close together as a few tries allow;
// widthNs is how far apart the two steady readings around the real-time one were, the most the
// pairing can be off by. Two arrival stamps are told apart no better than their pairings.
struct ClockPairing
{
    qint64 steadyNs = 0;
    qint64 realNs = 0;
    qint64 widthNs = 0;
};
ClockPairing pairClocks();

// Buzzes whose arrival stamps are closer than this cannot be told apart by the host: above the
// widest clock pairing measured (rushbench --resolution, docs/performance.md).
inline constexpr qint64 kArrivalResolutionNs = 1'000;
