#pragma once

#include <QtGlobal>

#include <sys/types.h>

// Reading a socket together with the kernel's arrival stamp of its data (the socket needs
// SO_TIMESTAMPNS). Stamps are turned from the real-time clock the kernel uses into the steady
// clock that rushes are timed on (SteadyClock).

// recvmsg() with MSG_DONTWAIT into buffer; on data, *arrivalNs is when the latest of it reached
// this computer, or 0 when the kernel gave no stamp. Returns what recvmsg() returns.
ssize_t receiveStamped(int fd, char *buffer, size_t size, qint64 *arrivalNs);
