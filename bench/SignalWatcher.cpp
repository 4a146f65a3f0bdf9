/*
 * Turns SIGINT and SIGTERM into a Qt signal through a file-scope pipe that one live instance owns.
 * The handler writes the signal number into the pipe, and a QSocketNotifier on the read end calls
 * readPipe, which emits signalled for each byte. The destructor puts the earlier handlers back and
 * closes the pipe.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

int s_pipe[2] = {-1, -1};

} // namespace

void SignalWatcher::handler(int signalNumber)
{
    // write() inside the handler may change errno under the code it interrupted, so errno is
    // restored.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Nothing to do when the pipe is full: a signal is already waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = saved;
}

SignalWatcher::SignalWatcher(QObject *parent) : QObject(parent)
{
    // When a second instance is made while the pipe is open, or pipe2 fails, it installs nothing
    // and stays inactive (no notifier).
    if (s_pipe[0] >= 0 || ::pipe2(s_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        if (s_pipe[0] < 0)
            s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    struct sigaction action
    {
    };
    action.sa_handler = &SignalWatcher::handler;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SignalWatcher::readPipe);
}

SignalWatcher::~SignalWatcher()
{
    if (!m_notifier)
        return;
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
    delete m_notifier;
    ::close(s_pipe[0]);
    ::close(s_pipe[1]);
    s_pipe[0] = s_pipe[1] = -1;
}

void SignalWatcher::readPipe()
{
    unsigned char bytes[16];
    for (;;) {
        // The pipe is non-blocking, so the loop drains every waiting byte and stops at EAGAIN or
        // end of file.
        const ssize_t n = ::read(s_pipe[0], bytes, sizeof bytes);
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i)
            emit signalled(bytes[i]);
    }
}
