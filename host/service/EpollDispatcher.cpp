/*
 * Runs a thread's event loop on one epoll set. Socket notifiers are merged per descriptor into a
 * Watch whose read, write and exception slots become EPOLLIN, EPOLLOUT and EPOLLPRI interest.
 * Timers sit in an unsorted vector that is scanned for the earliest due time. An eventfd in the
 * same set lets wakeUp and interrupt end a blocking wait from another thread. Each processEvents
 * pass sends posted events, waits on epoll no longer than the next timer, delivers socket
 * activity, fires due timers and sends posted events again.
 */
#include "EpollDispatcher.h"

#include "Clock.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QThread>

#include <algorithm>
#include <cerrno>

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// Due times are compared with this counter, which the Timer field records as nanoseconds; that is
// why milliseconds are scaled by 1'000'000 throughout.
std::int64_t nowNs()
{
    return SteadyClock::instance().counter();
}

} // namespace

EpollDispatcher::EpollDispatcher(QObject *parent) : QAbstractEventDispatcher(parent)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    // Non-blocking, so neither the write in wakeUp nor the draining read in processEvents can
    // stall the thread.
    m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event event{};
    event.events = EPOLLIN;
    // data.fd carries the descriptor itself, which is how processEvents tells a wake-up apart from
    // socket activity.
    event.data.fd = m_wake;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_wake, &event);
}

EpollDispatcher::~EpollDispatcher()
{
    ::close(m_wake);
    ::close(m_epoll);
}

void EpollDispatcher::registerSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = static_cast<int>(notifier->socket());
    // operator[] creates an empty Watch for a new descriptor; one entry holds all notifiers of a
    // socket because epoll takes one registration per descriptor.
    Watch &watch = m_watches[fd];
    switch (notifier->type()) {
    case QSocketNotifier::Read: watch.read = notifier; break;
    case QSocketNotifier::Write: watch.write = notifier; break;
    case QSocketNotifier::Exception: watch.exception = notifier; break;
    }
    updateWatch(fd);
}

void EpollDispatcher::unregisterSocketNotifier(QSocketNotifier *notifier)
{
    const int fd = static_cast<int>(notifier->socket());
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    if (it->read == notifier)
        it->read = nullptr;
    if (it->write == notifier)
        it->write = nullptr;
    if (it->exception == notifier)
        it->exception = nullptr;
    updateWatch(fd);
}

void EpollDispatcher::updateWatch(int fd)
{
    const auto it = m_watches.find(fd);
    if (it == m_watches.end())
        return;
    std::uint32_t events = 0;
    if (it->read)
        events |= EPOLLIN;
    if (it->write)
        events |= EPOLLOUT;
    if (it->exception)
        events |= EPOLLPRI;
    // With no notifier left, the entry is erased and the descriptor leaves the epoll set.
    if (events == 0) {
        m_watches.erase(it);
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        return;
    }
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    // MOD is tried first and ADD only on ENOENT. For example, a first Read notifier fails MOD and
    // is added with EPOLLIN; a later Write notifier then succeeds with MOD as EPOLLIN|EPOLLOUT.
    if (::epoll_ctl(m_epoll, EPOLL_CTL_MOD, fd, &event) != 0 && errno == ENOENT)
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &event);
}

void EpollDispatcher::registerTimer(int timerId, qint64 interval, Qt::TimerType timerType, QObject *object)
{
    // For example, 250 ms at counter 1'000'000'000 gives a due time of 1'250'000'000. The timer
    // type is stored but does not change scheduling.
    m_timers.push_back(Timer{timerId, interval, timerType, object, nowNs() + interval * 1'000'000});
}

bool EpollDispatcher::unregisterTimer(int timerId)
{
    const auto it = std::find_if(m_timers.begin(), m_timers.end(), [timerId](const Timer &t) { return t.id == timerId; });
    if (it == m_timers.end())
        return false;
    m_timers.erase(it);
    return true;
}

bool EpollDispatcher::unregisterTimers(QObject *object)
{
    const auto before = m_timers.size();
    std::erase_if(m_timers, [object](const Timer &t) { return t.object == object; });
    return m_timers.size() != before;
}

QList<QAbstractEventDispatcher::TimerInfo> EpollDispatcher::registeredTimers(QObject *object) const
{
    QList<TimerInfo> out;
    for (const Timer &t : m_timers) {
        if (t.object == object)
            out.append(TimerInfo(t.id, int(t.interval), t.type));
    }
    return out;
}

int EpollDispatcher::remainingTime(int timerId)
{
    for (const Timer &t : m_timers) {
        if (t.id == timerId)
            return int(std::max<std::int64_t>(0, (t.due - nowNs()) / 1'000'000));
    }
    return -1;
}

void EpollDispatcher::wakeUp()
{
    const std::uint64_t one = 1;
    // Adding 1 to the eventfd counter makes it readable, so a blocked epoll_wait returns.
    [[maybe_unused]] const ssize_t n = ::write(m_wake, &one, sizeof one);
}

void EpollDispatcher::interrupt()
{
    // If this runs before the next pass clears the flag, the eventfd stays readable, so that
    // pass's wait still returns at once.
    m_interrupted = true;
    wakeUp();
}

int EpollDispatcher::msToNextTimer() const
{
    if (m_timers.empty())
        return -1;
    std::int64_t next = m_timers.front().due;
    for (const Timer &t : m_timers)
        next = std::min(next, t.due);
    const std::int64_t left = next - nowNs();
    // Rounds up so the wait never ends just short of the due time; 1'200'000 ns left gives 2 ms,
    // and -1 makes epoll_wait block with no limit.
    return left <= 0 ? 0 : int((left + 999'999) / 1'000'000);
}

bool EpollDispatcher::fireTimers()
{
    bool fired = false;
    const std::int64_t now = nowNs();
    // Timers due now, by id: a handler may add or remove timers while they fire.
    std::vector<int> due;
    for (const Timer &t : m_timers) {
        if (t.due <= now)
            due.push_back(t.id);
    }
    for (int id : due) {
        const auto it = std::find_if(m_timers.begin(), m_timers.end(), [id](const Timer &t) { return t.id == id; });
        if (it == m_timers.end())
            continue;
        // The next time, on the timer's own beat unless the thread fell behind it.
        it->due += it->interval * 1'000'000;
        if (it->due <= now)
            it->due = now + it->interval * 1'000'000;
        // The iterator is not used after sendEvent, because a handler may change m_timers; the due
        // time is already advanced for it to see.
        QObject *object = it->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
        fired = true;
    }
    return fired;
}

bool EpollDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    m_interrupted = false;
    emit awake();
    // A posted event that calls interrupt sets m_interrupted here, so the pass does not wait.
    QCoreApplication::sendPostedEvents();

    const bool mayWait = flags.testFlag(QEventLoop::WaitForMoreEvents) && !m_interrupted;
    int timeout = mayWait ? msToNextTimer() : 0;
    if (mayWait)
        emit aboutToBlock();
    // At most 64 events per pass; epoll's default level triggering reports the rest on the next
    // call.
    epoll_event events[64];
    int n;
    do {
        n = ::epoll_wait(m_epoll, events, 64, timeout);
    } while (n < 0 && errno == EINTR);
    emit awake();

    bool handled = false;
    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == m_wake) {
            std::uint64_t count = 0;
            // Reading the eventfd resets its counter, so the same wake-up is not reported again.
            [[maybe_unused]] const ssize_t r = ::read(m_wake, &count, sizeof count);
            continue;
        }
        const std::uint32_t what = events[i].events;
        // Each notifier is looked up again: handling an earlier one may have removed it.
        const auto deliver = [this, fd](QSocketNotifier *Watch::*which) {
            const auto it = m_watches.find(fd);
            if (it == m_watches.end() || !((*it).*which))
                return false;
            QEvent event(QEvent::SockAct);
            QCoreApplication::sendEvent((*it).*which, &event);
            return true;
        };
        // Hang-ups and errors go to both the read and the write notifier, so whichever is watching
        // sees the closed socket.
        if (what & (EPOLLIN | EPOLLHUP | EPOLLERR))
            handled = deliver(&Watch::read) || handled;
        if (what & (EPOLLOUT | EPOLLHUP | EPOLLERR))
            handled = deliver(&Watch::write) || handled;
        if (what & EPOLLPRI)
            handled = deliver(&Watch::exception) || handled;
    }
    handled = fireTimers() || handled;
    // Delivers events that socket and timer handlers posted during this pass.
    QCoreApplication::sendPostedEvents();
    // A bare wake-up also counts as handled, since n includes the eventfd.
    return handled || n > 0;
}
